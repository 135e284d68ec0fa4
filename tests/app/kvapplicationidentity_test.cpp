/*
 * Checks that setApplicationIdentity writes the application's name, display name, version,
 * organization, window icon, font, default locale and year properties, and that readToolVersion
 * takes only the build part from a folder's props.json. The fixture copies every application-wide
 * value the identity touches in SetUp and writes it back in TearDown, so tests in one process do
 * not see each other's identity.
 */
#include "app/kvapplicationidentity.h"

#include "tests/common/testutils.h"

#include <QApplication>
#include <QDate>
#include <QFont>
#include <QLocale>
#include <QPixmap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace velden::config_toolkit;

namespace {

/// Puts the application-wide values the identity sets back after the test.
class IdentityTest : public ::testing::Test
{
protected:
    // Runs before each test, so the saved values are what the process held before
    // setApplicationIdentity; QLocale() copies the current default locale.
    void SetUp() override
    {
        m_name = QCoreApplication::applicationName();
        m_display = QGuiApplication::applicationDisplayName();
        m_version = QCoreApplication::applicationVersion();
        m_organization = QCoreApplication::organizationName();
        m_domain = QCoreApplication::organizationDomain();
        m_font = QApplication::font();
        m_icon = QGuiApplication::windowIcon();
        m_locale = QLocale();
    }
    void TearDown() override
    {
        QCoreApplication::setApplicationName(m_name);
        QGuiApplication::setApplicationDisplayName(m_display);
        QCoreApplication::setApplicationVersion(m_version);
        QCoreApplication::setOrganizationName(m_organization);
        QCoreApplication::setOrganizationDomain(m_domain);
        QApplication::setFont(m_font);
        QGuiApplication::setWindowIcon(m_icon);
        QLocale::setDefault(m_locale);
        // The three dynamic properties are not saved, so they are cleared to an invalid QVariant,
        // and a later test reads them as unset.
        for (const char *property : {"unsafeApplicationName", "startingYear", "reviseYear"})
            qApp->setProperty(property, QVariant());
    }

    QString m_name, m_display, m_version, m_organization, m_domain;
    QFont m_font;
    QIcon m_icon;
    QLocale m_locale;
};

TEST_F(IdentityTest, NamesVersionOrganizationAndYears)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    // The title mixes an accented letter, a control character and a trademark sign with plain
    // letters; the application name below keeps only "Pinwright X", while the raw title goes to
    // unsafeApplicationName and the display name.
    const QString title = QStringLiteral("Pin\u00e9wright\u007f \u2122X");
    setApplicationIdentity(title, KvVersion(5, 50, 0, 7), QIcon(pixmap), QStringLiteral("2018"),
                           QStringLiteral("2026"));

    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Pinwright X"));
    EXPECT_EQ(qApp->property("unsafeApplicationName").toString(), title);
    // The display name carries only the first two version parts: KvVersion(5, 50, 0, 7) adds "
    // 5.50", while applicationVersion keeps all four.
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), title + QStringLiteral(" 5.50"));
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral("5.50.0.7"));
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("Tessaly_Technologies_AG"));
    EXPECT_FALSE(QCoreApplication::organizationDomain().isEmpty());
    EXPECT_FALSE(QGuiApplication::windowIcon().isNull());
    EXPECT_EQ(QApplication::font(), QApplication::font("QMenu"));
    EXPECT_EQ(QLocale().language(), QLocale::English);
    EXPECT_EQ(QLocale().territory(), QLocale::UnitedStates);
    EXPECT_EQ(qApp->property("startingYear").toString(), QStringLiteral("2018"));
    EXPECT_EQ(qApp->property("reviseYear").toString(), QStringLiteral("2026"));
}

TEST_F(IdentityTest, NullIconLeavesTheWindowIconAndThreePartVersion)
{
    QPixmap pixmap(8, 8);
    pixmap.fill(Qt::blue);
    QGuiApplication::setWindowIcon(QIcon(pixmap));
    // A null QIcon must leave the icon set just before it; a build part of -1 drops the fourth
    // part, giving "5.50.0", and the display name still uses 5.50.
    setApplicationIdentity(QStringLiteral("Pinwright"), KvVersion(5, 50, 0, -1), QIcon(), startingYear(),
                           reviseYear());
    EXPECT_FALSE(QGuiApplication::windowIcon().isNull());
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral("5.50.0"));
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QStringLiteral("Pinwright 5.50"));
}

TEST(ApplicationYears, StartingYearFixedAndReviseYearOfTheBuild)
{
    EXPECT_EQ(startingYear(), QStringLiteral("2018"));
    bool ok = false;
    const int year = reviseYear().toInt(&ok);
    EXPECT_TRUE(ok) << reviseYear().toStdString();
    EXPECT_GE(year, 2018);
    EXPECT_LE(year, QDate::currentDate().year());
}

// Only the build part of the props.json version counts; 5.50.0 is the program's own.
TEST(ToolVersion, BuildPartFromPropsJson)
{
    struct Case
    {
        const char *props; // null: no props.json
        int build;
        bool throws;
    };
    const Case cases[] = {
        {nullptr, -1, false},
        {R"({"core":{"id":"pinwright"}})", -1, false},
        {R"({"core":{"version":"1.2.3.42"}})", 42, false},
        {R"({"core":{"version":"9.9"}})", -1, false},
        {R"({"core":{"version":""}})", 0, true},
        {R"({"core":{"version":"1.x"}})", 0, true},
        {R"({"core":{"version":"1.2.3.4.5"}})", 0, true},
    };
    for (const Case &c : cases) {
        // A fresh folder per case keeps one case's props.json out of the next.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        if (c.props)
            kvtest::writeFile(dir.filePath(QStringLiteral("props.json")), c.props);
        const char *label = c.props ? c.props : "(none)";
        if (c.throws) {
            EXPECT_THROW(readToolVersion(dir.path()), std::runtime_error) << label;
            continue;
        }
        const KvVersion version = readToolVersion(dir.path());
        EXPECT_EQ(version, KvVersion(5, 50, 0, c.build)) << label;
    }
}

} // namespace
