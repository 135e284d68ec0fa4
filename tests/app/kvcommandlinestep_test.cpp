// The window's command-line step without a design: the placeholder with its "Open" link and
// the hint for a program started outside a project, with its box.

#include "app/kvcommandlinedeclaration.h"
#include "app/kvconfiguratormainwindow.h"
#include "tests/design/kvdesignfiletestsupport.h"
#include "tests/environment/environmenttestsupport.h"
#include "toolkit/windows/kvcommandlineoptions.h"

#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

using namespace kvtest;
using namespace velden::config_toolkit;
using velden::base_configurator::KvConfiguratorMainWindow;

namespace {

const QString kOpenText = QStringLiteral("<a href='#open'>Open</a> an existing *.velden file to edit it.");
const QString kHint = QStringLiteral(
    "To set the project context in stand-alone operation, start the %1 from the IDE with your loaded project. "
    "Refer to the %2 for more details.");

/// The window with its internal links recorded instead of followed.
class LinkRecordingWindow : public KvConfiguratorMainWindow
{
public:
    using KvConfiguratorMainWindow::KvConfiguratorMainWindow;
    using KvConfiguratorMainWindow::handleInteralLinkActivated;
    QStringList links;

protected:
    void linkActivated(QString link) override { links.append(link); }
};

/// Records the box and follows its link the way a click would, while the box is up.
class ClickingPrompts : public RecordingPrompts
{
public:
    void showInformation(const QString &text, const QString &info, const QString &details) override
    {
        RecordingPrompts::showInformation(text, info, details);
        QDesktopServices::openUrl(QUrl(QStringLiteral("internal:#help")));
    }
};

/// Library information that fails or not.
class LibraryEnvironment : public FakeEnvironment
{
public:
    KvResultOrError<QStringList> loadLibraryInfo(const QString &) const override
    {
        if (fails)
            return makeErrorInfo(QStringLiteral("No 'device support library' information found."));
        return QStringList();
    }
    bool fails = false;
};

TEST(CommandLineStep, PlaceholderAndStandAloneHint)
{
    struct Case
    {
        const char *name;
        bool queryEnv;
        bool libraryFails;
        bool hint;
    };
    const Case cases[] = {
        {"outside a project without libraries", false, true, true},
        {"outside a project with libraries", false, false, false},
        {"inside a project", true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<envtest::EnvFixture> holder;
        if (c.queryEnv)
            holder.emplace(true);
        LibraryEnvironment environment;
        environment.fails = c.libraryFails;
        ScopedEnvironment scoped(&environment);
        auto *prompts = new ClickingPrompts;
        KvDesignFileManager manager(std::nullopt, prompts, new QUndoStack, nullptr, false);
        LinkRecordingWindow window(&manager);
        const auto options = makePinwrightOptions(QDir::current());
        ASSERT_TRUE(options->parse({QStringLiteral("pinwright")}));

        window.handleCommandLine(*options);

        const QString hint = kHint.arg(QCoreApplication::applicationName(), QStringLiteral("%1"));
        if (c.hint) {
            EXPECT_EQ(window.centralPanel()->labelText(), hint.arg(QStringLiteral("<a href='#help'>user guide</a>")));
            ASSERT_EQ(prompts->shown.size(), 1u);
            EXPECT_EQ(prompts->shown.front().kind, QStringLiteral("information"));
            EXPECT_EQ(prompts->shown.front().text, hint.arg(QStringLiteral("<a href='internal:#help'>user guide</a>")));
            // The box's link reached the window while the box was up.
            EXPECT_EQ(window.links, QStringList{"#help"});
        } else {
            EXPECT_EQ(window.centralPanel()->labelText(), kOpenText);
            EXPECT_TRUE(prompts->shown.empty());
            EXPECT_TRUE(window.links.isEmpty());
        }
        EXPECT_EQ(window.centralPanel()->message(), c.hint ? window.centralPanel()->labelText() : kOpenText);

        // The placeholder's links go to the window's link handler.
        window.links.clear();
        emit window.centralPanel()->label()->linkActivated(QStringLiteral("#open"));
        EXPECT_EQ(window.links, QStringList{"#open"});
        window.handleInteralLinkActivated(QUrl(QStringLiteral("internal:#help")));
        EXPECT_EQ(window.links, (QStringList{"#open", "#help"}));
    }
}

} // namespace
