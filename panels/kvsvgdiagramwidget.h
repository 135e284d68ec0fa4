#pragma once

#include "panels/kvdiagramwidget.h"
#include "panels/kvsvgdiagram.h"

#include <QPointer>

namespace velden::base_configurator {

/// The diagram widget of SVG diagrams; the back end supplies none, so it draws an empty
/// scene unless given documents some other way.
class KvSvgDiagramWidget : public KvDiagramWidget
{
public:
    explicit KvSvgDiagramWidget(QWidget *parent = nullptr);
    ~KvSvgDiagramWidget() override;

    bool selectLocation(const QString &locationId) override;
    QString loadDiagram(const QString &resourceId, const QString &diagramType,
                        config_toolkit::IZelDesignFileManager *manager, const QString &deviceId) override;
    QString applyPendingUpdate(KvLocationInfoModel *model, const QString &resourceId) override;
    QStringList itemTexts(QGraphicsItem *item) override;
    QStringList itemLocations(QGraphicsItem *item) override;

    void setUnconnectedItemsVisible(bool visible);
    bool unconnectedItemsVisible() const { return m_unconnectedItemsVisible; }
    /// Stores the flag of the SVG request and fetches again; the diagram's message.
    QString setSvgRequestFlag(bool flag);
    bool svgRequestFlag() const { return m_svgRequestFlag; }

    const KvSvgDiagram &currentDiagram() const { return svgDiagram; }

private:
    std::vector<std::string> fetch(config_toolkit::IZelDesignFileManager *from) const;

    KvSvgDiagram svgDiagram;
    QPointer<config_toolkit::IZelDesignFileManager> manager;
    QString deviceId;
    QString diagramType;
    bool m_unconnectedItemsVisible = true;
    bool m_svgRequestFlag = true;
};

} // namespace velden::base_configurator
