/*
 * Reads a design from bounded XML input into a KvDesign, writes a design back as XML, and saves
 * bytes to disk by replacing a file in one step. Reading goes through a reader class that walks
 * the Design, Device, Block, Regions and Route elements. It passes devices, regions and routes
 * through the design's own addDevice, setRegions and setRouteLocked, and blocks through
 * checkBlock, so loading keeps the same rules as editing. Every problem is recorded on the input,
 * and the whole read then answers one error. Saving writes a new file beside the target, gives it
 * the target's permissions, syncs it and renames it over the target.
 */
#include "backend/kvdesignfile.h"

#include "backend/kvdevicelibrary.h"
#include "backend/kvtextcheck.h"
#include "backend/kvxmlinput.h"
#include "toolkit/core/kvinputfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QXmlStreamWriter>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velden::config_hw::server {

using velden::config_toolkit::KvResultOrError;
using velden::config_toolkit::makeErrorInfo;

namespace {

// Byte limit handed to readInputFile, so an oversized design file is refused before any parsing.
constexpr qint64 kMaxDesignBytes = velden::config_toolkit::kvinputbound::kDesign;

QString q(const std::string &text)
{
    return QString::fromStdString(text);
}

// A separator goes only between text already gathered and the next part, so {"a","b"} with ';'
// gives "a;b", {"","b"} gives "b", and an empty vector gives "".
std::string joined(const std::vector<std::string> &parts, char separator)
{
    std::string text;
    for (const std::string &p : parts) {
        if (!text.empty())
            text += separator;
        text += p;
    }
    return text;
}

// The value is cast to unsigned before formatting, so 255 gives "0xff" and a negative value prints
// as its two's-complement bit pattern.
QString hex(int64_t value)
{
    return QStringLiteral("0x") + QString::number(qulonglong(value), 16);
}

// Parses one design document; each failure is recorded on m_in, and parsing goes on until read
// reports the first recorded error.
class KvDesignReader
{
public:
    KvDesignReader(const QByteArray &xml, const QString &source, const KvDeviceLibrary &library)
        : m_in(xml, source)
        , m_library(library)
    {
    }

    KvResultOrError<KvDesign> read()
    {
        KvDesign design;
        // A missing format attribute counts as the current format; with kCurrentFormat 1, a format
        // of 2 or -1 is refused.
        if (m_in.readRoot("Design")) {
            const std::optional<int64_t> format = m_in.integer("format", true);
            if (format && (*format < 0 || *format > KvDesign::kCurrentFormat))
                m_in.fail(QStringLiteral("the design format %1 is not supported").arg(*format));
            design.format = int(format.value_or(KvDesign::kCurrentFormat));
            design.libraryHint = m_in.optional("device_library_hint_path");
            check(checkText(design.libraryHint));
            while (m_in.nextChild()) {
                if (m_in.is("Device"))
                    readDevice(design);
                else
                    m_in.unexpected();
            }
        }
        // The check for an empty design runs only when nothing else failed, so the reported error
        // stays the first real one.
        if (!m_in.hasError() && design.devices.empty())
            m_in.fail(QStringLiteral("the design has no device"));
        if (m_in.hasError())
            return makeErrorInfo(m_in.errorString());
        return design;
    }

private:
    // Turns a nonempty problem text, as the design's edit methods and checkText answer it, into a
    // recorded failure.
    void check(const std::string &problem)
    {
        if (!problem.empty())
            m_in.fail(q(problem));
    }

    // Regions start as the model's defaults and are replaced only when the file has a Regions
    // element. A repeated or empty id is refused by addDevice, and reading of that device's
    // children stops there.
    void readDevice(KvDesign &design)
    {
        KvDevice device;
        device.id = m_in.required("id");
        device.mpn = m_in.required("mpn");
        if (m_in.hasError())
            return;
        check(checkText(device.id));
        const auto model = m_library.modelFor(device.mpn);
        if (!model) {
            m_in.fail(model.error().message());
            return;
        }
        device.model = model.value();
        device.regions = device.model->defaultRegions();
        check(design.addDevice(std::move(device)));
        if (m_in.hasError())
            return;
        // This reference to the last element stays valid only because nothing appends to devices
        // while this device's children are read.
        KvDevice &stored = design.devices.back();
        // The change set is discarded, since a freshly loaded design needs no session updates.
        KvChangeSet ignored;
        while (m_in.nextChild()) {
            if (m_in.is("Block")) {
                readBlock(stored);
            } else if (m_in.is("Regions")) {
                std::vector<KvRegion> regions;
                while (m_in.nextChild()) {
                    if (m_in.is("Region"))
                        regions.push_back(readRegionElement(m_in, 0));
                    else
                        m_in.unexpected();
                }
                // setRegions runs only when every Region element parsed, so a partly read list is
                // never applied.
                if (!m_in.hasError())
                    check(design.setRegions(stored.id, regions, ignored));
            } else if (m_in.is("Route")) {
                const std::string id = m_in.required("id");
                KvRouteResources locked;
                locked.switches = m_in.list("switches", ';');
                locked.wires = m_in.list("wires", ';');
                m_in.endLeaf();
                if (!m_in.hasError())
                    check(design.setRouteLocked(stored.id, id, locked, ignored));
            } else {
                m_in.unexpected();
            }
        }
    }

    // A repeated Param id keeps the last value. A template unknown to the model gets no defaults
    // and is left for checkBlock to judge.
    void readBlock(KvDevice &device)
    {
        const std::string location = m_in.required("location");
        KvBlock block;
        block.templateId = m_in.required("template");
        block.instanceId = m_in.required("instance");
        while (m_in.nextChild()) {
            if (m_in.is("Alias")) {
                block.aliases.push_back(m_in.required("name"));
                m_in.endLeaf();
            } else if (m_in.is("Param")) {
                const std::string id = m_in.required("id");
                block.values[id] = m_in.required("value");
                m_in.endLeaf();
            } else {
                m_in.unexpected();
            }
        }
        if (m_in.hasError())
            return;
        if (device.block(location)) {
            m_in.fail(QStringLiteral("the location \"%1\" is configured twice").arg(q(location)));
            return;
        }
        // Parameters the file leaves out take their defaults.
        if (const KvTemplateDef *def = device.model->findTemplate(block.templateId)) {
            for (const KvParamDef &p : def->params)
                block.values.try_emplace(p.id, p.defaultValue);
        }
        // The block is stored even when the check fails, but the recorded failure still makes read
        // answer an error.
        check(KvDesign::checkBlock(device, location, block));
        device.blocks[location] = std::move(block);
    }


    KvXmlInput m_in;
    const KvDeviceLibrary &m_library;
};

} // namespace

// A failure to read the file is returned unchanged, and parsing is skipped.
KvResultOrError<KvDesign> KvDesignFile::read(const QString &path, const KvDeviceLibrary &library)
{
    const KvResultOrError<QByteArray> bytes = velden::config_toolkit::readInputFile(path, kMaxDesignBytes);
    if (!bytes)
        return bytes.error();
    return parse(bytes.value(), path, library);
}

KvResultOrError<KvDesign> KvDesignFile::parse(const QByteArray &xml, const QString &sourceName,
                                              const KvDeviceLibrary &library)
{
    return KvDesignReader(xml, sourceName, library).read();
}

// Always writes the current format number, whatever the design's format field holds. Each block's
// template must exist in the model, and its values must hold every parameter of that template,
// because both are looked up without a fallback.
QByteArray KvDesignFile::serialize(const KvDesign &design)
{
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(2);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("Design"));
    w.writeAttribute(QStringLiteral("format"), QString::number(KvDesign::kCurrentFormat));
    w.writeAttribute(QStringLiteral("device_library_hint_path"), q(design.libraryHint));
    for (const KvDevice &device : design.devices) {
        w.writeStartElement(QStringLiteral("Device"));
        w.writeAttribute(QStringLiteral("id"), q(device.id));
        w.writeAttribute(QStringLiteral("mpn"), q(device.mpn));
        // Model order keeps the file stable whatever order the edits came in.
        for (const KvLocationDef &location : device.model->locations()) {
            const KvBlock *block = device.block(location.id);
            if (!block)
                continue;
            w.writeStartElement(QStringLiteral("Block"));
            w.writeAttribute(QStringLiteral("location"), q(location.id));
            w.writeAttribute(QStringLiteral("template"), q(block->templateId));
            w.writeAttribute(QStringLiteral("instance"), q(block->instanceId));
            for (const std::string &alias : block->aliases) {
                w.writeEmptyElement(QStringLiteral("Alias"));
                w.writeAttribute(QStringLiteral("name"), q(alias));
            }
            for (const KvParamDef &param : device.model->findTemplate(block->templateId)->params) {
                w.writeEmptyElement(QStringLiteral("Param"));
                w.writeAttribute(QStringLiteral("id"), q(param.id));
                w.writeAttribute(QStringLiteral("value"), q(block->values.at(param.id)));
            }
            w.writeEndElement();
        }
        // The Regions element, even an empty one, is written only for models that have a memory
        // location.
        if (!device.model->memoryLocation().empty()) {
            w.writeStartElement(QStringLiteral("Regions"));
            for (const KvRegion &r : device.regions) {
                w.writeEmptyElement(QStringLiteral("Region"));
                w.writeAttribute(QStringLiteral("guid"), q(r.guid));
                w.writeAttribute(QStringLiteral("name"), q(r.name));
                w.writeAttribute(QStringLiteral("memoryId"), q(r.memoryId));
                w.writeAttribute(QStringLiteral("address"), hex(r.address));
                w.writeAttribute(QStringLiteral("size"), hex(r.size));
                w.writeAttribute(QStringLiteral("cores"), q(joined(r.cores, ';')));
                w.writeAttribute(QStringLiteral("editableFields"), QString::number(r.editableFields));
                w.writeAttribute(QStringLiteral("requiredCapabilities"), QString::number(r.requiredCapabilities));
                if (r.description)
                    w.writeAttribute(QStringLiteral("description"), q(*r.description));
                if (r.protection)
                    w.writeAttribute(QStringLiteral("protection"), q(*r.protection));
                if (r.locationId)
                    w.writeAttribute(QStringLiteral("locationId"), q(*r.locationId));
            }
            w.writeEndElement();
        }
        // lockedRoutes is a std::map, so routes come out sorted by route id.
        for (const auto &[routeId, locked] : device.lockedRoutes) {
            w.writeEmptyElement(QStringLiteral("Route"));
            w.writeAttribute(QStringLiteral("id"), q(routeId));
            w.writeAttribute(QStringLiteral("switches"), q(joined(locked.switches, ';')));
            w.writeAttribute(QStringLiteral("wires"), q(joined(locked.wires, ';')));
        }
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return bytes;
}

// For "board.xml" this gives a hidden name that starts with ".board.xml." followed by a fixed
// marker and a dash, to which random letters are added.
QString KvDesignFile::temporaryPrefix(const QString &fileName)
{
    return QStringLiteral(".") + fileName + QStringLiteral(".tarnhold-save-");
}

// Answers an empty text on success or a message naming the path and the system error. atStep, when
// set, is called at the mid-write and before-rename points.
QString KvDesignFile::writeAtomically(const QString &path, const QByteArray &bytes,
                                      const std::function<void(KvFaultPlan::SaveStep)> &atStep)
{
    // Through a link, the file it names is replaced, not the link.
    const QFileInfo link(path);
    const QString target = link.isSymLink() ? link.symLinkTarget() : path;
    const QFileInfo info(target);
    auto failure = [&](int error) {
        return QStringLiteral("Cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(error)));
    };

    // The copy has a name of its own form, so a start-up can tell the copies that
    // a killed save left from anyone else's files. It is private until it gets
    // the permissions of the file it replaces.
    struct stat existing {};
    // Whether the target exists decides the creation mode: 0600 when its permissions are copied
    // later, otherwise 0666 as narrowed by the umask.
    const bool exists = ::stat(QFile::encodeName(target).constData(), &existing) == 0;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QByteArray temp;
    int fd = -1;
    // Up to 100 names of six letters drawn from 62 are tried. Only a name clash (EEXIST) retries,
    // and any other open error ends the save at once.
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        QString name = temporaryPrefix(info.fileName());
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof(kLetters)) - 1)]);
        temp = QFile::encodeName(info.dir().filePath(name));
        // O_EXCL with O_NOFOLLOW makes open fail rather than reuse an existing file or follow a
        // link that sits at the chosen name.
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, exists ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            return failure(errno);
    }
    if (fd < 0)
        return failure(EEXIST);

    // Written in two halves so that a fault can strike between them.
    int error = 0;
    // For 10 bytes, half is 5: the loop writes up to byte 5, calls atStep, then writes the rest,
    // and it repeats after short writes or EINTR. For 1 byte, half is 0 and no mid-write call is
    // made.
    const qsizetype half = bytes.size() / 2;
    for (qsizetype done = 0; done < bytes.size() && !error;) {
        const qsizetype until = done < half ? half : bytes.size();
        const ssize_t n = ::write(fd, bytes.constData() + done, std::size_t(until - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EINTR)
            error = errno;
        if (!error && done == half && half > 0 && atStep)
            atStep(KvFaultPlan::SaveStep::MidWrite);
    }
    // The mask keeps the permission bits together with the setuid, setgid and sticky bits of the
    // replaced file.
    if (!error && exists && ::fchmod(fd, existing.st_mode & 07777) != 0)
        error = errno;
    // Syncing before the rename keeps the new name from ever showing contents that are not yet on
    // disk.
    if (!error && ::fsync(fd) != 0)
        error = errno;
    // close runs even after an error, but its own error is kept only when nothing failed earlier.
    if (::close(fd) != 0 && !error)
        error = errno;
    if (!error && atStep)
        atStep(KvFaultPlan::SaveStep::BeforeRename);
    // The new file sits in the target's directory, so the rename replaces the target in one step,
    // and readers see either the old contents or the new ones.
    if (!error && ::rename(temp.constData(), QFile::encodeName(target).constData()) != 0)
        error = errno;
    // On any failure the new file is removed, and the target is left as it was.
    if (error) {
        ::unlink(temp.constData());
        return failure(error);
    }
    return {};
}

} // namespace velden::config_hw::server
