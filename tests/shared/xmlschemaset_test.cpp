/*
 * Tests XmlSchemaSet, which files XSD schemas by target namespace. It validates a document against
 * the schema for its root namespace, or for a namespace given explicitly. Most tests share one set
 * from memoriesSchemas, filled once with the shipped memories schema. Several therefore check that
 * a failed or stopped validation leaves that set ready for the next document. Results are
 * KvErrorInfo, either code 0 with Success! or code -1 with a message; diagnosticLines splits the
 * message into file(line,column): text lines. Other tests cover broken schemas, refused DOCTYPEs
 * and external resources, capped problem lists, identity constraints and concurrent library
 * starts.
 */
#include "shared/xmlschemaset.h"

#include "shared/xercessaxreader.h"
#include "shared/xmlparseexception.h"
#include "shared/xmlutils.h"
#include "tests/common/testutils.h"
#include "toolkit/core/kvdevicedbschemas.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

#include <sys/inotify.h>
#include <unistd.h>

using namespace tessaly::zel::shared_toolkit::xml_utils;

namespace {

// A Qt resource path, readable only once ensureDeviceDbSchemaResources has registered the
// resources.
const QString kMemoriesSchema = QStringLiteral(":/dtd/kvdatamemories_v1.xsd");
const QString kMemoriesNs = QStringLiteral("http://schemas.tessaly.example/xsd/kvdatamemories_v1");

QString memoriesFixture(const char *name)
{
    return QStringLiteral(KV_FIXTURES_DIR "/memories/") + QLatin1String(name);
}

XmlSchemaSet &memoriesSchemas()
{
    // Static, so every test shares one set. It is filled only while empty, so registration and
    // loading happen on the first call alone.
    static XmlSchemaSet set;
    if (set.isEmpty()) {
        velden::config_toolkit::ensureDeviceDbSchemaResources();
        set.addSchema(kMemoriesSchema);
    }
    return set;
}

// The buffer is named doc.xml, the name messages show for it. An empty xmlns makes validate read
// the namespace from the root element.
KvErrorInfo validateBytes(XmlSchemaSet &set, const QByteArray &bytes, const QString &xmlns = QString())
{
    QBuffer buffer;
    buffer.setObjectName(QStringLiteral("doc.xml"));
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return set.validate(buffer, QStringLiteral("doc.xml"), xmlns);
}

QByteArray minimalMemories(const QByteArray &rootAttributes = "xmlns=\"http://schemas.tessaly.example/xsd/kvdatamemories_v1\"")
{
    // With the default attribute this is a document the memories schema accepts, as the tests
    // expecting code 0 for it show.
    return "<Memories " + rootAttributes + " xml_version=\"1\"><PhysicalMemories/></Memories>";
}

// The diagnostic lines after the "schema validation failed" head.
QStringList diagnosticLines(const QString &message)
{
    const QString head = QStringLiteral("schema validation failed: \n");
    // Messages without the head, such as a missing-schema message, give an empty list, which the
    // size checks then catch.
    if (!message.startsWith(head))
        return {};
    return message.mid(head.size()).split(QLatin1Char('\n'));
}

} // namespace

TEST(XmlSchemaSet, SchemaResourcesAreRegistered)
{
    // Called twice: a repeated registration must leave the resources usable.
    velden::config_toolkit::ensureDeviceDbSchemaResources();
    velden::config_toolkit::ensureDeviceDbSchemaResources();
    EXPECT_TRUE(QFile::exists(kMemoriesSchema));
    EXPECT_TRUE(memoriesSchemas().hasSchemaFor(kMemoriesNs));
    // Namespace lookup is exact: the upper-cased namespace finds no schema.
    EXPECT_FALSE(memoriesSchemas().hasSchemaFor(kMemoriesNs.toUpper()));
}

TEST(XmlSchemaSet, AcceptsAValidMemoriesFile)
{
    QFile file(memoriesFixture("valid.xml"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file is left 40 bytes in. The pos check below shows validate rewinds it and leaves it at
    // offset 0.
    ASSERT_TRUE(file.seek(40));
    // The root namespace is read from the start, whatever the position.
    const KvErrorInfo result = memoriesSchemas().validate(file, file.fileName());
    EXPECT_EQ(result.code(), 0) << result.message().toStdString();
    EXPECT_EQ(result.message(), QStringLiteral("Success!"));
    EXPECT_EQ(file.pos(), 0);

    // The same file through each other entry point: the set by path, a schema file by path, the
    // set through validateXmlFile, and raw bytes with the namespace given.
    EXPECT_EQ(memoriesSchemas().validateFile(file.fileName()).code(), 0);
    EXPECT_EQ(validateXmlFile(file.fileName(), kMemoriesSchema).code(), 0);
    EXPECT_EQ(validateXmlFile(file.fileName(), memoriesSchemas()).code(), 0);
    EXPECT_EQ(memoriesSchemas().validateBuffer(kvtest::readFile(file.fileName()), file.fileName(), kMemoriesNs).code(), 0);
}

TEST(XmlSchemaSet, ReportsEveryDiagnosticWithFileLineAndColumn)
{
    const QString path = memoriesFixture("invalid.xml");
    const KvErrorInfo result = memoriesSchemas().validateFile(path);
    ASSERT_EQ(result.code(), -1);
    // Two diagnostics, one per problem in the fixture.
    const QStringList lines = diagnosticLines(result.message());
    ASSERT_EQ(lines.size(), 2) << result.message().toStdString();

    // Missing displayName and a negative core index. The size "256k" on line 5 is
    // a plain token to the schema: the reader checks numbers where it converts them.
    const int expectedLines[] = {4, 13};
    // Captures file, line, column and text; a column above zero shows positions are filled in.
    const QRegularExpression form(QStringLiteral("^(.+)\\((\\d+),(\\d+)\\): (.+)$"));
    for (int i = 0; i < 2; ++i) {
        const auto match = form.match(lines.at(i));
        ASSERT_TRUE(match.hasMatch()) << lines.at(i).toStdString();
        EXPECT_EQ(match.captured(1), path);
        EXPECT_EQ(match.captured(2).toInt(), expectedLines[i]) << lines.at(i).toStdString();
        EXPECT_GT(match.captured(3).toInt(), 0);
    }
    EXPECT_TRUE(lines.at(0).contains(QStringLiteral("displayName"))) << lines.at(0).toStdString();
    EXPECT_TRUE(lines.at(1).contains(QStringLiteral("-1"))) << lines.at(1).toStdString();

    // The same set validates the next document from a clean slate.
    EXPECT_EQ(memoriesSchemas().validateFile(memoriesFixture("valid.xml")).code(), 0);
    // Validating the invalid file again gives the identical message, so no problems from the
    // earlier runs linger in the set.
    EXPECT_EQ(memoriesSchemas().validateFile(path).message(), result.message());
}

TEST(XmlSchemaSet, ReportsEveryRefusalAsAResult)
{
    struct Case
    {
        const char *name;
        QByteArray document;
        QString xmlns;
        QString expected; // exact message, or a fragment when fragment is set
        // When set, only containment of expected is checked. These cases pin down just the file
        // name or the start of the first diagnostic.
        bool fragment;
    } cases[] = {
        {"namespace only with a prefix", "<m:Memories xmlns:m=\"" + kMemoriesNs.toUtf8() + "\" xml_version=\"1\"/>", {},
         QStringLiteral("Cannot find schema file for xmlns=."), false},
        {"unknown namespace", minimalMemories("xmlns=\"urn:other\""), {},
         QStringLiteral("Cannot find schema file for xmlns=urn:other."), false},
        {"unknown explicit namespace", minimalMemories(), QStringLiteral("urn:x"),
         QStringLiteral("Cannot find schema file for xmlns=urn:x."), false},
        {"no element at all", "<?xml version=\"1.0\"?>", {}, QStringLiteral("doc.xml"), true},
        {"empty document", QByteArray(), {}, QStringLiteral("doc.xml"), true},
        {"binary garbage", QByteArray("\x00\xff\xfe<\x01", 5), {}, QStringLiteral("doc.xml"), true},
        {"not well formed", minimalMemories().replace("</Memories>", "</Memorie><x></y>"), {},
         QStringLiteral("schema validation failed: \ndoc.xml(1,"), true},
        {"wrong root element", "<Other xmlns=\"" + kMemoriesNs.toUtf8() + "\"/>", {},
         QStringLiteral("schema validation failed: \ndoc.xml(1,"), true},
    };
    // Every refusal, including empty and binary input, must come back as code -1 rather than as an
    // exception.
    for (const Case &c : cases) {
        KvErrorInfo result;
        EXPECT_NO_THROW(result = validateBytes(memoriesSchemas(), c.document, c.xmlns)) << c.name;
        EXPECT_EQ(result.code(), -1) << c.name;
        if (c.fragment) {
            EXPECT_TRUE(result.message().contains(c.expected)) << c.name << ": " << result.message().toStdString();
        } else {
            EXPECT_EQ(result.message(), c.expected) << c.name;
        }
    }

    // A document that is not well formed stops at its first fatal error.
    const KvErrorInfo broken = validateBytes(memoriesSchemas(), minimalMemories().replace("</Memories>", "</Memorie><x></y>"));
    // Two bad end tags in the document, yet only one diagnostic line.
    EXPECT_EQ(diagnosticLines(broken.message()).size(), 1) << broken.message().toStdString();

    // Never opened: validate reports it under the given name.
    QBuffer closed;
    EXPECT_EQ(memoriesSchemas().validate(closed, QStringLiteral("closed.xml")).message(),
              QStringLiteral("closed.xml: file is not open"));
}

TEST(XmlSchemaSet, ExplicitNamespacePicksTheSchema)
{
    const QByteArray prefixed = "<m:Memories xmlns:m=\"" + kMemoriesNs.toUtf8()
        + "\" xml_version=\"1\"><m:PhysicalMemories/></m:Memories>";
    // With the namespace given, a prefixed root validates, though the first refusal case shows it
    // finds no schema without it.
    EXPECT_EQ(validateBytes(memoriesSchemas(), prefixed, kMemoriesNs).code(), 0);
    EXPECT_EQ(memoriesSchemas().validateBuffer(prefixed, QStringLiteral("p.xml"), kMemoriesNs).code(), 0);
    // The buffer form never reads the namespace from the data.
    EXPECT_EQ(memoriesSchemas().validateBuffer(minimalMemories(), QStringLiteral("p.xml"), QString()).message(),
              QStringLiteral("Cannot find schema file for xmlns=."));
}

TEST(XmlSchemaSet, SchemaAddedLastWinsItsNamespace)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Builds a urn:t schema whose Root requires the named attribute, so the attribute a document
    // must carry shows which schema is in force.
    auto schemaRequiring = [](const char *attribute) {
        return QByteArray("<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns=\"urn:t\" "
                          "targetNamespace=\"urn:t\" elementFormDefault=\"qualified\">"
                          "<xs:element name=\"Root\"><xs:complexType><xs:attribute name=\"")
            + attribute + "\" use=\"required\"/></xs:complexType></xs:element></xs:schema>";
    };
    kvtest::writeFile(dir.filePath(QStringLiteral("a.xsd")), schemaRequiring("a"));
    kvtest::writeFile(dir.filePath(QStringLiteral("b.xsd")), schemaRequiring("b"));

    // Static because qInstallMessageHandler takes a function pointer, and only a captureless
    // lambda converts to one.
    static QStringList messages;
    messages.clear();
    // Enables debug messages of the LOCAL category while the schemas are added. The rules and the
    // previous handler are restored straight after.
    QLoggingCategory::setFilterRules(QStringLiteral("LOCAL.debug=true"));
    const auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
        messages.append(text);
    });

    XmlSchemaSet set;
    set.addSchema(dir.filePath(QStringLiteral("a.xsd")));
    set.addSchema(dir.filePath(QStringLiteral("b.xsd")));

    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());

    EXPECT_TRUE(messages.contains(QStringLiteral("Schema already exists in set: \"urn:t\""))) << messages.join('|').toStdString();
    // b.xsd, added last, is in force: b satisfies it, and a alone does not.
    EXPECT_EQ(validateBytes(set, "<Root xmlns=\"urn:t\" b=\"1\"/>").code(), 0);
    EXPECT_EQ(validateBytes(set, "<Root xmlns=\"urn:t\" a=\"1\"/>").code(), -1);
}

TEST(XmlSchemaSet, SchemasThatCannotBeUsed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath(QStringLiteral("missing.xsd"));
    const QString broken = dir.filePath(QStringLiteral("broken.xsd"));
    const QString notXml = dir.filePath(QStringLiteral("notxml.xsd"));
    // Its root start tag reads fine; the rest is not well formed.
    kvtest::writeFile(broken, "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns=\"urn:b\" "
                              "targetNamespace=\"urn:b\"><xs:element name=\"R\"></xs:schema>");
    kvtest::writeFile(notXml, "this is < not xml");

    // An unreadable schema is filed under the empty namespace and fails when used.
    XmlSchemaSet set;
    // Adding a missing file does not throw; the set files it under the empty namespace, as
    // hasSchemaFor shows.
    set.addSchema(missing);
    EXPECT_TRUE(set.hasSchemaFor(QString()));
    // Two attempts: the load failure is reported again on each use.
    for (int attempt = 0; attempt < 2; ++attempt) {
        EXPECT_EQ(validateBytes(set, "<Root/>").message(), QStringLiteral("Failed to load XML schema %1").arg(missing));
    }

    set.addSchema(broken);
    // The broken schema is accepted when added, its root start tag being readable, and fails when
    // used.
    EXPECT_EQ(validateBytes(set, "<R xmlns=\"urn:b\"/>").message(), QStringLiteral("Failed to load XML schema %1").arg(broken));

    // With no readable start tag, adding it throws XmlParseException. validateXmlFile with the
    // same schema returns a failure instead.
    EXPECT_THROW(set.addSchema(notXml), XmlParseException);
    EXPECT_FALSE(validateXmlFile(memoriesFixture("valid.xml"), notXml).isSuccess());

    // A document of another namespace than the one schema.
    const KvErrorInfo other = validateXmlFile(memoriesFixture("valid.xml"), broken);
    EXPECT_EQ(other.message(), QStringLiteral("Cannot find schema file for xmlns=%1.").arg(kMemoriesNs));
}

TEST(XmlSchemaSet, ReportsFilesThatCannotBeOpened)
{
    const QString path = QStringLiteral("/nonexistent/memories.xml");
    // validateXmlFile puts the path before the system error text; validateFile on a set gives the
    // text alone.
    EXPECT_EQ(validateXmlFile(path, kMemoriesSchema).message(),
              QStringLiteral("%1: %2").arg(path, QStringLiteral("No such file or directory")));
    EXPECT_EQ(validateXmlFile(path, memoriesSchemas()).message(),
              QStringLiteral("%1: %2").arg(path, QStringLiteral("No such file or directory")));
    EXPECT_EQ(memoriesSchemas().validateFile(path).message(), QStringLiteral("No such file or directory"));
}

namespace {

// Counts connections to a listener on 127.0.0.1; each one is closed at once, so a
// client that does connect fails instead of waiting for an answer.
class LoopbackListener
{
public:
    LoopbackListener()
    {
        // The promise hands the port back from the server thread. get() blocks until listen has
        // run, so the port is known before the constructor returns. ready, captured by reference,
        // stays alive while the thread uses it.
        std::promise<quint16> ready;
        auto port = ready.get_future();
        m_thread = std::thread([this, &ready] {
            QTcpServer server;
            server.listen(QHostAddress::LocalHost, 0);
            ready.set_value(server.serverPort());
            // Waits at most 20 ms at a time, so a set m_stop is seen soon and the destructor's
            // join returns.
            while (!m_stop) {
                if (!server.waitForNewConnection(20))
                    continue;
                while (QTcpSocket *socket = server.nextPendingConnection()) {
                    ++m_connections;
                    socket->abort();
                    delete socket;
                }
            }
        });
        m_port = port.get();
    }
    ~LoopbackListener()
    {
        m_stop = true;
        m_thread.join();
    }

    QByteArray url(const char *path) const { return "http://127.0.0.1:" + QByteArray::number(m_port) + path; }
    quint16 port() const { return m_port; }
    int connections() const { return m_connections; }

private:
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    // Counted on the server thread and read on the test thread, hence atomic.
    std::atomic<int> m_connections{0};
    quint16 m_port = 0;
};

// Any open or read of a file inside the watched folder.
class FolderAccessWatch
{
public:
    explicit FolderAccessWatch(const QString &folder)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        // A watch on the folder reports opens and reads of files inside it.
        inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_OPEN | IN_ACCESS);
    }
    ~FolderAccessWatch() { close(m_fd); }

    /// Whether anything was opened or read since the last call.
    bool takeAccess()
    {
        bool seen = false;
        char buffer[4096];
        // Drains every queued event; any event at all counts as an access.
        while (read(m_fd, buffer, sizeof buffer) > 0)
            seen = true;
        return seen;
    }

private:
    int m_fd;
};

} // namespace

TEST(XmlSchemaSet, DataFilesCannotMakeTheParserReadFilesOrUrls)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray secret = QFile::encodeName(dir.filePath(QStringLiteral("secret.txt")));
    const QByteArray dtd = QFile::encodeName(dir.filePath(QStringLiteral("evil.dtd")));
    const QByteArray xsd = QFile::encodeName(dir.filePath(QStringLiteral("evil.xsd")));
    kvtest::writeFile(QString::fromUtf8(secret), "LeakMarker");
    kvtest::writeFile(QString::fromUtf8(dtd), "<!ENTITY leak \"LeakMarker\">");
    kvtest::writeFile(QString::fromUtf8(xsd), "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"/>");

    LoopbackListener listener;
    FolderAccessWatch watch(dir.path());

    // Both detectors see an access when one happens.
    QFile(QString::fromUtf8(secret)).open(QIODevice::ReadOnly);
    // A temporary QFile opens secret.txt once. The watch must see it, or the later no-access
    // checks would prove nothing.
    ASSERT_TRUE(watch.takeAccess());
    {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, listener.port());
        ASSERT_TRUE(probe.waitForConnected(5000));
        for (int i = 0; i < 500 && listener.connections() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // One probe connection; every case below must leave the count at exactly 1.
        ASSERT_EQ(listener.connections(), 1);
    }

    const QByteArray ns = kMemoriesNs.toUtf8();
    // The body references &e;, which only the DOCTYPE cases define.
    const QByteArray body = "<PhysicalMemories><Description>&e;</Description></PhysicalMemories></Memories>";
    const QByteArray root = "<Memories xmlns=\"" + ns + "\" xml_version=\"1\">";
    const QByteArray empty = "<PhysicalMemories/></Memories>";
    // Wraps an empty valid body in a root carrying one extra attribute, with the xsi prefix bound.
    auto withRootAttribute = [&](const QByteArray &attribute) {
        return "<Memories xmlns=\"" + ns + "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" " + attribute
            + " xml_version=\"1\">" + empty;
    };
    // A DOCTYPE fails the document before anything in it is resolved; schema
    // location hints are ignored, the set's own schema validates.
    struct Case
    {
        const char *name;
        QByteArray document;
        // refused marks the DOCTYPE cases, which must fail. The schema location cases must pass,
        // validated by the set's own schema.
        bool refused;
    } cases[] = {
        {"external entity naming a path", "<!DOCTYPE Memories [<!ENTITY e SYSTEM \"" + secret + "\">]>" + root + body, true},
        {"external entity naming a file URL",
         "<!DOCTYPE Memories [<!ENTITY e SYSTEM \"file://" + secret + "\">]>" + root + body, true},
        {"external parameter entity", "<!DOCTYPE Memories [<!ENTITY % p SYSTEM \"" + dtd + "\"> %p;]>" + root + empty, true},
        {"external DTD naming a path", "<!DOCTYPE Memories SYSTEM \"" + dtd + "\">" + root + empty, true},
        {"schema location naming a path", withRootAttribute("xsi:schemaLocation=\"" + ns + " " + xsd + "\""), false},
        {"no-namespace schema location naming a path", withRootAttribute("xsi:noNamespaceSchemaLocation=\"" + xsd + "\""),
         false},
        {"external entity naming a URL",
         "<!DOCTYPE Memories [<!ENTITY e SYSTEM \"" + listener.url("/e") + "\">]>" + root + body, true},
        {"external DTD naming a URL", "<!DOCTYPE Memories SYSTEM \"" + listener.url("/d.dtd") + "\">" + root + empty, true},
        {"public DTD naming a URL",
         "<!DOCTYPE Memories PUBLIC \"-//X//Y//EN\" \"" + listener.url("/p.dtd") + "\">" + root + empty, true},
        {"schema location naming a URL",
         withRootAttribute("xsi:schemaLocation=\"" + ns + " " + listener.url("/s.xsd") + "\""), false},
        {"no-namespace schema location naming a URL",
         withRootAttribute("xsi:noNamespaceSchemaLocation=\"" + listener.url("/n.xsd") + "\""), false},
    };
    for (const Case &c : cases) {
        KvErrorInfo viaDevice;
        KvErrorInfo viaBuffer;
        // Both the device form and the buffer form run with the namespace given.
        EXPECT_NO_THROW(viaDevice = validateBytes(memoriesSchemas(), c.document, kMemoriesNs)) << c.name;
        EXPECT_NO_THROW(viaBuffer = memoriesSchemas().validateBuffer(c.document, QStringLiteral("doc.xml"), kMemoriesNs))
            << c.name;
        EXPECT_EQ(viaDevice.isError(), c.refused) << c.name << ": " << viaDevice.message().toStdString();
        EXPECT_EQ(viaBuffer.isError(), c.refused) << c.name << ": " << viaBuffer.message().toStdString();
        if (c.refused) {
            EXPECT_TRUE(viaDevice.message().contains(QStringLiteral("DOCTYPE is not allowed"))) << c.name;
        }
        // After each case, no file in the folder may have been opened or read, and no connection
        // made beyond the probe.
        EXPECT_FALSE(watch.takeAccess()) << c.name << " read a local file";
        EXPECT_EQ(listener.connections(), 1) << c.name << " opened a connection";
    }
}

TEST(XmlSchemaSet, RefusesAnyDoctypeNamingTheFile)
{
    // A 100 kB internal entity referenced 250 times: read, it would expand to 25 MB.
    const QByteArray entity = "<!DOCTYPE Memories [<!ENTITY big \"" + QByteArray(100 * 1024, 'x') + "\">]>\n";
    QByteArray references;
    for (int i = 0; i < 250; ++i)
        references += "&big;";
    const QByteArray ns = kMemoriesNs.toUtf8();
    const QByteArray blowUp = entity + "<Memories xmlns=\"" + ns + "\" xml_version=\"1\"><PhysicalMemories><Description>"
        + references + "</Description></PhysicalMemories></Memories>";
    // plain holds an empty DOCTYPE, so the refusal cannot hang on what a DOCTYPE declares.
    const QByteArray plain = "<?xml version=\"1.0\"?>\n<!DOCTYPE Memories>\n" + minimalMemories();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QByteArray &document : {blowUp, plain}) {
        const QString path = dir.filePath(QStringLiteral("doctype.xml"));
        // Both documents go to the same path in turn and are read back by validateFile.
        kvtest::writeFile(path, document);
        const KvErrorInfo viaFile = memoriesSchemas().validateFile(path);
        const QStringList lines = diagnosticLines(viaFile.message());
        // Failure output is cut to 60 and 500 characters, as blowUp runs past 100 kB.
        ASSERT_EQ(lines.size(), 1) << document.left(60).toStdString() << viaFile.message().left(500).toStdString();
        EXPECT_TRUE(lines.front().startsWith(path + QStringLiteral("(")) && lines.front().contains(QStringLiteral("DOCTYPE is not allowed")))
            << lines.front().toStdString();
        const KvErrorInfo viaBuffer = memoriesSchemas().validateBuffer(document, QStringLiteral("buffer.xml"), kMemoriesNs);
        EXPECT_TRUE(viaBuffer.message().contains(QStringLiteral("buffer.xml(")) && viaBuffer.message().contains(QStringLiteral("DOCTYPE")))
            << viaBuffer.message().left(500).toStdString();
    }
    // The same set goes on validating plain documents.
    EXPECT_EQ(validateBytes(memoriesSchemas(), minimalMemories()).code(), 0);
}

TEST(XmlSchemaSet, ShippedSchemasAndFixturesNeedNoDoctype)
{
    // The Qt resource folder of shipped schemas and the fixture folder, both searched recursively.
    const QStringList folders = {QStringLiteral(":/dtd"), QStringLiteral(KV_FIXTURES_DIR)};
    int files = 0;
    for (const QString &folder : folders) {
        QDirIterator it(folder, {QStringLiteral("*.xml"), QStringLiteral("*.xsd")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            ++files;
            EXPECT_FALSE(kvtest::readFile(path).contains("<!DOCTYPE")) << path.toStdString();
        }
    }
    // More than one file found, so an empty or wrong folder cannot pass unseen.
    EXPECT_GT(files, 1);
}

TEST(XmlSchemaSet, KeepsTheFirstProblemsOfAFlood)
{
    // Each core with a negative index is one problem, on a line of its own.
    auto flood = [](int problems) {
        QByteArray doc = "<Memories xmlns=\"" + kMemoriesNs.toUtf8() + "\" xml_version=\"1\">\n<PhysicalMemories/>\n<BusMasters>\n";
        for (int i = 0; i < problems; ++i)
            doc += "<Core type=\"c\" index=\"-" + QByteArray::number(i + 1) + "\" viewId=\"v\"/>\n";
        return doc + "</BusMasters>\n</Memories>\n";
    };
    struct Case
    {
        int problems;
        // shownLines is the problem lines plus one summary line when some are cut. 150 problems
        // give 100 lines and 50 more problems not shown, 101 in all. At 5000 the parse stops after
        // 1000, so 900 are counted beyond the 100 shown.
        int shownLines;
        QString last;
    } cases[] = {
        {100, 100, QString()},
        {150, 101, QStringLiteral("50 more problems not shown")},
        {5000, 101, QStringLiteral("900 more problems not shown; validation stopped after 1000 problems")},
    };
    for (const Case &c : cases) {
        const KvErrorInfo result = memoriesSchemas().validateBuffer(flood(c.problems), QStringLiteral("flood.xml"), kMemoriesNs);
        const QStringList lines = diagnosticLines(result.message());
        ASSERT_EQ(lines.size(), c.shownLines) << c.problems;
        // Line numbers stay exact: the first core is on line 4.
        EXPECT_TRUE(lines.front().startsWith(QStringLiteral("flood.xml(4,"))) << lines.front().toStdString();
        EXPECT_TRUE(lines.at(99).startsWith(QStringLiteral("flood.xml(103,"))) << lines.at(99).toStdString();
        if (!c.last.isEmpty()) {
            EXPECT_EQ(lines.back(), c.last);
        }
    }

    // A stopped parse leaves the set ready for the next document.
    EXPECT_EQ(validateBytes(memoriesSchemas(), minimalMemories()).code(), 0);

    // One problem with a huge text is cut.
    const QByteArray longName(100000, 'n');
    const QByteArray undeclared = "<Memories xmlns=\"" + kMemoriesNs.toUtf8() + "\" xml_version=\"1\"><PhysicalMemories/><"
        + longName + "/></Memories>";
    const KvErrorInfo cut = memoriesSchemas().validateBuffer(undeclared, QStringLiteral("long.xml"), kMemoriesNs);
    ASSERT_TRUE(cut.isError());
    // A single problem naming a 100000-character element yields a message under 5000 characters.
    EXPECT_LT(cut.message().size(), 5000) << cut.message().size();
}

TEST(XmlSchemaSet, EntityExpansionIsBounded)
{
    // Entities l1 to l9 each hold ten references to the one before. l9 would thus expand to 10^9
    // copies of lol, three billion characters.
    QByteArray doctype = "<!DOCTYPE Memories [<!ENTITY l0 \"lol\">";
    for (int i = 1; i <= 9; ++i) {
        doctype += "<!ENTITY l" + QByteArray::number(i) + " \"";
        for (int j = 0; j < 10; ++j)
            doctype += "&l" + QByteArray::number(i - 1) + ";";
        doctype += "\">";
    }
    doctype += "]>";
    const QByteArray bomb = doctype + "<Memories xmlns=\"" + kMemoriesNs.toUtf8()
        + "\" xml_version=\"1\"><PhysicalMemories><Description>&l9;</Description></PhysicalMemories></Memories>";
    const KvErrorInfo result = validateBytes(memoriesSchemas(), bomb);
    EXPECT_EQ(result.code(), -1);
    // A single diagnostic line: the parse ends at one problem instead of expanding the entities.
    EXPECT_EQ(diagnosticLines(result.message()).size(), 1) << result.message().left(500).toStdString();
}

TEST(XmlSchemaSet, IdentityConstraintsAreCheckedWhereTheSchemaDeclaresThem)
{
    // A unique constraint on the root, on a local element, and on an element of a named group.
    const QByteArray itemsType = "<xs:complexType name=\"items\"><xs:sequence>"
                                 "<xs:element name=\"Item\" maxOccurs=\"unbounded\"><xs:complexType>"
                                 "<xs:attribute name=\"id\" type=\"xs:string\"/></xs:complexType></xs:element>"
                                 "</xs:sequence></xs:complexType>";
    // Selects Item children in urn:u through the t prefix and requires distinct id values among
    // them.
    const QByteArray unique = "<xs:unique name=\"ids\"><xs:selector xpath=\"t:Item\"/><xs:field xpath=\"@id\"/></xs:unique>";
    const struct
    {
        const char *name;
        QByteArray body;
    } schemas[] = {
        {"on the root", itemsType + "<xs:element name=\"Root\" type=\"items\">" + unique + "</xs:element>"},
        {"on a local element",
         itemsType + "<xs:element name=\"Root\"><xs:complexType><xs:sequence><xs:element name=\"List\" type=\"items\">"
             + unique + "</xs:element></xs:sequence></xs:complexType></xs:element>"},
        {"in a named group",
         itemsType + "<xs:group name=\"lists\"><xs:sequence><xs:element name=\"List\" type=\"items\">" + unique
             + "</xs:element></xs:sequence></xs:group><xs:element name=\"Root\"><xs:complexType>"
               "<xs:group ref=\"lists\"/></xs:complexType></xs:element>"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const auto &schema : schemas) {
        SCOPED_TRACE(schema.name);
        const QString path = dir.filePath(QStringLiteral("unique.xsd"));
        kvtest::writeFile(path, "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns=\"urn:u\" "
                                "xmlns:t=\"urn:u\" targetNamespace=\"urn:u\" elementFormDefault=\"qualified\">"
                                + schema.body + "</xs:schema>");
        XmlSchemaSet set;
        set.addSchema(path);
        // Schemas declaring a List element need documents that wrap the items in it.
        const bool nested = schema.body.contains("name=\"List\"");
        const auto document = [nested](const char *items) {
            return nested ? QByteArray("<Root xmlns=\"urn:u\"><List>") + items + "</List></Root>"
                          : QByteArray("<Root xmlns=\"urn:u\">") + items + "</Root>";
        };
        // Distinct ids pass; two items sharing id a must fail with a duplicate identity constraint
        // message.
        EXPECT_EQ(validateBytes(set, document("<Item id=\"a\"/><Item id=\"b\"/>")).code(), 0);
        const KvErrorInfo duplicate = validateBytes(set, document("<Item id=\"a\"/><Item id=\"a\"/>"));
        EXPECT_EQ(duplicate.code(), -1);
        EXPECT_TRUE(duplicate.message().contains(QStringLiteral("duplicate identity constraint"))) << duplicate.message().toStdString();
    }
}

// Xerces counts its starts and stops without a lock: threads that start and stop it at once
// through the guarded pair, while others validate with schema sets of their own (each one a
// start and a stop too), leave the count whole and the library working.
TEST(XmlSchemaSet, ManyThreadsStartingAndStoppingTheLibraryLeaveItWorking)
{
    velden::config_toolkit::ensureDeviceDbSchemaResources();
    const QByteArray valid = kvtest::readFile(memoriesFixture("valid.xml"));
    ASSERT_FALSE(valid.isEmpty());
    // Even-numbered threads start and stop the library through initialiseXerces and
    // terminateXerces; odd ones each build and use a set of their own.
    constexpr int kThreads = 8;
    constexpr int kRounds = 15;
    std::atomic<int> failures{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Spins until go, so all threads begin their rounds together and their starts and
            // stops overlap.
            while (!go.load())
                std::this_thread::yield();
            for (int round = 0; round < kRounds; ++round) {
                if (t % 2 == 0) {
                    try {
                        initialiseXerces();
                    } catch (...) {
                        ++failures;
                        // A failed start skips its stop, so stops never outnumber successful
                        // starts.
                        continue;
                    }
                    terminateXerces();
                } else {
                    XmlSchemaSet set;
                    set.addSchema(kMemoriesSchema);
                    if (set.validateBuffer(valid, QStringLiteral("valid.xml"), kMemoriesNs).code() != 0)
                        ++failures;
                }
            }
        });
    }
    go = true;
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);

    XmlSchemaSet set;
    set.addSchema(kMemoriesSchema);
    EXPECT_EQ(set.validateBuffer(valid, QStringLiteral("valid.xml"), kMemoriesNs).code(), 0);
    // A root without its children must still fail, showing the library still reports errors rather
    // than passing everything.
    EXPECT_NE(validateBytes(set, "<Memories xmlns=\"http://schemas.tessaly.example/xsd/kvdatamemories_v1\"/>").code(), 0);
}
