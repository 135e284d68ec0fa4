#include "toolkit/devicedb/kvlodradatafile.h"

#include "shared/packeddatafile.h"
#include "shared/xercessaxreader.h"
#include "shared/xmlparseexception.h"
#include "shared/xmlschemaset.h"
#include "shared/xmlutils.h"
#include "toolkit/core/kvdevicedbschemas.h"
#include "toolkit/core/kvinputfile.h"
#include "toolkit/core/kvxmlroot.h"
#include "toolkit/devicedb/kvlodrasaxread.h"

#include <QBuffer>
#include <QCoreApplication>

#include <xercesc/framework/MemBufInputSource.hpp>
#include <xercesc/sax/SAXException.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/XMLException.hpp>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace velden::config_toolkit::devicedb::viewlodra {

namespace {

using tessaly::zel::shared_toolkit::readPackedDataFile;
using tessaly::zel::shared_toolkit::xml_utils::readRootNamespace;
using tessaly::zel::shared_toolkit::xml_utils::XmlParseException;
using tessaly::zel::shared_toolkit::xml_utils::XmlSchemaSet;

QString tr(const char *text)
{
    return QCoreApplication::translate("KvLodraDataFile", text);
}

// One schema set per kind of file for the whole process, its grammars compiled
// once. The sets are not thread-safe, so every use holds the lock.
std::mutex &schemaSetMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The thread that validates large files while the caller reads them. It lives as long as the
// process: a thread made for each file would start cold (its stack, its allocator arena, its
// caches) and first wait to be scheduled. Its jobs run one at a time, as the schema sets'
// lock has them run anyway.
class ValidationThread
{
public:
    ValidationThread() : m_thread([this] { run(); }) {}
    ~ValidationThread()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    ValidationThread(const ValidationThread &) = delete;
    ValidationThread &operator=(const ValidationThread &) = delete;

    std::future<KvErrorInfo> start(std::function<KvErrorInfo()> job)
    {
        std::packaged_task<KvErrorInfo()> task(std::move(job));
        std::future<KvErrorInfo> result = task.get_future();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.push_back(std::move(task));
        }
        m_wake.notify_one();
        return result;
    }

private:
    void run()
    {
        for (;;) {
            std::packaged_task<KvErrorInfo()> task;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
                if (m_jobs.empty())
                    return;
                task = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            // A job's exception ends in its future.
            task();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::packaged_task<KvErrorInfo()>> m_jobs;
    bool m_stop = false;
    // Last: started once the members it uses are made.
    std::thread m_thread;
};

// Runs the job on the validation thread; on the caller's thread, when get() asks for it, if
// no thread can be had.
std::future<KvErrorInfo> validateAside(std::function<KvErrorInfo()> job)
{
    try {
        static ValidationThread thread;
        return thread.start(std::move(job));
    } catch (const std::system_error &) {
        return std::async(std::launch::deferred, std::move(job));
    }
}

// Made on the caller's thread: the XML library is started and stopped only there.
XmlSchemaSet &schemaSetFor(const QStringList &schemaPaths)
{
    static std::map<QString, std::unique_ptr<XmlSchemaSet>> sets;
    std::lock_guard<std::mutex> lock(schemaSetMutex());
    std::unique_ptr<XmlSchemaSet> &set = sets[schemaPaths.join(QLatin1Char('\n'))];
    if (!set) {
        auto schemas = std::make_unique<XmlSchemaSet>();
        for (const QString &schemaPath : schemaPaths)
            schemas->addSchema(schemaPath);
        set = std::move(schemas);
    }
    return *set;
}

// The namespace of the root element; nothing when there is no root element.
std::optional<QString> contentRootNamespace(const QByteArray &content, qint64 &line, qint64 &column)
{
    // Only the root is read: through a device, nothing past it is decoded.
    QBuffer buffer;
    buffer.setData(content);
    buffer.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&buffer);
    std::optional<QString> xmlns;
    try {
        xmlns = readRootNamespace(reader, QString());
    } catch (const XmlParseException &) {
    }
    line = reader.lineNumber();
    column = reader.columnNumber();
    return xmlns;
}

// Validates the unpacked bytes, so a packed file validates like its plain form.
KvErrorInfo validateContent(const QString &path, const QByteArray &content, XmlSchemaSet &schemas)
{
    qint64 line = 0;
    qint64 column = 0;
    const std::optional<QString> xmlns = contentRootNamespace(content, line, column);
    // No root element: the stream reader reports it with its position.
    if (!xmlns)
        return KvErrorInfo::success();

    std::lock_guard<std::mutex> lock(schemaSetMutex());
    if (!schemas.hasSchemaFor(*xmlns)) {
        return makeErrorInfo(
            XmlParseException(path, line, column, tr("Cannot find schema file for xmlns=%1.").arg(*xmlns)).message());
    }
    return schemas.validateBuffer(content, path, *xmlns);
}

// Thrown to end an unvalidated parse at a defect: the stream reader reports it.
using StopParse = tessaly::zel::shared_toolkit::xml_utils::GiveUpParse;

// Passes the content on to the reader and stops at the first defect or DOCTYPE.
class UnvalidatedParse : public xc::DefaultHandler
{
public:
    explicit UnvalidatedParse(KvLodraSaxReader &reader) : m_reader(reader) {}

    void startElement(const XMLCh *const uri, const XMLCh *const localname, const XMLCh *const qname,
                      const xc::Attributes &attributes) override
    {
        m_reader.startElement(uri, localname, qname, attributes);
    }
    void endElement(const XMLCh *const uri, const XMLCh *const localname, const XMLCh *const qname) override
    {
        m_reader.endElement(uri, localname, qname);
    }
    void characters(const XMLCh *const chars, const XMLSize_t length) override { m_reader.characters(chars, length); }
    void warning(const xc::SAXParseException &) override {}
    void error(const xc::SAXParseException &) override { throw StopParse(); }
    void fatalError(const xc::SAXParseException &) override { throw StopParse(); }

private:
    KvLodraSaxReader &m_reader;
};

} // namespace

KvLodraSaxOutcome parseLodraUnvalidated(const QByteArray &content, KvLodraSaxReader &reader)
{
    namespace xu = tessaly::zel::shared_toolkit::xml_utils;
    if (!xu::xercesStartedForProcess() || !xu::saxDecodesLikeStreamReader(content.constData(), size_t(content.size())))
        return KvLodraSaxOutcome::NotRead;
    UnvalidatedParse handler(reader);
    static const XMLCh systemId[] = {u'l', u'o', u'd', u'r', u'a', 0};
    if (!xu::parseUnvalidated(handler, content.constData(), size_t(content.size()), systemId))
        return KvLodraSaxOutcome::NotRead;
    return KvLodraSaxOutcome::Read;
}

namespace {

std::future<KvErrorInfo> readyResult(KvErrorInfo result)
{
    std::promise<KvErrorInfo> promise;
    promise.set_value(std::move(result));
    return promise.get_future();
}

} // namespace

KvErrorInfo readLodraDataFile(const QString &path, QByteArray &content, const char *openFailure)
{
    KvInputFile file(path, kvinputbound::kDataFile);
    if (!file.isOpen())
        return makeErrorInfo(tr(openFailure).arg(path, file.reason()));

    auto unpacked = readPackedDataFile(&file.device());
    if (unpacked.isError() || !unpacked.hasValue())
        return makeErrorInfo(tr("%1: %2").arg(path, unpacked.error().message()));
    content = std::move(unpacked).value();
    return KvErrorInfo::success();
}

std::future<KvErrorInfo> startLodraValidation(const QString &path, const QByteArray &content,
                                              const KvLodraFileFormat &format)
{
    // Registered on the caller's thread: the registration flag has no lock.
    ensureDeviceDbSchemaResources();
    XmlSchemaSet *schemas = nullptr;
    try {
        schemas = &schemaSetFor(format.schemaPaths);
    } catch (const XmlParseException &e) {
        return readyResult(makeErrorInfo(tr("%1: %2").arg(path, e.message())));
    }
    auto job = [path, content, schemas] { return validateContent(path, content, *schemas); };
    if (content.size() < kParallelValidationSize)
        return std::async(std::launch::deferred, std::move(job));
    return validateAside(std::move(job));
}

void KvLodraSaxReader::startElement(const XMLCh *const uri, const XMLCh *const localname, const XMLCh *const qname,
                                    const xc::Attributes &attributes)
{
    ++m_depth;
    if (m_gaveUp || m_skipFrom != 0)
        return;
    m_uri = uri;
    m_qname = qname;
    m_localname = localname;
    start(m_depth, view(localname), attributes);
}

void KvLodraSaxReader::endElement(const XMLCh *const, const XMLCh *const, const XMLCh *const)
{
    if (m_skipFrom == m_depth)
        m_skipFrom = 0;
    else if (m_skipFrom == 0 && !m_gaveUp)
        end(m_depth);
    --m_depth;
}

bool KvLodraSaxReader::readSignal(const xc::Attributes &attributes, KvDcSignalAttributes &signal)
{
    const QStringView connectionText = view(value(attributes, u"connectionIndex"));
    bool connectionOk = true;
    signal.connectionIndex = connectionText.isEmpty() ? -1 : connectionText.toInt(&connectionOk, 10);
    bool wireOk = false;
    signal.wire = view(value(attributes, u"wire")).toInt(&wireOk, 10);
    bool instOk = false;
    signal.inst = view(value(attributes, u"inst")).toInt(&instOk, 10);
    signal.block = text(attributes, u"block");
    signal.signal = text(attributes, u"signal");
    return !signal.block.isEmpty() && instOk && !signal.signal.isEmpty() && wireOk && connectionOk;
}

std::uint64_t KvLodraSaxReader::unsignedNumber(QStringView text, bool *ok, bool *schemaForm)
{
    const auto digit = [](char16_t c, int base) {
        if (c >= u'0' && c <= u'9')
            return int(c - u'0');
        if (base == 16 && c >= u'a' && c <= u'f')
            return int(c - u'a' + 10);
        if (base == 16 && c >= u'A' && c <= u'F')
            return int(c - u'A' + 10);
        return -1;
    };
    // Decimal without a leading zero (up to 19 digits) or "0x" with up to 16 digits never overflow.
    const bool hex = text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X');
    const QStringView digits = hex ? text.mid(2) : text;
    const int base = hex ? 16 : 10;
    const bool plain = !digits.isEmpty() && digits.size() <= (hex ? 16 : 19)
        && (hex || digits.size() == 1 || digits[0] != u'0');
    if (plain) {
        std::uint64_t value = 0;
        bool allDigits = true;
        for (const QChar c : digits) {
            const int d = digit(c.unicode(), base);
            if (d < 0) {
                allDigits = false;
                break;
            }
            value = value * std::uint64_t(base) + std::uint64_t(d);
        }
        if (allDigits) {
            *ok = true;
            if (schemaForm)
                *schemaForm = true;
            return value;
        }
    }
    return text.toULongLong(ok, 0);
}

bool KvLodraSaxReader::versionAtMost(const xc::Attributes &attributes, int highest)
{
    bool ok = false;
    const int version = view(value(attributes, u"xml_version")).toInt(&ok, 10);
    return ok && version <= highest;
}

namespace {

bool isSpaceBesideQuote(char c)
{
    constexpr std::uint64_t spaces = (1ull << ' ') | (1ull << '\t') | (1ull << '\n') | (1ull << '\r');
    return static_cast<unsigned char>(c) <= ' ' && ((spaces >> static_cast<unsigned char>(c)) & 1) != 0;
}

// Whether the byte at p (a NUL, '&' or a quote) may make a validating parse hand over
// another attribute value than the stream reader reads: a quote opening a value (after
// '=', white space skipped) followed by white space, or another quote after white space.
inline bool valueMayNormalizeAt(const char *begin, const char *end, const char *p)
{
    if (*p == 0)
        return true;
    if (*p == '&')
        return p + 1 != end && p[1] == '#';
    if (p == begin)
        return false;
    const char before = p[-1];
    if (before == '=')
        return p + 1 != end && isSpaceBesideQuote(p[1]);
    if (!isSpaceBesideQuote(before))
        return false;
    const char *last = p - 1;
    while (last != begin && isSpaceBesideQuote(last[-1]))
        --last;
    const bool opening = last != begin && last[-1] == '=';
    return !opening || (p + 1 != end && isSpaceBesideQuote(p[1]));
}

} // namespace

bool attributeValuesMayNormalize(const QByteArray &content)
{
    // One pass over the bytes for NULs (wider encodings hide their quotes from this scan),
    // character references and quotes, sixteen bytes at a time where the processor can.
    const char *const begin = content.constData();
    const char *const end = begin + content.size();
    const char *p = begin;
#if defined(__SSE2__)
    const __m128i nul = _mm_setzero_si128();
    const __m128i ampersand = _mm_set1_epi8('&');
    const __m128i doubleQuote = _mm_set1_epi8('"');
    const __m128i singleQuote = _mm_set1_epi8('\'');
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, nul), _mm_cmpeq_epi8(bytes, ampersand)),
                         _mm_or_si128(_mm_cmpeq_epi8(bytes, doubleQuote), _mm_cmpeq_epi8(bytes, singleQuote)));
        for (auto mask = unsigned(_mm_movemask_epi8(hits)); mask != 0; mask &= mask - 1) {
            if (valueMayNormalizeAt(begin, end, p + __builtin_ctz(mask)))
                return true;
        }
    }
#endif
    for (; p != end; ++p) {
        if ((*p == 0 || *p == '&' || *p == '"' || *p == '\'') && valueMayNormalizeAt(begin, end, p))
            return true;
    }
    return false;
}

bool validatingParseReadsLikeStreamReader(const QByteArray &content)
{
    namespace xu = tessaly::zel::shared_toolkit::xml_utils;
    return !attributeValuesMayNormalize(content)
        && xu::saxDecodesLikeStreamReader(content.constData(), size_t(content.size()));
}

KvLodraSaxOutcome readLodraWithSax(const QString &path, const QByteArray &content, bool validate,
                                   const KvLodraFileFormat &format, KvLodraSaxReader &reader, KvErrorInfo &invalid)
{
    reader.setStrictNumbers(validate);
    if (!validate)
        return parseLodraUnvalidated(content, reader);
    if (!validatingParseReadsLikeStreamReader(content))
        return KvLodraSaxOutcome::NotRead;
    ensureDeviceDbSchemaResources();
    XmlSchemaSet *schemas = nullptr;
    try {
        schemas = &schemaSetFor(format.schemaPaths);
    } catch (const XmlParseException &) {
        return KvLodraSaxOutcome::NotRead;
    }
    qint64 line = 0;
    qint64 column = 0;
    const std::optional<QString> xmlns = contentRootNamespace(content, line, column);
    if (!xmlns)
        return KvLodraSaxOutcome::NotRead;
    {
        std::lock_guard<std::mutex> lock(schemaSetMutex());
        if (!schemas->hasSchemaFor(*xmlns))
            return KvLodraSaxOutcome::NotRead;
        if (content.size() < kParallelValidationSize) {
            invalid = schemas->validateBuffer(content, path, *xmlns, reader);
            return invalid.isError() ? KvLodraSaxOutcome::Invalid : KvLodraSaxOutcome::Read;
        }
    }
    // A large file validates on a second thread while this one reads it without validation:
    // the values are the same, since nothing in it would be folded by the validator (above).
    // A file that fails validation gives the validation's error, whatever was read.
    std::future<KvErrorInfo> validation = validateAside([&] {
        std::lock_guard<std::mutex> lock(schemaSetMutex());
        return schemas->validateBuffer(content, path, *xmlns);
    });
    // The job reads this frame's content: it ends before the frame does, also when the read throws.
    struct WaitForValidation
    {
        std::future<KvErrorInfo> &validation;
        ~WaitForValidation()
        {
            if (validation.valid())
                validation.wait();
        }
    } waitForValidation{validation};
    const KvLodraSaxOutcome read = parseLodraUnvalidated(content, reader);
    invalid = validation.get();
    return invalid.isError() ? KvLodraSaxOutcome::Invalid : read;
}

bool enterLodraRoot(QXmlStreamReader &reader, const KvLodraFileFormat &format)
{
    if (format.rootByNamespace) {
        try {
            readRootNamespace(reader, format.rootElement);
        } catch (const XmlParseException &) {
            if (!reader.hasError())
                reader.raiseError(tr("Expected '%1' element.").arg(format.rootElement));
            return false;
        }
        return true;
    }
    if (!readRootElement(reader))
        return false;
    if (reader.name() != format.rootElement) {
        reader.raiseError(tr("Unrecognized element %1").arg(reader.name().toString()));
        return false;
    }
    return true;
}

QString rootDefaultNamespace(const QXmlStreamReader &reader)
{
    const auto declarations = reader.namespaceDeclarations();
    for (const QXmlStreamNamespaceDeclaration &declaration : declarations) {
        if (declaration.prefix().isEmpty())
            return declaration.namespaceUri().toString();
    }
    return QString();
}

KvErrorInfo lodraReaderError(const QString &path, const QXmlStreamReader &reader)
{
    // Filled in one step, so that a path never supplies a placeholder.
    return makeErrorInfo(
        XmlParseException(path, reader.lineNumber(), reader.columnNumber(), reader.errorString()).message());
}

KvErrorInfo lodraExceptionError(const QString &path, const std::exception *exception)
{
    const QString what = exception ? QString::fromUtf8(exception->what()) : tr("unknown error");
    return makeErrorInfo(tr("%1: %2").arg(path, what));
}

bool checkXmlVersion(QXmlStreamReader &reader, int highestVersion)
{
    const QString text = reader.attributes().value(QLatin1String("xml_version")).toString();
    bool ok = false;
    const int version = text.toInt(&ok, 10);
    if (!ok || version > highestVersion) {
        reader.raiseError(tr("Unsupported version %1").arg(text));
        return false;
    }
    return true;
}

} // namespace velden::config_toolkit::devicedb::viewlodra
