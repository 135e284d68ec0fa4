/*
 * Reads a parameterized SVG file, hands its default entity values to the entity resolver, and
 * draws its content by feeding it to the renderer through a stream reader that resolves entity
 * references with those values and the substitutions. loadSvgFile reads the file and then calls
 * renderContent, which can run again on the stored content. A read failure leaves the previous
 * content in place, and an over-long expansion loads empty data so the widget shows nothing.
 */
#include "toolkit/paramview/zelsvgwidget.h"

#include "toolkit/core/kvdiagrambackground.h"
#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/core/logcategories.h"
#include "toolkit/paramview/zelparamimagewidget.h"

#include <QSvgRenderer>

namespace velden::config_toolkit {

ZelSvgWidget::ZelSvgWidget(const QString &filePath, const std::map<QString, QString> &substitutions,
                           QWidget *parent)
    : QSvgWidget(parent), m_filePath(filePath), m_resolver(substitutions)
{
    setDiagramBackground(this);
    loadSvgFile();
}

// Loads nothing, so the renderer stays empty and the default size is 0 x 0.
ZelSvgWidget::ZelSvgWidget(QWidget *parent) : QSvgWidget(parent), m_resolver({}) {}

ZelSvgWidget::~ZelSvgWidget() = default;

void ZelSvgWidget::loadSvgFile()
{
    const KvResultOrError<ZelParameterizedSvg> svg = readParameterizedSvg(m_filePath);
    // On a read failure the stored content and the resolver's defaults stay unchanged and nothing
    // is rendered again.
    if (!svg) {
        qCWarning(lcLocal) << "Failed to read default entity values from" << m_filePath << " - "
                           << svg.error().message();
        return;
    }
    m_resolver.setDefaultValues(svg.value().defaultValues);
    m_content = svg.value().content;
    renderContent();
}

void ZelSvgWidget::renderContent()
{
    // The reader is reset so that each render parses only the current content, not data appended
    // by an earlier call.
    m_reader.clear();
    m_reader.setEntityResolver(&m_resolver);
    m_reader.addData(m_content.toUtf8());
    renderer()->load(&m_reader);
    if (m_reader.hasError())
        qCWarning(lcLocal) << "Failed to render" << m_filePath << " - " << m_reader.errorString();
    if (m_resolver.expansionLimitReached()) {
        qCWarning(lcLocal) << "Failed to render" << m_filePath << " - "
                           << QStringLiteral("the replaced entities exceed %1 characters")
                                  .arg(kMaxSvgEntityExpansion);
        // Loading empty data blanks the widget instead of showing a drawing built from a cut-off
        // expansion.
        renderer()->load(QByteArray());
    }
    renderer()->setAspectRatioMode(Qt::KeepAspectRatio);
}

QSize ZelSvgWidget::sizeHint() const
{
    // With nothing valid loaded, scaledHeightForWidth receives a default size of 0 x 0.
    return QSize(width(), scaledHeightForWidth(width(), svgDefaultSize(this)));
}

QSize svgDefaultSize(const QSvgWidget *widget)
{
    const QSvgRenderer *renderer = widget->renderer();
    // A missing renderer, an invalid one and an empty default size all give the same 0 x 0 result.
    if (!renderer || !renderer->isValid() || renderer->defaultSize().isEmpty())
        return QSize(0, 0);
    return renderer->defaultSize();
}

} // namespace velden::config_toolkit
