/*
 * Checks the application-identity helpers against the live Qt application. initApplication sets
 * the name, display name, version, icon, locale and font. aboutBoxText and showAboutBox build the
 * about text, findToolHelpLocation picks a help link from a tool database, and showProgressLine
 * rewrites the last line of a text edit. Every test that changes global application state holds a
 * SavedIdentity, whose destructor restores that state so later tests start from the same values.
 * Message boxes are captured by a BoxCatcher instead of being shown, and the help lookup runs
 * against a RecordingTool database whose documentation each case replaces.
 */
#include "shared/widgets/applicationidentity.h"

#include "query/api/documentationlink.h"
#include "tests/shared/recordingtool.h"
#include "tests/windows/kvboxcatcher.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QUrl>

#include <stdexcept>

using namespace tessaly::zel::shared_toolkit;
using tessaly::zel::zelqueryapi::DocumentationLink;

namespace {

/// Puts the application's identity back as it was when the test ends.
class SavedIdentity
{
public:
    // The values are captured in the member initializers, so the guard must be built before the
    // test changes anything.
    SavedIdentity()
        : m_name(QCoreApplication::applicationName()), m_display(QGuiApplication::applicationDisplayName()),
          m_version(QCoreApplication::applicationVersion()), m_icon(QGuiApplication::windowIcon()),
          m_font(QApplication::font())
    {
    }
    ~SavedIdentity()
    {
        QCoreApplication::setApplicationName(m_name);
        QGuiApplication::setApplicationDisplayName(m_display);
        QCoreApplication::setApplicationVersion(m_version);
        QGuiApplication::setWindowIcon(m_icon);
        QApplication::setFont(m_font);
        // m_locale has no initializer because a default-constructed QLocale already holds the
        // default locale in force when the guard was built, and that is the value put back here.
        QLocale::setDefault(m_locale);
    }

private:
    QString m_name;
    QString m_display;
    QString m_version;
    QIcon m_icon;
    QFont m_font;
    QLocale m_locale;
};

QString buildYear()
{
    // __DATE__ has the form "Mmm dd yyyy", so the last four characters are the build year, the
    // year aboutBoxText compares its first argument against.
    return QStringLiteral(__DATE__).right(4);
}

} // namespace

TEST(ApplicationIdentity, InitApplicationSetsNamesVersionAndIcon)
{
    const SavedIdentity saved;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    // The build number -1 marks that part absent, so the version stops at the patch and the
    // display name keeps only major and minor.
    initApplication(QStringLiteral("Demo"), 2, 5, 1, -1, QIcon(pixmap));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Demo"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Demo 2.5"));
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral("2.5.1"));
    EXPECT_FALSE(QGuiApplication::windowIcon().isNull());
    // initApplication also fixes the default locale to en_US and the application font to the menu
    // font.
    EXPECT_EQ(QLocale().name(), QStringLiteral("en_US"));
    EXPECT_EQ(QApplication::font(), QApplication::font("QMenu"));
}

TEST(ApplicationIdentity, DisplayNameShowsMajorAndMinorWhenPresent)
{
    const struct
    {
        int major, minor, patch, build;
        const char *display;
        const char *version;
    } cases[] = {
        {2, 5, 1, -1, "Demo 2.5", "2.5.1"},
        {2, 0, -1, -1, "Demo 2.0", "2.0"},
        {3, 1, 4, 15, "Demo 3.1", "3.1.4.15"},
        // An absent minor is left out of the name.
        {2, -1, -1, -1, "Demo 2", "2"},
    };
    // Each case gets its own guard, so one case's identity never leaks into the next.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.display);
        const SavedIdentity saved;
        initApplication(QStringLiteral("Demo"), c.major, c.minor, c.patch, c.build, QIcon());
        EXPECT_EQ(QGuiApplication::applicationDisplayName(), QString::fromUtf8(c.display));
        EXPECT_EQ(QCoreApplication::applicationVersion(), QString::fromUtf8(c.version));
    }
}

TEST(ApplicationIdentity, InvalidVersionThrowsBeforeChangingAnything)
{
    const SavedIdentity saved;
    // A known name is set first so the check after the catch shows the failed call left it
    // untouched.
    QCoreApplication::setApplicationName(QStringLiteral("Before"));
    try {
        // A patch without a minor is refused: minor -1 followed by patch 3 throws
        // std::runtime_error.
        initApplication(QStringLiteral("Demo"), 2, -1, 3, -1, QIcon());
        FAIL() << "no exception";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Invalid version");
    }
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Before"));
}

TEST(ApplicationIdentity, AboutBoxYearsAndLogLink)
{
    const SavedIdentity saved;
    QCoreApplication::setApplicationName(QStringLiteral("Demo"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.5.1"));
    const QString year = buildYear();

    const QString same = aboutBoxText(year, QString());
    EXPECT_TRUE(same.startsWith(QStringLiteral("<h2>Demo 2.5.1</h2>")));
    EXPECT_TRUE(same.contains(QStringLiteral("&copy; %1 ").arg(year)));
    EXPECT_FALSE(same.contains(QStringLiteral("-") + year));
    EXPECT_TRUE(same.contains(QStringLiteral("Visit:")));
    EXPECT_FALSE(same.contains(QStringLiteral("Log(s)")));

    // The space and the markup in this path exercise both escapings: the href is the fully encoded
    // file URL, then HTML-escaped, and the link text is the raw path HTML-escaped.
    const QString log = QStringLiteral("/tmp/demo logs/<b>run</b>.log");
    const QString range = aboutBoxText(QStringLiteral("2018"), log);
    EXPECT_TRUE(range.contains(QStringLiteral("2018-") + year));
    EXPECT_TRUE(range.contains(QStringLiteral("<p>Log(s): <a href=\"%1\">%2</a>")
                                   .arg(QUrl::fromLocalFile(log).toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                        log.toHtmlEscaped())))
        << range.toStdString();

    // BoxCatcher records the count, title and text of message boxes instead of showing them;
    // showAboutBox titles the box "About" plus the application name and uses aboutBoxText
    // unchanged.
    kvtest::BoxCatcher boxes;
    showAboutBox(nullptr, QStringLiteral("2018"), QString());
    EXPECT_EQ(boxes.count, 1);
    EXPECT_EQ(boxes.title, QStringLiteral("About Demo"));
    EXPECT_EQ(boxes.text, aboutBoxText(QStringLiteral("2018"), QString()));
}

TEST(ApplicationIdentity, HelpLocationIsTheFirstHelpLinkNamingTheTool)
{
    QTemporaryDir root;
    // tool.db serves one tool named stashel-cli, and each case swaps that tool's documentation
    // list through tool.tool.
    sharedtest::RecordingTool tool(root.path(), QStringLiteral("stashel-cli"), QStringLiteral("stashel-cli"));
    const DocumentationLink otherType(QStringLiteral("t"), QStringLiteral("/docs/stashel-cli/guide.pdf"),
                                      QStringLiteral("guide"));
    const DocumentationLink unnamed(QStringLiteral("t"), QStringLiteral("/docs/manual.html"), QStringLiteral("help"));
    const DocumentationLink wrongCase(QStringLiteral("t"), QStringLiteral("/docs/Stashel-CLI.html"),
                                      QStringLiteral("help"));
    const DocumentationLink first(QStringLiteral("t"), QStringLiteral("/docs/stashel-cli.html"), QStringLiteral("help"));
    const DocumentationLink second(QStringLiteral("t"), QStringLiteral("/docs/stashel-cli-2.html"),
                                   QStringLiteral("help"));
    struct Case
    {
        const char *name;
        QList<DocumentationLink> links;
        const char *tool;
        QString expected;
    };
    // A match needs the help type and a location naming the tool in the same letter case, so
    // otherType, unnamed and wrongCase are all passed over; of two matches the earlier one wins,
    // and a tool the database does not know gives an empty location.
    const Case cases[] = {
        {"no links", {}, "stashel-cli", QString()},
        {"other types and unnamed help", {otherType, unnamed, wrongCase}, "stashel-cli", QString()},
        {"first naming help link", {otherType, first, second}, "stashel-cli", first.location()},
        {"unknown tool", {first}, "other-tool", QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        tool.tool->setDocumentation(c.links);
        EXPECT_EQ(findToolHelpLocation(QString::fromUtf8(c.tool), tool.db), c.expected);
    }
    // A null database is accepted and yields an empty location.
    EXPECT_TRUE(findToolHelpLocation(QStringLiteral("stashel-cli"), nullptr).isEmpty());
}

TEST(ApplicationIdentity, ProgressLineReplacesItselfAtTheEnd)
{
    QTextEdit edit;
    // The trailing newline leaves an empty last line, which the progress line takes over.
    edit.setPlainText(QStringLiteral("Downloading\n"));
    // The line is one '#' per percent, a space, then the value, so 3 gives "### 3%"; each later
    // call replaces that line instead of adding another.
    showProgressLine(&edit, 3);
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("Downloading\n### 3%"));
    showProgressLine(&edit, 5);
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("Downloading\n##### 5%"));
    // Zero and negative values draw no marks but still show the number after the space.
    showProgressLine(&edit, 0);
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("Downloading\n 0%"));
    showProgressLine(&edit, -2);
    EXPECT_EQ(edit.toPlainText(), QStringLiteral("Downloading\n -2%"));
}
