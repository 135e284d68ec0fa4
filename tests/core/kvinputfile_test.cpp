// Files from outside: opened without waiting, regular files only, within the bound of their
// kind; XML documents entered without a document type declaration; generated files written
// only into a real "GeneratedSource" folder, never through a link.
#include "tests/common/kvhostilefiles.h"
#include "tests/common/testutils.h"

#include "toolkit/core/kvdevicelibraries.h"
#include "toolkit/core/kvfileutils.h"
#include "toolkit/core/kvgeneratedsource.h"
#include "toolkit/core/kvinputfile.h"
#include "toolkit/core/kvlibraryassetinfo.h"
#include "toolkit/core/kvstringutils.h"
#include "toolkit/core/kvversionxml.h"
#include "toolkit/core/kvxmlroot.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using namespace velden::config_toolkit;
using namespace kvtest;

namespace {

// Shorthand for building QStrings from the UTF-8 literals used throughout the tests below.
QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// Every hostile kind must be refused at construction, without blocking. The message must start
// with "Cannot read <path>: " and name the reason; the folder must be left exactly as it was.
TEST(KvInputFile, RefusesEveryHostileFileAtOnceNamingItAndTheReason)
{
    const struct
    {
        HostileKind kind;
        const char *reason;
    } reasons[] = {
        {HostileKind::Fifo, "no regular file"},
        {HostileKind::LinkToDevZero, "no regular file"},
        {HostileKind::LinkToFolder, "a folder"},
        {HostileKind::OverBound, "more than the 1 kB allowed"},
        {HostileKind::SparseOverBound, "more than the 1 kB allowed"},
    };
    for (const auto &c : reasons) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        QTemporaryDir dir;
        const QString path = dir.filePath(q("input.json"));
        // The size passed to makeHostileFile is the same 1024 bound the reader gets below, so the
        // over-bound kinds exceed exactly that bound.
        makeHostileFile(c.kind, path, 1024);
        const QStringList before = folderSnapshot(dir.path());
        QString error;
        // Starts as Open so that the expectation only passes if the constructor really reported a
        // refusal.
        KvInputFile::Status status = KvInputFile::Status::Open;
        // Runs inside the time limit because opening a FIFO or reading a device link could
        // otherwise block the test forever.
        ASSERT_TRUE(returnsWithinASecond(dir.path(), [&] {
            KvInputFile file(path, 1024);
            status = file.status();
            // readAll on a refused file must still return an error value, and its message is the
            // one checked below.
            error = file.readAll().error().message();
        }));
        EXPECT_EQ(status, KvInputFile::Status::Refused);
        EXPECT_TRUE(error.startsWith(q("Cannot read %1: ").arg(path))) << error.toStdString();
        EXPECT_TRUE(error.contains(q(c.reason))) << error.toStdString();
        // The snapshot must be unchanged, so the reader creates, removes and renames nothing in
        // the folder.
        EXPECT_EQ(folderSnapshot(dir.path()), before);
    }
}

TEST(KvInputFile, ReadsARegularFileThroughItsLinksAndTellsWhereItReallyIs)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(q("real/props.json"));
    writeFile(target, "{\"core\":{}}");
    const QString link = dir.filePath(q("props.json"));
    ASSERT_TRUE(QFile::link(target, link));

    KvInputFile file(link, 64);
    ASSERT_TRUE(file.isOpen()) << file.errorString().toStdString();
    // The device keeps the path it was given (the link), while realPath below reports the
    // canonical target.
    EXPECT_EQ(file.device().fileName(), link);
    EXPECT_EQ(file.realPath(), QFileInfo(target).canonicalFilePath());
    const KvResultOrError<QByteArray> bytes = file.readAll();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes.value(), QByteArray("{\"core\":{}}"));
    EXPECT_TRUE(file.errorString().isEmpty());

    // Exactly the bound is allowed.
    EXPECT_TRUE(readInputFile(link, 11));
    // The content is 11 bytes, so a bound of 10 is one byte short and must be refused.
    EXPECT_FALSE(readInputFile(link, 10));
}

TEST(KvInputFile, MissingFilesAndDanglingLinksAreMissing)
{
    QTemporaryDir dir;
    const QString dangling = dir.filePath(q("dangling"));
    ASSERT_TRUE(QFile::link(dir.filePath(q("nowhere")), dangling));
    // The list covers an absent file, a link to nothing, a file under an absent folder and an
    // empty path; all must map to Missing, not Refused.
    for (const QString &path : {dir.filePath(q("absent.xml")), dangling, dir.filePath(q("absent/x.xml")), QString()}) {
        SCOPED_TRACE(path.toStdString());
        const KvInputFile file(path, 1024);
        EXPECT_EQ(file.status(), KvInputFile::Status::Missing);
        EXPECT_FALSE(file.reason().isEmpty());
    }
    // Even with a bound of 1, a dangling link is reported by its missing-file reason rather than
    // by size.
    EXPECT_EQ(KvInputFile(dangling, 1).reason(), q("No such file or directory"));
}

TEST(KvInputFile, AFileThatGrowsPastTheBoundAfterTheOpenIsRefused)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(q("growing.txt"));
    writeFile(path, "12345");
    // The file opens at 5 bytes under a bound of 10; the append below brings it to 25 bytes after
    // the open.
    KvInputFile file(path, 10);
    ASSERT_TRUE(file.isOpen());
    QFile writer(path);
    ASSERT_TRUE(writer.open(QIODevice::Append));
    writer.write(QByteArray(20, 'x'));
    writer.close();
    // readAll must check the bound again while reading, because the size seen at open time is no
    // longer true.
    const KvResultOrError<QByteArray> bytes = file.readAll();
    EXPECT_FALSE(bytes.hasValue());
    EXPECT_TRUE(bytes.error().message().contains(q("grew past"))) << bytes.error().message().toStdString();
}

TEST(KvInputFile, ReadsWholeOrThroughItsDeviceAndLeavesNoDescriptorOpen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(q("notes.txt"));
    writeFile(path, "first line\nsecond line\n");
    // Counts this process's open descriptors through /proc, so a descriptor left open by any
    // KvInputFile in the scope below shows up as a difference.
    const auto openDescriptors = [] {
        return QDir(q("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
    };
    const qsizetype before = openDescriptors();
    {
        KvInputFile whole(path, 64);
        const KvResultOrError<QByteArray> bytes = whole.readAll();
        ASSERT_TRUE(bytes);
        EXPECT_EQ(bytes.value(), QByteArray("first line\nsecond line\n"));
        EXPECT_EQ(whole.realPath(), QFileInfo(path).canonicalFilePath());

        const KvInputFile unread(path, 64);
        EXPECT_TRUE(unread.isOpen());
        EXPECT_EQ(unread.realPath(), QFileInfo(path).canonicalFilePath());

        // A whole read after a read through the device gives the rest.
        KvInputFile partly(path, 64);
        // Reading a line moves the device position, so the following readAll returns only what is
        // left.
        EXPECT_EQ(partly.device().readLine(), QByteArray("first line\n"));
        const KvResultOrError<QByteArray> rest = partly.readAll();
        ASSERT_TRUE(rest);
        EXPECT_EQ(rest.value(), QByteArray("second line\n"));
        EXPECT_EQ(partly.realPath(), QFileInfo(path).canonicalFilePath());

        // The file has 23 bytes, over the bound of 4, so the refused file must not keep an open
        // device.
        KvInputFile refused(path, 4);
        EXPECT_FALSE(refused.device().isOpen());
    }
    // All four objects are destroyed at this point, refused and unread ones included, so each must
    // close its descriptor on destruction.
    EXPECT_EQ(openDescriptors(), before);
}

TEST(KvXmlRoot, DocumentTypeDeclarationsAreRefusedBeforeTheFirstElement)
{
    // Each entity ten of the one before: the last one expands to 10^8 letters.
    const QByteArray blowUp = [] {
        QByteArray doc = "<!DOCTYPE root [<!ENTITY e0 \"" + QByteArray(1000, 'x') + "\">";
        for (int i = 1; i <= 5; ++i)
            doc += "<!ENTITY e" + QByteArray::number(i) + " \"" + ("&e" + QByteArray::number(i - 1) + ";").repeated(10)
                   + "\">";
        // Refusing the declaration before any entity is expanded is what keeps this case within
        // the time limit.
        return doc + "]><root>&e5;</root>";
    }();
    const struct
    {
        const char *name;
        QByteArray xml;
        bool entered;
        qint64 line;
    } cases[] = {
        {"plain", "<?xml version=\"1.0\"?>\n<!-- note -->\n<root a=\"1\"/>", true, 0},
        {"processing instruction first", "<?style x?><root/>", true, 0},
        {"internal subset", "<?xml version=\"1.0\"?>\n<!DOCTYPE root [<!ENTITY e \"x\">]>\n<root>&e;</root>", false, 2},
        {"external DTD", "<!DOCTYPE root SYSTEM \"file:///etc/passwd\"><root/>", false, 1},
        {"entity blow-up", blowUp, false, 1},
        {"no element", "<!-- only -->", false, -1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QXmlStreamReader reader(c.xml);
        bool entered = false;
        // An empty folder is passed because this case reads from memory only; the time limit
        // guards against entity expansion.
        ASSERT_TRUE(returnsWithinASecond(QString(), [&] { entered = readRootElement(reader); }));
        EXPECT_EQ(entered, c.entered);
        if (c.entered) {
            EXPECT_EQ(reader.name(), q("root"));
            EXPECT_FALSE(reader.hasError());
        } else if (c.line > 0) {
            EXPECT_EQ(reader.error(), QXmlStreamReader::CustomError);
            EXPECT_EQ(reader.errorString(), doctypeRefusalText());
            EXPECT_EQ(reader.lineNumber(), c.line);
            EXPECT_GT(reader.columnNumber(), 0);
        }
    }
}

TEST(KvXmlRoot, RootAttributeOfAFileNamesTheFileOnEveryRefusal)
{
    QTemporaryDir dir;
    const QString design = dir.filePath(q("demo.velden"));
    writeFile(design, "<Design device_library_hint_path=\"../lib\"/>");
    // Reads at most 1024 bytes of the file and returns only the named attribute of the root
    // element.
    const auto hint = readRootAttribute(design, 1024, QLatin1String("device_library_hint_path"));
    ASSERT_TRUE(hint);
    EXPECT_EQ(hint.value(), q("../lib"));

    const QString doctype = dir.filePath(q("doctype.velden"));
    writeFile(doctype, "<!DOCTYPE Design [<!ENTITY e \"x\">]>\n<Design device_library_hint_path=\"&e;\"/>");
    const auto refused = readRootAttribute(doctype, 1024, QLatin1String("device_library_hint_path"));
    EXPECT_FALSE(refused.hasValue());
    EXPECT_TRUE(refused.error().message().startsWith(doctype + q("(1,"))) << refused.error().message().toStdString();
    EXPECT_TRUE(refused.error().message().endsWith(doctypeRefusalText()));

    for (const HostileCase &c : hostileCases()) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(q("hostile.velden"));
        makeHostileFile(c.kind, path, 1024);
        // Starts from a value built from a success info because the result is only assigned inside
        // the timed lambda.
        KvResultOrError<QString> result(KvErrorInfo::success());
        ASSERT_TRUE(returnsWithinASecond(
            dir.path(), [&] { result = readRootAttribute(path, 1024, QLatin1String("device_library_hint_path")); }));
        EXPECT_FALSE(result.hasValue());
        EXPECT_TRUE(result.error().message().contains(path)) << result.error().message().toStdString();
        // Every case reuses one path, so the hostile file is removed before the next kind is made.
        QFile::remove(path);
    }
}

// The readers of toolkit/core each refuse the hostile files with a message naming the file.
TEST(OutsideFileReaders, CoreReadersRefuseHostileFilesNamingThem)
{
    struct Reader
    {
        const char *name;
        const char *fileName;
        qint64 bound;
        std::function<QString(const QString &folder)> read; // the message of the refusal
    };
    // Each reader is paired with the bound of its file kind, so the hostile files are made over
    // exactly the bound that reader applies.
    const Reader readers[] = {
        {"version.xml", "version.xml", kvinputbound::kDescription,
         [](const QString &folder) { return readVersionXml(QDir(folder)).error().message(); }},
        {"props.json of a library", "props.json", kvinputbound::kProperties,
         [](const QString &folder) { return validateDeviceSupportAsset(QDir(folder)).error().message(); }},
    };
    for (const Reader &reader : readers) {
        for (const HostileCase &c : hostileCases()) {
            SCOPED_TRACE(std::string(reader.name) + ", " + c.name);
            QTemporaryDir dir;
            const QString path = dir.filePath(q(reader.fileName));
            makeHostileFile(c.kind, path, reader.bound);
            const QStringList before = folderSnapshot(dir.path());
            QString message;
            ASSERT_TRUE(returnsWithinASecond(dir.path(), [&] { message = reader.read(dir.path()); }));
            // The path in the message is the file inside the folder, not the folder the reader was
            // given.
            EXPECT_TRUE(message.contains(path)) << message.toStdString();
            EXPECT_EQ(folderSnapshot(dir.path()), before);
        }
    }
}

// Readers without an error channel give up at once and read nothing.
TEST(OutsideFileReaders, CoreReadersWithoutErrorsGiveUpAtOnce)
{
    for (const HostileCase &c : hostileCases()) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        // Each file is made over the bound for its kind; text.txt uses the properties bound.
        makeHostileFile(c.kind, dir.filePath(q("devicesupport.xml")), kvinputbound::kDescription);
        makeHostileFile(c.kind, dir.filePath(q("props.json")), kvinputbound::kProperties);
        makeHostileFile(c.kind, dir.filePath(q("text.txt")), kvinputbound::kProperties);
        const QStringList before = folderSnapshot(dir.path());
        QString name;
        KvResultOrError<KvVersion> version(KvErrorInfo::success());
        // Starts non-empty so that the emptiness check below proves readTextFile returned an empty
        // string.
        QString text = q("unread");
        ASSERT_TRUE(returnsWithinASecond(dir.path(), [&] {
            name = libraryDisplayName(QDir(dir.path()));
            version = readPropsJsonVersion(dir.path());
            text = readTextFile(dir.filePath(q("text.txt")));
        }));
        // With an unreadable description, the display name falls back to the folder's own name.
        EXPECT_EQ(name, QDir(dir.path()).dirName());
        // An unreadable props.json yields a default-constructed version rather than an error.
        EXPECT_EQ(version.value(), KvVersion());
        EXPECT_TRUE(text.isEmpty());
        EXPECT_EQ(folderSnapshot(dir.path()), before);
    }
}

TEST(KvGeneratedSource, WritesIntoAFolderItMakesWithTheFolderOpenToRead)
{
    QTemporaryDir dir;
    const KvErrorInfo written = writeGeneratedFile(dir.path(), q("hw_config.h"), "#define A 1\n");
    ASSERT_TRUE(written.isSuccess()) << written.message().toStdString();
    const QString folder = dir.filePath(q("GeneratedSource"));
    EXPECT_EQ(readFile(folder + q("/hw_config.h")), QByteArray("#define A 1\n"));
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    // Masking with 07777 keeps the permission and special bits only, so the folder must be exactly
    // rwxr-xr-x with no extra bits.
    EXPECT_EQ(info.st_mode & 07777, 0755u);

    // A second write replaces the file; no temporary file stays behind.
    ASSERT_TRUE(writeGeneratedFile(dir.path(), q("hw_config.h"), "#define A 2\n").isSuccess());
    EXPECT_EQ(readFile(folder + q("/hw_config.h")), QByteArray("#define A 2\n"));
    // Hidden entries are listed too, so a leftover temporary file would make this list longer than
    // the one target.
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{q("hw_config.h")});
}

TEST(KvGeneratedSource, NeverWritesThroughALinkPlantedInTheDesignFolder)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &design, const QString &outside)> plant;
        bool written;
        const char *error;
    };
    const Case cases[] = {
        {"GeneratedSource links to another folder",
         [](const QString &design, const QString &outside) {
             // The link replaces the folder with a path into the outside folder; the write must
             // refuse rather than follow it.
             ASSERT_TRUE(QFile::link(outside, design + q("/GeneratedSource")));
         },
         false, "it is a link, not a folder of the design"},
        {"GeneratedSource is a file",
         [](const QString &design, const QString &) { writeFile(design + q("/GeneratedSource"), "x"); }, false,
         "it is no folder"},
        {"the target links to another file",
         [](const QString &design, const QString &outside) {
             ASSERT_TRUE(QDir().mkpath(design + q("/GeneratedSource")));
             // Here the folder is real but the target is a link to an outside file. The write
             // succeeds by replacing the link, never by writing through it.
             ASSERT_TRUE(QFile::link(outside + q("/victim.h"), design + q("/GeneratedSource/hw_config.h")));
         },
         true, nullptr},
        {"the target is a dangling link",
         [](const QString &design, const QString &outside) {
             ASSERT_TRUE(QDir().mkpath(design + q("/GeneratedSource")));
             // A link to a file that does not exist yet would create new.h outside if followed;
             // the unchanged outside snapshot shows it was not.
             ASSERT_TRUE(QFile::link(outside + q("/new.h"), design + q("/GeneratedSource/hw_config.h")));
         },
         true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString design = dir.filePath(q("design"));
        const QString outside = dir.filePath(q("outside"));
        ASSERT_TRUE(QDir().mkpath(design));
        writeFile(outside + q("/victim.h"), "precious");
        c.plant(design, outside);
        const QStringList outsideBefore = folderSnapshot(outside);

        const KvErrorInfo result = writeGeneratedFile(design, q("hw_config.h"), "generated");
        EXPECT_EQ(result.isSuccess(), c.written) << result.message().toStdString();
        if (c.error) {
            // Refusals have the form "Cannot write <design>/GeneratedSource: <reason>." with the
            // reason from the table.
            EXPECT_EQ(result.message(), q("Cannot write %1/GeneratedSource: %2.").arg(design, q(c.error)));
        } else {
            const QFileInfo target(design + q("/GeneratedSource/hw_config.h"));
            // After a successful write the target must be a regular file, so a planted link is
            // gone rather than followed.
            EXPECT_FALSE(target.isSymLink());
            EXPECT_EQ(readFile(target.filePath()), QByteArray("generated"));
        }
        EXPECT_EQ(folderSnapshot(outside), outsideBefore);
        // Checking the content separately from the snapshot shows that the outside file itself was
        // not rewritten.
        EXPECT_EQ(readFile(outside + q("/victim.h")), QByteArray("precious"));
    }
}

TEST(KvGeneratedSource, RefusesNamesThatAreNoPlainFileName)
{
    QTemporaryDir dir;
    // Each name is empty, a dot entry, or holds a separator, so none is a single plain file name.
    for (const char *name : {"", ".", "..", "../escape.h", "sub/file.h"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(writeGeneratedFile(dir.path(), q(name), "x").isError());
    }
    // Had "../escape.h" been joined to GeneratedSource, it would land here in the design folder.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(q("escape.h"))));
}

TEST(KvFileUtils, WriteIfChangedNeverWaitsOnAPipeAtTheTarget)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(q("out.txt"));
    makeHostileFile(HostileKind::Fifo, path, 0);
    // The result is discarded; only returning within the time limit matters, since opening a FIFO
    // for writing can block until a reader appears.
    ASSERT_TRUE(returnsWithinASecond(dir.path(), [&] { (void)writeFileIfChanged(path, "content"); }));
}

} // namespace
