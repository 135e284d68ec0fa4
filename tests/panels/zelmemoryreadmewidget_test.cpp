// The memory panel's read-me page: its HTML from the memory data (device texts shown as text),
// the links it follows (help pages through a private redirect page, "#" anchors) and those it
// does not.
#include "panels/zelmemoryreadmewidget.h"
#include "tests/common/kvurlrecorder.h"
#include "tests/common/testutils.h"
#include "tests/memory/memoryeditortestsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <optional>

using velden::base_configurator::ZelMemoryReadMeWidget;

namespace {

// Device texts with markup, a memory seen by no core, one without capabilities or erase size,
// a window of one byte.
const QByteArray kReadMeMemories = R"(<?xml version="1.0" encoding="UTF-8"?>
<Memories xmlns="http://schemas.tessaly.example/xsd/kvdatamemories_v1" xml_version="1">
  <PhysicalMemories>
    <Description>  Look: &lt;img src=x&gt; &lt;a href=file:///etc/passwd&gt;passwords&lt;/a&gt;  </Description>
    <PhysicalMemory memoryId="flash" displayName="Flash &lt;A&amp;B&gt;" description="&lt;b&gt;code&lt;/b&gt;"
                    size="0x10000" eraseSize="4096">
      <Capabilities><Capability>Executable</Capability><Capability>Readable</Capability></Capabilities>
    </PhysicalMemory>
    <PhysicalMemory memoryId="sram" displayName="" description="data" size="0x1800"/>
    <PhysicalMemory memoryId="unseen" displayName="Unseen" description="nobody" size="0x100" eraseSize="1">
      <Capabilities><Capability>Readable</Capability></Capabilities>
    </PhysicalMemory>
  </PhysicalMemories>
  <MemoryViews>
    <MemoryView viewId="cm0_view">
      <Map mapId="flash_ns" memoryId="flash" offset="0x0" address="0x0" size="0x10000" suffix=""/>
      <Map mapId="flash&lt;1&gt;" memoryId="flash" offset="0x0" address="0x10000000" size="0x1" suffix=""/>
      <Map mapId="sram_w" memoryId="sram" offset="0x0" address="0x20000000" size="0x1800" suffix=""/>
    </MemoryView>
  </MemoryViews>
  <BusMasters>
    <Core type="CM0P" index="1" viewId="cm0_view"/>
  </BusMasters>
</Memories>
)";

// Collects the text of each critical message in messages instead of showing it, so a test can
// check which errors the page reported and no dialog waits for input.
class RecordingReadMe : public ZelMemoryReadMeWidget
{
public:
    // Messages in the order the page reported them; empty means the page reported no failure.
    QStringList messages;

protected:
    void showCriticalMessage(const QString &text) override { messages << text; }
};

/// XDG_RUNTIME_DIR points at a private folder of its own while it lives.
class PrivateRuntimeFolder
{
public:
    // m_dir is declared before m_saved, so the temporary folder exists before the old value is
    // read. The optional keeps "unset" apart from "set to an empty value".
    PrivateRuntimeFolder()
        : m_saved(qEnvironmentVariableIsSet("XDG_RUNTIME_DIR") ? std::optional<QByteArray>(qgetenv("XDG_RUNTIME_DIR"))
                                                                 : std::nullopt)
    {
        ::chmod(QFile::encodeName(m_dir.path()).constData(), 0700);
        // The folder is made 0700 before the variable points at it, so the page never sees it open
        // to others.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.path()));
    }
    ~PrivateRuntimeFolder()
    {
        // A variable that was unset before is removed again rather than left set, so later tests
        // see the environment they started with.
        if (m_saved)
            qputenv("XDG_RUNTIME_DIR", *m_saved);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

    /// The runtime folder of the platform layer.
    QString runtime() const { return m_dir.filePath(QStringLiteral("tarnhold")); }
    /// The page's own folder in it.
    QString folder() const { return runtime() + QLatin1Char('/') + baseName(); }
    // The file the page writes for a help link and hands out for opening. Its path is runtime
    // folder, then the executable's base name, then open_doc.htm.
    QString redirect() const { return folder() + QStringLiteral("/open_doc.htm"); }
    // QFileInfo::baseName drops the directory and everything from the first dot on, so the
    // per-program folder name carries no suffix.
    static QString baseName() { return QFileInfo(QCoreApplication::applicationFilePath()).baseName(); }
    // A path directly in the temporary folder, outside the runtime subtree, for files and folders
    // the page must leave alone.
    QString scratch(const QString &name) const { return m_dir.filePath(name); }

private:
    // Removed together with its contents when the helper is destroyed. It is destroyed after the
    // destructor body has restored the variable.
    QTemporaryDir m_dir;
    std::optional<QByteArray> m_saved;
};

// The index must lie within helpLinks(); the tests use 0 to 7 of its 8 entries.
QUrl helpLink(int index)
{
    return ZelMemoryReadMeWidget::helpUrl(ZelMemoryReadMeWidget::helpLinks().at(index).first);
}

// Returns the permission bits, including setuid, setgid and sticky (07777), or -1 when lstat
// fails.
int modeOf(const QString &path)
{
    struct stat info {};
    // lstat reports a symbolic link's own mode, not its target's, so a link in place of the file
    // or folder cannot pass as the target's 0600 or 0700.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

} // namespace

TEST(MemoryReadMePage, PageStartsWithTheFixedStyleAndListsTheHelpPagesInOrder)
{
    const QString &start = ZelMemoryReadMeWidget::pageStart();
    // Pins the exact length, so an edit anywhere in the fixed style text fails here, not only
    // edits at its two ends.
    EXPECT_EQ(start.size(), 1130);
    EXPECT_TRUE(start.startsWith(QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<style type=\"text/css\">\n  body {\n")));
    EXPECT_TRUE(start.endsWith(QStringLiteral("  }\n\n</style>\n</head>\n<body>\n")));

    const auto &links = ZelMemoryReadMeWidget::helpLinks();
    ASSERT_EQ(links.size(), 8);
    EXPECT_EQ(links.first().first, QStringLiteral("docs/help/llz1729018358591.html#ggt1736901453013"));
    EXPECT_EQ(links.last().second, QStringLiteral("How to switch between internal and external memory"));
    // The path is resolved against the application's folder. The part after "#" becomes the URL
    // fragment, not part of the file name.
    const QUrl url = helpLink(0);
    EXPECT_TRUE(url.isLocalFile());
    EXPECT_EQ(url.toLocalFile(),
              QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("docs/help/llz1729018358591.html")));
    EXPECT_EQ(url.fragment(), QStringLiteral("ggt1736901453013"));
}

TEST(MemoryReadMePage, ShowsEachSeenMemoryWithItsWindowsAndDeviceTextsAsText)
{
    // kReadMeMemories maps flash twice and sram once in cm0_view, and leaves "unseen" in no view,
    // so that memory must not appear.
    memtest::MemoryEditorFixture fixture(kReadMeMemories);
    const auto model = fixture.newModel();
    const QString html = ZelMemoryReadMeWidget::pageHtml(*model);

    // Builds the help list the way the page must: one item per entry, in list order, each with its
    // encoded URL and its title.
    QString links;
    for (const auto &[path, title] : ZelMemoryReadMeWidget::helpLinks())
        links += QStringLiteral("<li><a href=\"%1\">%2</a></li>\n")
                     .arg(QString::fromUtf8(ZelMemoryReadMeWidget::helpUrl(path).toEncoded()), title);
    // The description loses its two leading and two trailing spaces and keeps its markup escaped.
    // Sizes come out as 0x10000 = 65536 bytes = 64 KB and 0x1800 = 6144 bytes = 6 KB. Window ends
    // are inclusive: 0x0 + 0x10000 - 1 = 0xFFFF, and the one-byte window gives
    // 0x10000000-0x10000000. Core type CM0P is shown as Cortex-M0+.
    const QString expected =
        ZelMemoryReadMeWidget::pageStart() + QStringLiteral("<div class=\"Header\">Overview</div>")
        + QStringLiteral("<div class=\"Paragraph\">Look: &lt;img src=x&gt; &lt;a href=file:///etc/passwd&gt;passwords"
                         "&lt;/a&gt;</div>")
        + QStringLiteral("<div class=\"Paragraph\">\n<ul>\n") + links + QStringLiteral("</ul>\n</div>\n")
        // Flash: two windows, the block size, the columns of its capabilities.
        + QStringLiteral("<div class=\"Header\">Flash &lt;A&amp;B&gt; (64 KB)</div>"
                         "<div class=\"Paragraph\">&lt;b&gt;code&lt;/b&gt;</div>"
                         "<div class=\"Paragraph\">Writable block size: 4096 bytes (0x1000)</div>"
                         "<div class=\"Paragraph\"><table><tr>"
                         "<th align=\"left\"><div class=\"TableHeader\">Address</div></th>"
                         "<th align=\"left\"><div class=\"TableHeader\">Cores</div></th>"
                         "<th align=\"left\"><div class=\"TableHeader\">Executable</div></th>"
                         "<th align=\"left\"><div class=\"TableHeader\">Readable</div></th></tr>"
                         "<tr><td align=\"left\"><div class=\"TableHeader\">flash_ns<br>0x00000000-0x0000FFFF</div></td>"
                         "<td align=\"left\"><div class=\"TableCell\">Cortex-M0+</div></td>"
                         "<td align=\"center\" valign=\"middle\"><div class=\"TableCell\">&#x2714;</div></td>"
                         "<td align=\"center\" valign=\"middle\"><div class=\"TableCell\">&#x2714;</div></td></tr>"
                         "<tr><td align=\"left\"><div class=\"TableHeader\">flash&lt;1&gt;<br>0x10000000-0x10000000</div></td>"
                         "<td align=\"left\"><div class=\"TableCell\">Cortex-M0+</div></td>"
                         "<td align=\"center\" valign=\"middle\"><div class=\"TableCell\">&#x2714;</div></td>"
                         "<td align=\"center\" valign=\"middle\"><div class=\"TableCell\">&#x2714;</div></td></tr>"
                         "</table></div>")
        // SRAM: no display name, no block size, no capability columns. The unseen memory: nothing.
        + QStringLiteral("<div class=\"Header\">sram (6 KB)</div>"
                         "<div class=\"Paragraph\">data</div>"
                         "<div class=\"Paragraph\"><table><tr>"
                         "<th align=\"left\"><div class=\"TableHeader\">Address</div></th>"
                         "<th align=\"left\"><div class=\"TableHeader\">Cores</div></th></tr>"
                         "<tr><td align=\"left\"><div class=\"TableHeader\">sram_w<br>0x20000000-0x200017FF</div></td>"
                         "<td align=\"left\"><div class=\"TableCell\">Cortex-M0+</div></td></tr>"
                         "</table></div>")
        + QStringLiteral("</body></html>");
    // Comparing std::string lets gtest print both texts on failure.
    EXPECT_EQ(html.toStdString(), expected.toStdString());

    ZelMemoryReadMeWidget page;
    page.buildPage(*model);
    // The shown text holds the device markup as literal characters, so escaping survived the
    // widget's own parsing.
    const QString shown = page.toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("Look: <img src=x> <a href=file:///etc/passwd>passwords</a>")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("Flash <A&B> (64 KB)"))) << shown.toStdString();
    // A real link would carry the path as an attribute value ending in a quote. Its absence shows
    // the escaped anchor never became a link.
    EXPECT_FALSE(page.toHtml().contains(QStringLiteral("file:///etc/passwd\""))) << page.toHtml().toStdString();
}

TEST(MemoryReadMePage, WithoutMemoryDataHoldsTheOverviewAndTheHelpLinksOnly)
{
    // Broken memory data still yields a page: the Overview header followed directly by the help
    // list, with no description paragraph and no memory sections.
    const auto fixture = memtest::MemoryEditorFixture::withBrokenMemories();
    const auto model = fixture->newModel();
    const QString html = ZelMemoryReadMeWidget::pageHtml(*model);
    EXPECT_TRUE(html.startsWith(ZelMemoryReadMeWidget::pageStart()
                                + QStringLiteral("<div class=\"Header\">Overview</div><div class=\"Paragraph\">\n<ul>\n")));
    EXPECT_TRUE(html.endsWith(QStringLiteral("</ul>\n</div>\n</body></html>"))) << html.toStdString();
    // One item per help entry and nothing else in list form.
    EXPECT_EQ(html.count(QStringLiteral("<li>")), 8);
}

TEST(MemoryReadMePage, OpensOnlyItsHelpLinksAndScrollsToAnchors)
{
    // The runtime folder must outlive every case, since the redirect file is checked after the
    // loop.
    PrivateRuntimeFolder runtime;
    // The recorder is given every scheme used below, so a link the page wrongly passed on would
    // show up in opened.
    kvtest::UrlRecorder recorder({QStringLiteral("file"), QStringLiteral("http"), QStringLiteral("https"),
                                  QStringLiteral("custom")});
    struct Case
    {
        const char *what;
        QUrl url;
        bool opens;
    };
    QUrl otherAnchor = helpLink(0);
    otherAnchor.setFragment(QStringLiteral("elsewhere"));
    // Only the exact help URL opens. The same page with another fragment, any other scheme, a
    // local file, or an in-page "#" anchor does not.
    const Case cases[] = {
        {"a help link", helpLink(3), true},
        {"an anchor of the page", QUrl(QStringLiteral("#top")), false},
        {"a web page", QUrl(QStringLiteral("http://example.com/#x")), false},
        {"a secure web page", QUrl(QStringLiteral("https://example.com/help")), false},
        {"a local file with an anchor", QUrl(QStringLiteral("file:///etc/passwd#x")), false},
        {"the help page at another anchor", otherAnchor, false},
        {"a custom scheme", QUrl(QStringLiteral("custom:run?x=1")), false},
    };
    // Each case gets a fresh page holding an anchor named top and an empty recorder, so no case
    // sees what an earlier one opened.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RecordingReadMe page;
        page.setHtml(QStringLiteral("<p><a name=\"top\">top</a></p>"));
        recorder.opened.clear();
        page.openLink(c.url);
        // No case may report an error; links the page refuses are dropped without a message.
        EXPECT_TRUE(page.messages.isEmpty()) << page.messages.join('\n').toStdString();
        if (c.opens) {
            ASSERT_EQ(recorder.opened.size(), 1);
            // The help page is not opened directly; the URL handed out is the redirect file in the
            // private folder.
            EXPECT_EQ(recorder.opened.first(), QUrl::fromLocalFile(runtime.redirect()));
        } else {
            EXPECT_TRUE(recorder.opened.isEmpty()) << recorder.opened.first().toString().toStdString();
        }
    }

    // The redirect page leads to the clicked help page; only its owner may read it.
    const QString link = QString::fromUtf8(helpLink(3).toEncoded());
    // Only case 3 opened, so the file holds that link's encoded URL, both in the refresh tag and
    // as the visible link.
    EXPECT_EQ(kvtest::readFile(runtime.redirect()),
              QStringLiteral("<html>\n<head>\n<meta http-equiv=\"refresh\" content=\"0;url=%1\">\n</head>\n<body>\n"
                             "Redirect to <a href=\"%1\">%1</a>\n</body>\n</html>\n")
                  .arg(link)
                  .toUtf8());
    // The file is 0600 and its folder 0700. The folder holds this one file and no hidden or
    // left-over temporary ones.
    EXPECT_EQ(modeOf(runtime.redirect()), 0600);
    EXPECT_EQ(modeOf(runtime.folder()), 0700);
    EXPECT_EQ(QDir(runtime.folder()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("open_doc.htm")});
}

TEST(MemoryReadMePage, AClickedLinkOfThePageReachesTheHandler)
{
    PrivateRuntimeFolder runtime;
    kvtest::UrlRecorder recorder;
    memtest::MemoryEditorFixture fixture(kReadMeMemories);
    const auto model = fixture.newModel();
    RecordingReadMe page;
    page.buildPage(*model);
    // Emitting anchorClicked does what a click on a link does; buildPage must have wired it to the
    // handler.
    emit page.anchorClicked(helpLink(7));
    ASSERT_EQ(recorder.opened.size(), 1);
    EXPECT_EQ(recorder.opened.first(), QUrl::fromLocalFile(runtime.redirect()));
    // The file carries the fragment of help entry 7, so the clicked link, not another one, was
    // written.
    EXPECT_TRUE(kvtest::readFile(runtime.redirect()).contains("#rjl1736901771367"));
}

TEST(MemoryReadMePage, APlantedLinkIsReplacedNotFollowed)
{
    PrivateRuntimeFolder runtime;
    kvtest::UrlRecorder recorder;
    // Both folders are made 0700 so the folder passes the private check and only the symbolic link
    // is under test.
    ASSERT_TRUE(QDir().mkpath(runtime.folder()));
    ::chmod(QFile::encodeName(runtime.runtime()).constData(), 0700);
    ::chmod(QFile::encodeName(runtime.folder()).constData(), 0700);
    const QString victim = runtime.scratch(QStringLiteral("victim.txt"));
    kvtest::writeFile(victim, "keep\n");
    // The redirect path is a link to a file outside the runtime folder, holding "keep".
    ASSERT_TRUE(QFile::link(victim, runtime.redirect()));

    RecordingReadMe page;
    page.openLink(helpLink(0));
    EXPECT_TRUE(page.messages.isEmpty()) << page.messages.join('\n').toStdString();
    EXPECT_EQ(recorder.opened.size(), 1);
    // The link's target keeps its content, and the link itself is gone, replaced by a regular file
    // with the new redirect.
    EXPECT_EQ(kvtest::readFile(victim), QByteArray("keep\n"));
    EXPECT_FALSE(QFileInfo(runtime.redirect()).isSymLink());
    EXPECT_TRUE(kvtest::readFile(runtime.redirect()).contains("#ggt1736901453013"));
}

TEST(MemoryReadMePage, AFolderThatIsNotPrivateIsRefusedAndNothingOpens)
{
    PrivateRuntimeFolder runtime;
    kvtest::UrlRecorder recorder;
    // elsewhere is a private folder outside the runtime tree; a symbolic link case points the page
    // folder at it.
    const QString elsewhere = runtime.scratch(QStringLiteral("elsewhere"));
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ::chmod(QFile::encodeName(elsewhere).constData(), 0700);
    ASSERT_TRUE(QDir().mkpath(runtime.runtime()));
    ::chmod(QFile::encodeName(runtime.runtime()).constData(), 0700);
    const QString refused = runtime.folder();
    // Every refused shape gives this one message, naming the page folder.
    const QString message = QStringLiteral("%1/%2: Failed to create temporary directory")
                                .arg(runtime.runtime(), PrivateRuntimeFolder::baseName());
    struct Case
    {
        const char *what;
        std::function<void()> plant;
    };
    // Each case puts something other than a private folder at the page folder's path: a link, a
    // folder open to all (0777), or a plain file.
    const Case cases[] = {
        {"a symbolic link", [&] { ASSERT_TRUE(QFile::link(elsewhere, refused)); }},
        {"a folder open to others",
         [&] {
             ASSERT_TRUE(QDir().mkpath(refused));
             ::chmod(QFile::encodeName(refused).constData(), 0777);
         }},
        {"a plain file", [&] { kvtest::writeFile(refused, "not a folder\n"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears what the previous case planted: remove takes a file or a link, removeRecursively
        // a real folder.
        QFile::remove(refused);
        QDir(refused).removeRecursively();
        c.plant();
        RecordingReadMe page;
        page.openLink(helpLink(1));
        // Exactly one message per refused attempt, and nothing is handed out for opening.
        EXPECT_EQ(page.messages, QStringList{message});
        EXPECT_TRUE(recorder.opened.isEmpty());
    }
    // Nothing was written through the link into the folder it pointed at.
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    QFile::remove(refused);
}

TEST(MemoryReadMePage, AFolderThatCannotBeWrittenShowsWhyAndOpensNothing)
{
    PrivateRuntimeFolder runtime;
    kvtest::UrlRecorder recorder;
    ASSERT_TRUE(QDir().mkpath(runtime.folder()));
    ::chmod(QFile::encodeName(runtime.runtime()).constData(), 0700);
    const QByteArray folder = QFile::encodeName(runtime.folder());
    ::chmod(folder.constData(), 0700);
    // An older redirect file is already there; a failed write must leave it as it is.
    kvtest::writeFile(runtime.redirect(), "old\n");

    // Root writes anywhere, except into an immutable folder.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    int flags = 0;
    // The comma expression sets the flag bit locally and then applies it. immutable is true only
    // when both ioctl calls succeed. Otherwise the test falls back to a read-only mode, which
    // stops users other than root.
    const bool immutable = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0
                           && (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (!immutable)
        ::chmod(folder.constData(), 0500);

    RecordingReadMe page;
    page.openLink(helpLink(2));

    // Write access is restored before any assertion, so an early return cannot leave a folder the
    // temporary directory cannot delete.
    if (immutable) {
        flags &= ~FS_IMMUTABLE_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    } else {
        ::chmod(folder.constData(), 0700);
    }
    ::close(fd);
    // chmod 0500 does not stop root, so without the immutable flag root's result would prove
    // nothing.
    if (!immutable && ::geteuid() == 0)
        GTEST_SKIP() << "no way to make the folder unwritable for root here";

    ASSERT_EQ(page.messages.size(), 1);
    // The message names the redirect file and then the reason after ": ".
    EXPECT_TRUE(page.messages.first().startsWith(runtime.redirect() + QStringLiteral(": ")))
        << page.messages.first().toStdString();
    EXPECT_TRUE(recorder.opened.isEmpty());
    EXPECT_EQ(kvtest::readFile(runtime.redirect()), QByteArray("old\n"));
}
