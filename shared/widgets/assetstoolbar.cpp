/*
 * A tool bar for asset trees with optional Show/Hide and Collapse/Expand actions that raise the
 * toolbar's own signals, plus helpers around the setup tool. featureNotice builds the rich notice
 * for a feature state and featureUnavailableTip the plain tip. showFeatureNotice puts that notice
 * into a label and hideFeatureNotice takes it out again. launchSetupTool starts the setup program
 * found in a tool database. It falls back to the setup web page whenever the program cannot be
 * found, given a runner or started.
 */
#include "shared/widgets/assetstoolbar.h"

#include "query/api/itooldb.h"
#include "query/api/program.h"
#include "query/api/programrunner.h"
#include "shared/widgets/sharedwidgetresources.h"
#include "shared/zelenv.h"
#include "toolkit/core/logcategories.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QPalette>

#include <exception>

namespace tessaly::zel::shared_toolkit {

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("shared_toolkit", text);
}

std::shared_ptr<const zelqueryapi::Program> findSetupProgram(const QString &programId,
                                                             const std::shared_ptr<zelqueryapi::IToolDb> &toolDb)
{
    // A given database is used alone; the global environment's database is tried only when none is
    // passed.
    if (toolDb)
        return toolDb->programById(programId);
    if (ZelEnv::isInstantiated()) {
        if (const std::shared_ptr<zelqueryapi::IToolDb> shared = ZelEnv::instance()->toolDb())
            return shared->programById(programId);
    }
    return nullptr;
}

} // namespace

AssetsToolbar::AssetsToolbar(QWidget *parent, QLayout *layout, int features)
    : QToolBar(parent), m_features(features == 0 ? ShowHideFeature | CollapseExpandFeature : features)
{
    // Runs before the icons below are loaded from resource paths.
    ensureSharedWidgetResources();
    setIconSize(QSize(16, 16));
    setFocusPolicy(Qt::StrongFocus);
    setStyleSheet(QStringLiteral("background-color: none; border-width: 0px;"));
    const auto addTableAction = [this, parent](const QString &text, const char *icon, const QString &tip,
                                               bool checkable, void (AssetsToolbar::*signal)()) {
        // Actions get the parent widget as their Qt parent, not the toolbar.
        auto *action = new QAction(text, parent);
        action->setIcon(QIcon(QString::fromLatin1(icon)));
        action->setStatusTip(tip);
        action->setCheckable(checkable);
        addAction(action);
        // triggered carries a bool that these signals do not take; Qt drops the extra argument.
        connect(action, &QAction::triggered, this, signal);
    };
    // Added first, which isFilterChecked relies on when it reads the first action.
    if (m_features & ShowHideFeature)
        addTableAction(tr("&Show/Hide"), ":/images/filter",
                       tr("Show/Hide - Toggle to show only the items with check boxes selected or show all items."),
                       true, &AssetsToolbar::filterBtnTriggered);
    if (m_features & CollapseExpandFeature) {
        addTableAction(tr("&Collapse All"), ":/images/collapseall", tr("Collapse all nodes in the tree."), false,
                       &AssetsToolbar::collapseTree);
        addTableAction(tr("&Expand All"), ":/images/expandall", tr("Expand all nodes in the tree."), false,
                       &AssetsToolbar::expandTree);
    }
    // With a null layout, placing the toolbar is left to the caller.
    if (layout)
        layout->addWidget(this);
}

AssetsToolbar::~AssetsToolbar() = default;

bool AssetsToolbar::isFilterChecked() const
{
    // Without the feature there is no filter action, and the first action would be Collapse All.
    if (!(m_features & ShowHideFeature) || actions().isEmpty())
        return false;
    return actions().first()->isChecked();
}

const QString &setupToolProgramId()
{
    static const QString id = QStringLiteral("orvanesetup");
    return id;
}

const QUrl &setupToolWebPage()
{
    static const QUrl page(QStringLiteral("https://tools.tessaly.example/tools/com.vrk.tb.tool.orvanesetup?"));
    return page;
}

QString featureNotice(const QString &kind, const int &state)
{
    switch (state) {
    case NotInstalled:
        // The kind fills both %1 and %2, escaped for rich text; %3 is the setup program's
        // identifier, placed in the link target.
        return tr("The selected %1 offers support for features that are not currently installed. To use this %2, "
                  "use <a href=\"%3\">Orvane Setup</a> to install additional software package(s), and then restart "
                  "this tool. ")
            .arg(kind.toHtmlEscaped(), kind.toHtmlEscaped(), setupToolProgramId());
    case NotEnabled:
        return tr("The selected %1 offers support for features that are not currently enabled. To use this %2, "
                  "enable the software package, and then restart this tool.")
            .arg(kind.toHtmlEscaped(), kind.toHtmlEscaped());
    default:
        // Any state other than the two above gives an empty notice.
        return QString();
    }
}

QString featureUnavailableTip(const QString &kind, const int &state)
{
    switch (state) {
    case NotInstalled:
        // Plain text for a tool tip, so the kind is not escaped here.
        return tr("This element is unavailable because the selected %1 offers support for features that are not "
                  "currently installed.")
            .arg(kind);
    case NotEnabled:
        return tr("This element is unavailable because the selected %1 are not currently enabled.").arg(kind);
    default:
        return QString();
    }
}

void showFeatureNotice(QWidget *paletteSource, QLabel *label, const QString &kind, const int &state)
{
    if (!paletteSource || !label)
        return;
    const QPalette palette = paletteSource->palette();
    // The palette source's tool tip colours make the notice look like a tool tip.
    label->setStyleSheet(
        QStringLiteral("QLabel {border: 1px solid black; background-color: %1; color: %2; padding: 2px;}")
            .arg(palette.color(QPalette::ToolTipBase).name(), palette.color(QPalette::ToolTipText).name()));
    // With external links off, clicking the link only emits the label's linkActivated signal.
    label->setOpenExternalLinks(false);
    label->setTextFormat(Qt::RichText);
    label->setText(featureNotice(kind, state));
    label->show();
}

void hideFeatureNotice(QLabel *label)
{
    if (!label)
        return;
    // The text and style sheet are cleared too, undoing showFeatureNotice.
    label->hide();
    label->setText(QString());
    label->setStyleSheet(QString());
}

void launchSetupTool(const QString &programId, std::shared_ptr<zelqueryapi::IToolDb> toolDb)
{
    try {
        const std::shared_ptr<const zelqueryapi::Program> program = findSetupProgram(programId, toolDb);
        if (!program) {
            // With no program in either database, the web page is opened instead.
            QDesktopServices::openUrl(setupToolWebPage());
            return;
        }
        const std::shared_ptr<zelqueryapi::ProgramRunner> runner = program->createRunner({});
        if (!runner) {
            QDesktopServices::openUrl(setupToolWebPage());
            return;
        }
        runner->run(false);
        // Only failures reported by the runner are shown; a successful start shows nothing.
        if (!runner->errorText().isEmpty()) {
            // The error names the command and folder: shown as text.
            QMessageBox box(QMessageBox::Critical, tr("Orvane Setup launching error"), runner->errorText(),
                            QMessageBox::Ok);
            // Plain text, so characters in the error are not read as markup.
            box.setTextFormat(Qt::PlainText);
            box.exec();
        }
    } catch (const std::exception &e) {
        // A program that no database owns any more (bad_weak_ptr) cannot be started: the web
        // page stands in, as for a missing program.
        qCWarning(lcLocal, "Starting the setup tool failed: %s", e.what());
        QDesktopServices::openUrl(setupToolWebPage());
    }
}

} // namespace tessaly::zel::shared_toolkit
