#pragma once

#include "toolkit/paramview/zelparameterizedsvg.h"

#include <QString>
#include <QSvgWidget>
#include <QXmlStreamReader>

#include <map>

namespace velden::config_toolkit {

/// A parameterized SVG file drawn with its entity references replaced; loaded once. A file
/// that cannot be read, or whose replacements exceed the caps, leaves the widget empty.
class ZelSvgWidget : public QSvgWidget
{
public:
    ZelSvgWidget(const QString &filePath, const std::map<QString, QString> &substitutions, QWidget *parent);
    explicit ZelSvgWidget(QWidget *parent = nullptr);
    ~ZelSvgWidget() override;

    void loadSvgFile();
    void renderContent();

    /// The current width and the height that keeps the drawing's aspect ratio.
    QSize sizeHint() const override;

    const ZelSvgEntityResolver &entityResolver() const { return m_resolver; }

private:
    QString m_filePath;
    ZelSvgEntityResolver m_resolver;
    QXmlStreamReader m_reader;
    QString m_content;
};

/// The renderer's default size; 0 x 0 when nothing valid was loaded.
QSize svgDefaultSize(const QSvgWidget *widget);

} // namespace velden::config_toolkit
