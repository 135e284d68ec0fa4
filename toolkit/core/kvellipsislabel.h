#pragma once

#include <QLabel>
#include <QString>

namespace velden::config_toolkit {

/// A label that shortens its text with an ellipsis at the right end when it is too
/// narrow, and shows the whole text as its tool tip while it is shortened.
class KvEllipsisLabel : public QLabel
{
    Q_OBJECT
public:
    explicit KvEllipsisLabel(const QString &text, QWidget *parent = nullptr);
    ~KvEllipsisLabel() override;

    /// The label's own minimum, narrowed to the width of "...".
    QSize minimumSizeHint() const override;

    const QString &fullText() const { return m_fullText; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void updateElidedText();

    QString m_fullText;
};

} // namespace velden::config_toolkit
