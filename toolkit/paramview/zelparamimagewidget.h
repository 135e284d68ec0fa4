#pragma once

#include <QLabel>
#include <QPixmap>
#include <QString>

class QWidget;

namespace velden::config_toolkit::paramview {

/// A raster picture that keeps its aspect ratio and never grows beyond its natural size.
class ZelParamImageWidget : public QLabel
{
    Q_OBJECT
public:
    explicit ZelParamImageWidget(const QString &filePath);
    ~ZelParamImageWidget() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    /// 0 for a picture of zero size.
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override;

    /// The natural size of the picture; empty when the file could not be decoded.
    QSize imageSize() const { return m_pixmap.size(); }

private:
    QPixmap m_pixmap;
};

/// A message shown in place of a picture, always as plain text.
class ZelParamLabelWidget : public QLabel
{
    Q_OBJECT
public:
    explicit ZelParamLabelWidget(const QString &message);
    ~ZelParamLabelWidget() override;

    QString message() const { return m_message; }

private:
    QString m_message;
};

/// Sets the widget's minimum width to the width of its minimumSizeHint.
void setMinimumWidthToHint(QWidget *widget);

} // namespace velden::config_toolkit::paramview
