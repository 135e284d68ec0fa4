/*
 * Tests the notice type value: the default type, equality, carrying it in a QVariant, the HTML
 * image tag built from its icon, and the five shared types. The shared-type check must run in a
 * process that has only a QCoreApplication, so it is registered as a child role during static
 * initialization. The parent test relaunches the test binary with the role flag, takes the child's
 * exit code as the count of failures and prints its standard error when that count is not zero.
 */
#include "tests/common/testutils.h"
#include "toolkit/core/kvnoticetype.h"

#include <QCoreApplication>
#include <QProcess>
#include <QVariant>

#include <gtest/gtest.h>

#include <iostream>

using namespace velden::config_toolkit;

namespace {

// What iconHtml gives for a type with a null icon: the data-URL prefix with an empty base64
// payload.
const QString kEmptyIconHtml = QStringLiteral("<img src='data:image/png;base64, '>");

// Without a GUI application the shared types keep their codes and names but no icon.
int sharedTypesWithoutGui(int argc, char **argv)
{
    // Before any application object a type is made too, its picture left out.
    if (KvNoticeType(60, "Odd", "Odds", QIcon()).iconHtml() != kEmptyIconHtml) {
        std::cerr << "a type made before the application has a picture\n";
        return 1;
    }
    // Only a core application is made, so no GUI application exists while the shared types are
    // read below.
    QCoreApplication app(argc, argv);
    struct Case
    {
        // Held by reference, because each shared accessor returns one lasting object (the test
        // below checks that two calls give the same address).
        const KvNoticeType &type;
        int code;
        const char *name;
        const char *plural;
    };
    const Case cases[] = {{KvNoticeType::error(), 10, "Error", "Errors"},
                          {KvNoticeType::warning(), 20, "Warning", "Warnings"},
                          {KvNoticeType::task(), 30, "Task", "Tasks"},
                          {KvNoticeType::info(), 40, "Info", "Infos"},
                          {KvNoticeType::sideEffect(), 50, "Side Effect", "Side Effects"}};
    int failures = 0;
    for (const Case &c : cases) {
        if (c.type.code() != c.code || c.type.name() != QLatin1String(c.name)
            || c.type.pluralName() != QLatin1String(c.plural) || !c.type.icon().isNull()
            || c.type.iconHtml() != kEmptyIconHtml) {
            std::cerr << "unexpected type " << c.name << '\n';
            ++failures;
        }
    }
    // Zero means all five types matched; any other value is the number that did not.
    return failures;
}

// Registered during static initialization, so the role already exists when the child process
// starts with its flag; the parent test asserts this flag.
const bool registered = kvtest::registerChildRole("notice-types-without-gui", sharedTypesWithoutGui);

} // namespace

TEST(NoticeType, DefaultEqualityAndVariant)
{
    // A default type has code -1 and nothing else set; unlike a type made with a null icon, its
    // iconHtml is empty rather than the empty-image tag.
    const KvNoticeType none;
    EXPECT_EQ(none.code(), -1);
    EXPECT_TRUE(none.name().isEmpty());
    EXPECT_TRUE(none.pluralName().isEmpty());
    EXPECT_TRUE(none.icon().isNull());
    EXPECT_TRUE(none.iconHtml().isEmpty());

    // Equality ignores the plural name but not the name: a different plural still compares equal
    // to error(), a different name with the same code does not.
    EXPECT_EQ(KvNoticeType(10, "Error", "Other plural", QIcon()), KvNoticeType::error());
    EXPECT_NE(KvNoticeType(10, "Fault", "Errors", QIcon()), KvNoticeType::error());
    EXPECT_EQ(&KvNoticeType::error(), &KvNoticeType::error());

    // Carrying the type in a QVariant needs it registered with the meta-type system, here under
    // its fully qualified name.
    const QVariant carried = QVariant::fromValue(KvNoticeType::warning());
    EXPECT_STREQ(carried.metaType().name(), "velden::config_toolkit::KvNoticeType");
    EXPECT_EQ(carried.value<KvNoticeType>(), KvNoticeType::warning());
}

TEST(NoticeType, IconHtmlIsAnInlinePng)
{
    const QString html = KvNoticeType::error().iconHtml();
    ASSERT_TRUE(html.startsWith("<img src='data:image/png;base64, ")) << html.toStdString();
    ASSERT_TRUE(html.endsWith("'>"));
    // The prefix is 33 characters long and the closing "'>" is 2, so mid(33, size - 35) keeps just
    // the base64 payload.
    const QByteArray png = QByteArray::fromBase64(html.mid(33, html.size() - 35).toLatin1());
    // A payload that starts with the PNG signature shows that an image was actually encoded from
    // the icon.
    EXPECT_TRUE(png.startsWith("\x89PNG"));
}

TEST(NoticeType, SharedTypesWithoutAGuiApplication)
{
    ASSERT_TRUE(registered);
    QProcess child;
    // Starts this same binary as a child with the role flag, so the check runs in a fresh process
    // without a GUI application.
    child.start(kvtest::testBinaryPath(), {QStringLiteral("--kv-child-role=notice-types-without-gui")});
    // Waits up to 30 seconds, so a hung child fails the test instead of blocking it.
    ASSERT_TRUE(child.waitForFinished(30000));
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    // On failure the child's standard error, which names each type that did not match, is shown.
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
}
