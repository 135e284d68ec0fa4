/*
 * Declares what the framed panel needs from its content: a width it can impose and whether zoom
 * applies. Three content widgets (an image, a label and an SVG) each combine those with their
 * display base. ZelWidthControlledWidget keeps the granted width as an optional, so a content that
 * has none yet falls back to its own size.
 */
#pragma once

#include "toolkit/paramview/izelverticalcontainermemberwidget.h"
#include "toolkit/paramview/zelparamimagewidget.h"
#include "toolkit/paramview/zelsvgwidget.h"

#include <map>
#include <optional>

namespace velden::config_toolkit {

/// Holds the width imposed by the enclosing frame.
class ZelWidthControlledWidget
{
public:
    /// Stores the width; false when the same width was already stored.
    bool assignControlledWidth(int width);
    // Empty until the first assignment.
    const std::optional<int> &controlledWidth() const { return m_controlledWidth; }

private:
    std::optional<int> m_controlledWidth;
};

// Lets the frame decide whether to build its zoom tool bar and whether to react to Control+wheel.
class IZelZoomOptional
{
public:
    virtual bool supportsZoom() const = 0;
};

} // namespace velden::config_toolkit

namespace velden::config_toolkit::paramview {

/// A picture shown outside the parameter tree, inside a framed panel.
class IZelOutsetParamWidget : public IZelWidthControlledWidget, public IZelZoomOptional
{
public:
    ~IZelOutsetParamWidget() override = default;
};

class ZelOutsetParamImageWidget : public IZelOutsetParamWidget,
                                  public ZelParamImageWidget,
                                  public ZelWidthControlledWidget
{
public:
    explicit ZelOutsetParamImageWidget(const QString &filePath);
    ~ZelOutsetParamImageWidget() override;

    void setControlledWidth(int width) override;
    QSize sizeForWidth(int width) const override;
    QSize sizeHint() const override;
    bool supportsZoom() const override { return true; }
};

class ZelOutsetParamLabelWidget : public IZelOutsetParamWidget,
                                  public ZelParamLabelWidget,
                                  public ZelWidthControlledWidget
{
public:
    explicit ZelOutsetParamLabelWidget(const QString &message);
    ~ZelOutsetParamLabelWidget() override;

    void setControlledWidth(int width) override;
    QSize sizeForWidth(int width) const override;
    QSize sizeHint() const override;
    // Text is not zoomed, so the frame builds no zoom tool bar for it.
    bool supportsZoom() const override { return false; }
};

class ZelOutsetParamSvgWidget : public IZelOutsetParamWidget, public ZelSvgWidget, public ZelWidthControlledWidget
{
public:
    ZelOutsetParamSvgWidget(const QString &filePath, const std::map<QString, QString> &substitutions,
                            QWidget *parent);
    ~ZelOutsetParamSvgWidget() override;

    void setControlledWidth(int width) override;
    QSize sizeForWidth(int width) const override;
    QSize sizeHint() const override;
    bool supportsZoom() const override { return true; }
};

} // namespace velden::config_toolkit::paramview
