#pragma once

#include "toolkit/devicedb/kvdcsignalattributes.h"
#include "toolkit/devicedb/kvlodradatafile.h"

#include <QStringView>

#include <array>
#include <cstddef>
#include <cstdint>

#include <xercesc/sax2/Attributes.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>

namespace velden::config_toolkit::devicedb::viewlodra {

namespace xc = XERCES_CPP_NAMESPACE;

/// A reading of one kind of lodra data file from the events of a SAX2 parse (validating or
/// not), to the same record as its stream reader. It gives up on anything the stream reader
/// would raise or skip differently; the file is then read by the stream reader, which
/// reports every problem with its position. Content handlers only: it never throws, so that
/// a validating parse always runs to its end.
class KvLodraSaxReader : public xc::DefaultHandler
{
public:
    bool gaveUp() const { return m_gaveUp; }
    /// Numbers must also have the schemas' form (a validated file), as under KvStrictNumberScope.
    void setStrictNumbers(bool strict) { m_strictNumbers = strict; }
    bool strictNumbers() const { return m_strictNumbers; }

    void startElement(const XMLCh *const uri, const XMLCh *const localname, const XMLCh *const qname,
                      const xc::Attributes &attributes) final;
    void endElement(const XMLCh *const uri, const XMLCh *const localname, const XMLCh *const qname) final;

    /// The value of the attribute, null when it is absent.
    static const XMLCh *value(const xc::Attributes &attributes, const char16_t *name)
    {
        return attributes.getValue(reinterpret_cast<const XMLCh *>(name));
    }
    /// The values of the named attributes (null where absent) in one walk over the attributes,
    /// matched by qualified name as value() matches them (which walks them once per name).
    template <std::size_t N>
    static std::array<const XMLCh *, N> values(const xc::Attributes &attributes, const char16_t *const (&names)[N])
    {
        std::array<const XMLCh *, N> found{};
        const XMLSize_t count = attributes.getLength();
        for (XMLSize_t i = 0; i < count; ++i) {
            const char16_t *const qname = reinterpret_cast<const char16_t *>(attributes.getQName(i));
            for (std::size_t n = 0; n < N; ++n) {
                if (!found[n] && sameName(qname, names[n])) {
                    found[n] = attributes.getValue(i);
                    break;
                }
            }
        }
        return found;
    }
    /// The text as a view (empty for null).
    static QStringView view(const XMLCh *text)
    {
        return text ? QStringView(reinterpret_cast<const char16_t *>(text)) : QStringView();
    }
    /// The attribute's value as a string (empty when absent).
    static QString text(const xc::Attributes &attributes, const char16_t *name)
    {
        return view(value(attributes, name)).toString();
    }
    /// The attribute's value as readers take a number: 0 when absent or not a decimal int.
    static int number(const xc::Attributes &attributes, const char16_t *name)
    {
        return view(value(attributes, name)).toInt(nullptr, 10);
    }
    /// The text as QString::toULongLong reads it in base 0 (0x hex, leading 0 octal), without
    /// making a string: plain decimal and hexadecimal numbers are read here, the rest by Qt.
    /// schemaForm, when given, is set when the text was read here: it then has the schemas'
    /// number form (isSchemaNumber); false leaves that open.
    static std::uint64_t unsignedNumber(QStringView text, bool *ok, bool *schemaForm = nullptr);
    /// The element's signal attributes as readSignalAttributes reads them; false where that raises.
    static bool readSignal(const xc::Attributes &attributes, KvDcSignalAttributes &signal);
    /// Whether the root's "xml_version" is one checkXmlVersion takes (a decimal int at most highest).
    static bool versionAtMost(const xc::Attributes &attributes, int highest);

protected:
    /// An element that is neither given up nor inside a skipped one; the root has depth 1.
    virtual void start(int depth, QStringView name, const xc::Attributes &attributes) = 0;
    /// The end of an element that start saw and did not skip.
    virtual void end(int depth) = 0;
    /// The namespace of the element start stands at (empty for none).
    QStringView elementNamespace() const { return view(m_uri); }
    /// Whether that element's name has a prefix.
    bool elementPrefixed() const { return view(m_qname).size() != view(m_localname).size(); }
    /// Leaves out the content of the element start stands at, its end included.
    void skipElement() { m_skipFrom = m_depth; }
    /// The stream reader must read the file.
    void giveUp() { m_gaveUp = true; }

private:
    static bool sameName(const char16_t *a, const char16_t *b)
    {
        while (*a && *a == *b) {
            ++a;
            ++b;
        }
        return *a == *b;
    }

    int m_depth = 0;
    const XMLCh *m_uri = nullptr;
    const XMLCh *m_qname = nullptr;
    const XMLCh *m_localname = nullptr;
    /// While not 0, the depth of the skipped element.
    int m_skipFrom = 0;
    bool m_gaveUp = false;
    bool m_strictNumbers = false;
};

/// How a SAX2 reading of a lodra data file went.
enum class KvLodraSaxOutcome {
    /// Parsed to its end (and valid, when validated); the reader tells whether it kept up.
    Read,
    /// Validated and invalid: the validation's error is the file's.
    Invalid,
    /// Not parsed, or stopped at a defect: the stream reader's road must read (and validate) it.
    NotRead,
};

/// Whether a validating parse could hand an attribute another value than the stream reader
/// reads (a value with white space at an end, or a character reference, which the schema's
/// types may fold; or a wider encoding than the scan reads): such a file is better read by
/// the stream reader.
bool attributeValuesMayNormalize(const QByteArray &content);

/// Whether a validating SAX2 parse hands over what the stream reader reads from the content:
/// no attribute value the schema's types may fold, and a declaration both parsers decode alike.
bool validatingParseReadsLikeStreamReader(const QByteArray &content);

/// Parses the unpacked content into the reader without validation: Read, or NotRead at a
/// defect or document type (or when the XML library does not run).
KvLodraSaxOutcome parseLodraUnvalidated(const QByteArray &content, KvLodraSaxReader &reader);

/// Parses the unpacked content into the reader: with validation against the schema of the root
/// namespace, its error put in invalid; in the same parse, or from kParallelValidationSize on a
/// second thread beside an unvalidated parse.
KvLodraSaxOutcome readLodraWithSax(const QString &path, const QByteArray &content, bool validate,
                                   const KvLodraFileFormat &format, KvLodraSaxReader &reader,
                                   KvErrorInfo &invalid);

/// loadLodraDataFile, reading through a SAX2 parse first: Reader is a KvLodraSaxReader whose
/// take() gives the record. The stream reader's road (readRoot) reads what Reader gives up on;
/// a file the parse validated is not validated again.
template <typename T, typename Reader>
KvResultOrError<std::shared_ptr<T>> loadLodraDataFileWithSax(
    const QString &path, bool validate, const KvLodraFileFormat &format,
    const std::function<std::shared_ptr<T>(QXmlStreamReader &)> &readRoot)
{
    try {
        QByteArray content;
        const KvErrorInfo status = readLodraDataFile(path, content, format.openFailure);
        if (status.isError())
            return status;
        bool validated = false;
        {
            Reader reader;
            KvErrorInfo invalid;
            switch (readLodraWithSax(path, content, validate, format, reader, invalid)) {
            case KvLodraSaxOutcome::Invalid:
                return invalid;
            case KvLodraSaxOutcome::Read:
                if (!reader.gaveUp()) {
                    if (std::shared_ptr<T> record = reader.take())
                        return KvResultOrError<std::shared_ptr<T>>(std::move(record));
                }
                validated = validate;
                break;
            case KvLodraSaxOutcome::NotRead:
                break;
            }
        }
        return readLodraContent<T>(path, content, validate && !validated, validate, format, readRoot);
    } catch (const std::exception &e) {
        return lodraExceptionError(path, &e);
    } catch (...) {
        return lodraExceptionError(path, nullptr);
    }
}

} // namespace velden::config_toolkit::devicedb::viewlodra
