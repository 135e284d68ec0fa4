#pragma once

class QWidget;

namespace velden::config_toolkit {
class ZelParamView;
}

namespace velden::config_toolkit::paramview {

class IZelOutsetParamWidget;

/// The editor of an image parameter shown in the tree: a message, an SVG drawing (with
/// substitutions) or a raster picture. The caller owns the result.
QWidget *createImageParamEditor(const ZelParamView &param, QWidget *parent);
/// The same choice for a picture shown outside the tree. The caller owns the result.
IZelOutsetParamWidget *createImageParamWidget(const ZelParamView &param, QWidget *parent);

} // namespace velden::config_toolkit::paramview
