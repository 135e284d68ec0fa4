#pragma once

#include <QString>
#include <QToolBar>
#include <QUrl>

#include <memory>

class QLabel;
class QLayout;

namespace tessaly::zel::zelqueryapi {
class IToolDb;
}

namespace tessaly::zel::shared_toolkit {

/// Bits of AssetsToolbar's features.
enum AssetsToolbarFeatures : int {
    ShowHideFeature = 1,
    CollapseExpandFeature = 2,
};

/// Why the features of a selected element are unavailable.
enum FeatureState : int {
    NotInstalled = 1,
    NotEnabled = 2,
};

/// The toolbar above the trees of boards, libraries and SDKs: Show/Hide (only checked items),
/// Collapse All and Expand All, each announced by a signal.
class AssetsToolbar : public QToolBar
{
    Q_OBJECT
public:
    /// Features 0 means all; the toolbar adds itself to the layout.
    AssetsToolbar(QWidget *parent, QLayout *layout, int features);
    ~AssetsToolbar() override;

    int features() const { return m_features; }
    /// Whether Show/Hide is checked; false without it.
    bool isFilterChecked() const;

signals:
    void filterBtnTriggered();
    void collapseTree();
    void expandTree();

private:
    int m_features;
};

/// The setup tool's program id and web page.
const QString &setupToolProgramId();
const QUrl &setupToolWebPage();

/// The notice that the selected element (kind: its translated name) offers features that are
/// not installed (with a link to the setup tool) or not enabled; empty for any other state.
QString featureNotice(const QString &kind, const int &state);
/// The tool tip of an element that is unavailable for that reason; empty otherwise.
QString featureUnavailableTip(const QString &kind, const int &state);
/// Shows the notice in the label, styled as a tool tip from the palette source's colours.
void showFeatureNotice(QWidget *paletteSource, QLabel *label, const QString &kind, const int &state);
void hideFeatureNotice(QLabel *label);

/// Starts the setup tool's program detached, or opens its web page when it is not installed;
/// a failed start is shown in a box. Never throws.
void launchSetupTool(const QString &programId, std::shared_ptr<zelqueryapi::IToolDb> toolDb);

} // namespace tessaly::zel::shared_toolkit
