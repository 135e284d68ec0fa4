/*
 * Tests how RPC image info is turned into a ZelParamImageView, how the factories choose a message,
 * SVG or raster widget for an image parameter, and how those widgets size themselves. The
 * ParamImageFactory fixture writes a 200x100 PNG, the fill SVG and a file that is not a picture
 * into a temporary directory before each test. Each factory case builds an editor and an outset
 * widget from the same parameter and expects both to be of the same kind. The sizing tests follow
 * the 2:1 ratio of the PNG through heightForWidth, size hints and controlled widths.
 */
#include "toolkit/paramview/zeloutsetparamwidget.h"
#include "toolkit/paramview/zelparamimagefactory.h"
#include "toolkit/paramview/zelparamimagewidget.h"
#include "toolkit/paramview/zelsvgwidget.h"

#include "rpc/gen/configurator_types.h"
#include "tests/paramview/imagetestsupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace velden::config_toolkit;
using namespace velden::config_toolkit::paramview;
using paramviewtest::imageParam;

namespace rpc = velden::config_hw::rpcapi;

TEST(ZelParamImageView, ConvertsPositionsAndWarnsOutsideTheRange)
{
    // Values 1 to 3 map to the three positions. 0 and 4 lie outside that range, fall back to
    // InlineIndented and log exactly one warning, while the link text and substitutions pass
    // through in every case.
    const struct { int rpcPosition; ZelParamImageView::Position position; bool warned; } cases[] = {
        {0, ZelParamImageView::InlineIndented, true},  {1, ZelParamImageView::InlineIndented, false},
        {2, ZelParamImageView::InlineFullWidth, false}, {3, ZelParamImageView::Outset, false},
        {4, ZelParamImageView::InlineIndented, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rpcPosition);
        rpc::ParamImageInfo info;
        // The cast lets values outside the enum's range reach the conversion.
        info.position = static_cast<rpc::ImagePosition::type>(c.rpcPosition);
        info.outsetLinkText = "Pinout";
        info.substitutions = {{"fill", "blue"}};
        paramviewtest::CategoryLogCapture log("LOCAL");
        const ZelParamImageView view = paramImageViewFromRpc(info);
        EXPECT_EQ(view.position(), c.position);
        EXPECT_EQ(view.outsetLinkText(), QStringLiteral("Pinout"));
        EXPECT_EQ(view.substitutions().at(QStringLiteral("fill")), QStringLiteral("blue"));
        const QStringList expected = c.warned
            ? QStringList{QStringLiteral("Unexpected parameter image position value %1").arg(c.rpcPosition)}
            : QStringList{};
        EXPECT_EQ(log.lines(), expected);
    }
}

class ParamImageFactory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        png = dir.filePath(QStringLiteral("picture.png"));
        paramviewtest::writePng(png, 200, 100);
        svg = dir.filePath(QStringLiteral("picture.svg"));
        paramviewtest::writeBytes(svg, paramviewtest::fillSvg());
        broken = dir.filePath(QStringLiteral("broken.png"));
        paramviewtest::writeBytes(broken, QByteArrayLiteral("not a picture at all"));
    }

    QTemporaryDir dir;
    QString png;
    QString svg;
    QString broken;
};

TEST_F(ParamImageFactory, ChoosesTheWidgetByPathAndSubstitutions)
{
    enum Kind { Message, Svg, Raster };
    const std::map<std::string, std::string> fill{{"fill", "blue"}};
    const QString missing = dir.filePath(QStringLiteral("missing.png"));
    const struct {
        const char *name;
        QString path;
        std::optional<std::map<std::string, std::string>> substitutions;
        Kind kind;
        QString message;
    } cases[] = {
        {"empty path", QString(), fill, Message, QStringLiteral("No image file specified in parameter default field")},
        {"missing file", missing, std::nullopt, Message, QStringLiteral("Image not found: ") + missing},
        {"png with substitutions", png, fill, Svg, {}},
        {"svg without substitutions", svg, std::map<std::string, std::string>{}, Raster, {}},
        {"svg without image part", svg, std::nullopt, Raster, {}},
        {"undecodable file", broken, std::nullopt, Raster, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ZelParamView param = imageParam(c.path, c.substitutions);
        // Declared before the editors, so the unique_ptrs delete them first. Qt removes a deleted
        // child from its parent, so the parent does not delete them a second time.
        QWidget parent;

        std::unique_ptr<QWidget> editor(createImageParamEditor(param, &parent));
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->objectName(), QStringLiteral("TEST_IMAGE_EDITOR"));
        std::unique_ptr<IZelOutsetParamWidget> outset(createImageParamWidget(param, &parent));
        auto *outsetWidget = dynamic_cast<QWidget *>(outset.get());
        ASSERT_TRUE(outsetWidget);
        EXPECT_EQ(outsetWidget->objectName(), QStringLiteral("TEST_IMAGE_EDITOR"));

        switch (c.kind) {
        case Message: {
            auto *label = dynamic_cast<ZelParamLabelWidget *>(editor.get());
            ASSERT_TRUE(label);
            EXPECT_EQ(label->text(), c.message);
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
            auto *outsetLabel = dynamic_cast<ZelOutsetParamLabelWidget *>(outset.get());
            ASSERT_TRUE(outsetLabel);
            EXPECT_EQ(outsetLabel->message(), c.message);
            EXPECT_FALSE(outset->supportsZoom());
            break;
        }
        case Svg:
            EXPECT_TRUE(dynamic_cast<ZelSvgWidget *>(editor.get()));
            // The SVG editor is expected to be a child of the given parent, while the raster
            // editor is expected to have no parent.
            EXPECT_EQ(editor->parentWidget(), &parent);
            EXPECT_TRUE(dynamic_cast<ZelOutsetParamSvgWidget *>(outset.get()));
            EXPECT_TRUE(outset->supportsZoom());
            break;
        case Raster:
            EXPECT_TRUE(dynamic_cast<ZelParamImageWidget *>(editor.get()));
            EXPECT_EQ(editor->parentWidget(), nullptr);
            EXPECT_TRUE(dynamic_cast<ZelOutsetParamImageWidget *>(outset.get()));
            EXPECT_TRUE(outset->supportsZoom());
            // A raster editor keeps a minimum width of 16.
            EXPECT_EQ(editor->minimumWidth(), 16);
            break;
        }
        // Whatever was chosen, no size is undefined.
        EXPECT_GE(outset->sizeForWidth(50).height(), 0);
    }
}

TEST_F(ParamImageFactory, MessagesFromTheBackEndStayPlainText)
{
    // A file name that contains markup. The label must show the tags as written rather than render
    // them.
    const QString path = dir.filePath(QStringLiteral("<b>bold</b>.png"));
    std::unique_ptr<QWidget> editor(createImageParamEditor(imageParam(path), nullptr));
    auto *label = dynamic_cast<QLabel *>(editor.get());
    ASSERT_TRUE(label);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), QStringLiteral("Image not found: ") + path);
}

TEST_F(ParamImageFactory, RasterPictureKeepsItsAspectRatio)
{
    std::unique_ptr<QWidget> editor(createImageParamEditor(imageParam(png), nullptr));
    auto *image = dynamic_cast<ZelParamImageWidget *>(editor.get());
    ASSERT_TRUE(image);
    EXPECT_EQ(image->imageSize(), QSize(200, 100));
    EXPECT_TRUE(image->hasHeightForWidth());
    // The 200x100 picture gives 50 / 2 = 25. The minimum of 16x8 and the maximum of 200x100 both
    // keep the same ratio.
    EXPECT_EQ(image->heightForWidth(50), 25);
    EXPECT_EQ(image->minimumSizeHint(), QSize(16, 8));
    EXPECT_EQ(image->minimumWidth(), 16);
    EXPECT_EQ(image->maximumSize(), QSize(200, 100));
    // The size hint follows the width only: 100 wide gives 50 high, whatever height resize set.
    image->resize(100, 77);
    EXPECT_EQ(image->sizeHint(), QSize(100, 50));
}

TEST_F(ParamImageFactory, UndecodablePictureHasZeroHeight)
{
    ZelOutsetParamImageWidget image(broken);
    EXPECT_TRUE(image.imageSize().isEmpty());
    // A picture with no size has a height of 0 at every width, including the controlled width
    // below.
    EXPECT_EQ(image.heightForWidth(50), 0);
    EXPECT_EQ(image.sizeForWidth(50), QSize(50, 0));
    image.setControlledWidth(120);
    EXPECT_EQ(image.sizeHint(), QSize(120, 0));
}

TEST(ZelParamLabelWidget, MinimumWidthLeavesRoomForAnIcon)
{
    for (const QString &message : {QStringLiteral("x"), QStringLiteral("Image not found: /some/longer/path.png")}) {
        ZelParamLabelWidget label(message);
        QLabel plain(message);
        plain.setWordWrap(true);
        // The minimum width is the hint of a plain word-wrapped QLabel plus 28, both for a short
        // message and for a long one.
        EXPECT_EQ(label.minimumWidth(), plain.sizeHint().width() + 28) << message.toStdString();
        EXPECT_TRUE(label.wordWrap());
        EXPECT_EQ(label.message(), message);
    }
}

TEST_F(ParamImageFactory, ControlledWidthDecidesTheOutsetSizeHint)
{
    ZelOutsetParamImageWidget image(png);
    // assignControlledWidth reports whether the width changed: 300 does, 300 again does not, and
    // 250 does.
    const struct { int width; bool changed; } steps[] = {{300, true}, {300, false}, {250, true}};
    // The separate controlled widget checks only those return values; the image widget checks the
    // size hints.
    ZelWidthControlledWidget controlled;
    for (const auto &step : steps) {
        EXPECT_EQ(controlled.assignControlledWidth(step.width), step.changed) << step.width;
        image.setControlledWidth(step.width);
        // The hint is the controlled width with half of it as height, for example 250 x 125.
        EXPECT_EQ(image.sizeHint(), QSize(step.width, step.width / 2));
    }
    EXPECT_EQ(image.controlledWidth(), std::optional<int>(250));

    ZelOutsetParamLabelWidget label(QStringLiteral("A message that wraps over a few lines when narrow"));
    // Without a controlled width the hint is QLabel's own. Once a width is set, the hint is that
    // width with heightForWidth of it.
    EXPECT_EQ(label.sizeHint(), label.QLabel::sizeHint());
    EXPECT_EQ(label.contentsMargins(), QMargins(4, 4, 4, 4));
    label.setControlledWidth(90);
    EXPECT_EQ(label.sizeHint(), QSize(90, label.heightForWidth(90)));
}
