#pragma once

#include <QLabel>
#include <QWidget>

class QAction;

namespace velden::config_toolkit {

/// The branch arrow of a fold header, drawn as the style's tree branch mark.
class ZelToggleFoldGlyph : public QLabel
{
public:
    explicit ZelToggleFoldGlyph(QWidget *parent = nullptr);
    ~ZelToggleFoldGlyph() override;

    bool isExpanded() const { return expanded; }
    /// Stores the flag and schedules a repaint.
    void setExpanded(bool value);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool expanded = true;
};

/// The title bar of a foldable panel: arrow, title, fixed height. Holds the fold state and
/// announces every change; hides nothing itself.
class ZelFoldUnfoldHeaderBar : public QWidget
{
    Q_OBJECT
public:
    ZelFoldUnfoldHeaderBar(const QString &title, int height, QWidget *parent = nullptr);
    ~ZelFoldUnfoldHeaderBar() override;

    int barHeight() const { return m_barHeight; }
    bool isFolded() const;
    /// Flips the fold state.
    void toggle();

    ZelToggleFoldGlyph *glyph() const { return m_glyph; }
    QLabel *titleLabel() const { return m_titleLabel; }

    bool eventFilter(QObject *watched, QEvent *event) override;
    QSize sizeHint() const override;

signals:
    void toggleFold(bool folded);

public slots:
    void onFoldRequested();
    void onExpandRequested();

private:
    int m_barHeight;
    ZelToggleFoldGlyph *m_glyph;
    QLabel *m_titleLabel;
    QAction *m_foldAction;
};

} // namespace velden::config_toolkit
