/*
 * Test helpers for the paramview tests: a scoped capture of one logging category's messages,
 * writers for raw bytes and a PNG file, a builder for an image parameter view, and a small SVG
 * picture. All live CategoryLogCapture objects share one static list and one saved message
 * handler. The first capture to be created turns on development debug output and installs the
 * shared handler, and the last one to be destroyed restores the previous handler. Each message of
 * a category is appended to every live capture of that category, so nested captures of the same
 * category each receive it.
 */
#pragma once

#include "toolkit/paramview/zelparamimageview.h"
#include "toolkit/paramview/zelparamview.h"

#include <QColor>
#include <QFile>
#include <QImage>
#include <QLoggingCategory>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>
#include <optional>

namespace paramviewtest {

/// Collects the messages of one logging category ("LOCAL", "development") while it lives;
/// captures may nest.
class CategoryLogCapture
{
public:
    // Setup happens only for the first live capture; later ones just join the list, so the saved
    // previous handler is always the one that was in place before any capture existed.
    explicit CategoryLogCapture(const char *category) : m_category(category)
    {
        if (captures().empty()) {
            QLoggingCategory::setFilterRules(QStringLiteral("development.debug=true"));
            previous() = qInstallMessageHandler(&CategoryLogCapture::handler);
        }
        captures().push_back(this);
    }
    ~CategoryLogCapture()
    {
        // The constructor pushed this object, so find always succeeds here; captures may be
        // destroyed in any order.
        captures().erase(std::find(captures().begin(), captures().end(), this));
        if (captures().empty()) {
            qInstallMessageHandler(previous());
            // An empty rule string replaces the rules set in the constructor, so debug output of
            // the development category is no longer forced on.
            QLoggingCategory::setFilterRules(QString());
        }
    }
    CategoryLogCapture(const CategoryLogCapture &) = delete;
    CategoryLogCapture &operator=(const CategoryLogCapture &) = delete;

    const QStringList &lines() const { return m_lines; }
    QString text() const { return m_lines.join(QLatin1Char('\n')); }

private:
    static std::vector<CategoryLogCapture *> &captures()
    {
        // Function-local statics are created on first use and are shared by every capture in the
        // process.
        static std::vector<CategoryLogCapture *> list;
        return list;
    }
    static QtMessageHandler &previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    // Messages are only recorded here and are not passed on to the previous handler. Messages
    // without a category are dropped.
    static void handler(QtMsgType, const QMessageLogContext &context, const QString &message)
    {
        for (CategoryLogCapture *capture : captures()) {
            if (context.category && qstrcmp(context.category, capture->m_category) == 0)
                capture->m_lines.append(message);
        }
    }

    const char *m_category;
    QStringList m_lines;
};

inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // ASSERT_* in a void helper returns from the helper only, so the calling test carries on after
    // a failure unless it checks for fatal failures itself.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline void writePng(const QString &path, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(Qt::green));
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

/// An image parameter with the value and, when given, an image part with the substitutions.
inline velden::config_toolkit::ZelParamView imageParam(
    const QString &value, const std::optional<std::map<std::string, std::string>> &substitutions = std::nullopt)
{
    using namespace velden::config_toolkit;
    std::optional<ZelParamImageView> info;
    // An image part is built only when a substitution map is given; otherwise info stays empty and
    // the view has no image part at all.
    if (substitutions)
        info = ZelParamImageView(ZelParamImageView::Outset, QString(), false, *substitutions);
    return ZelParamView(QStringLiteral("image"), QStringLiteral("Image"), {}, {}, value, true, false,
                        ZelParamViewType::IMAGE, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                        std::nullopt, info, {});
}

/// The fill test picture: a 20 x 10 rectangle whose fill is the entity "fill", red by default.
inline QByteArray fillSvg()
{
    // The fill colour comes from the internal DTD entity, so a reader that replaces entity values
    // can recolour the rectangle without changing the markup.
    return QByteArrayLiteral("<?xml version=\"1.0\"?>\n"
                             "<!DOCTYPE svg [<!ENTITY fill \"red\">]>\n"
                             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"20\" height=\"10\">"
                             "<rect x=\"0\" y=\"0\" width=\"20\" height=\"10\" fill=\"&fill;\"/></svg>\n");
}

} // namespace paramviewtest
