#pragma once

#include <QColor>
#include <QFont>
#include <QGraphicsItem>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <optional>

class QPainter;

namespace velden::base_configurator {

/// The relative luminance of the colour's 8-bit channels, 0 for black to 1 for white.
double relativeLuminance(const QColor &color);
/// White on dark fills (luminance below 0.5), black on the others.
QColor textColorForBackground(const QColor &fill);

/// A filled rectangle of an address map carrying a top and a bottom text in the fixed font
/// and four lists of lines (title, subtitle, detail, note) in four fonts. Its natural size
/// follows its texts; a fixed width or height set by the column layout replaces it, the lines
/// then being centred vertically. Occurrences of the search text are drawn inverted, and the
/// current match is framed. Texts are always plain text.
class ZelCustomTextBox : public QGraphicsItem
{
public:
    ZelCustomTextBox(const QColor &fillColor, const QColor &textColor, double spacing);
    ~ZelCustomTextBox() override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    /// The natural height for the spacing.
    virtual double contentHeight(double spacing) const;
    virtual double contentWidth() const;
    /// Draws the texts into a frame of the width and height, the first line at top.
    virtual void drawContents(QPainter *painter, double top, double width, double height);
    /// Recomputes the size from the texts and the fixed sizes, and repaints.
    virtual void updateGeometry();

    double width() const { return m_currentWidth; }
    /// The fixed height when set, else the content height.
    double height() const;
    void setFixedWidth(double width);
    void setFixedHeight(double height);

    void setTopText(const QString &text);
    void setBottomText(const QString &text);
    QString topText() const { return m_topText; }
    QString bottomText() const { return m_bottomText; }

    /// With a wrap width the text is broken into lines that fit it (an empty text adds none).
    void addTitleLine(const QString &text, std::optional<double> wrapWidth = std::nullopt);
    void addSubtitleLine(const QString &text, std::optional<double> wrapWidth = std::nullopt);
    void addDetailLine(const QString &text, std::optional<double> wrapWidth = std::nullopt);
    void addNoteLine(const QString &text, std::optional<double> wrapWidth = std::nullopt);
    QStringList titleLines() const { return m_titleLines; }
    QStringList subtitleLines() const { return m_subtitleLines; }
    QStringList detailLines() const { return m_detailLines; }
    QStringList noteLines() const { return m_noteLines; }

    QColor fillColor() const { return m_fillColor; }
    QColor textColor() const { return m_textColor; }

    /// Shows the text's occurrences inverted; true when some text of the box holds it,
    /// ignoring case. An empty text matches nothing.
    bool setSearchText(const QString &text);
    /// Frames every text of the box that holds the text.
    void markMatches(const QString &text);
    void clearMatches();
    /// The frames of the current match, in item coordinates.
    const QList<QRectF> &matchRectangles() const { return m_matchRectangles; }

protected:
    /// The geometry of ZelCustomTextBox itself, whatever a subclass makes of it.
    double boxContentHeight(double spacing) const;
    double boxContentWidth() const;
    double spacing() const { return m_spacing; }
    void setSpacing(double spacing) { m_spacing = spacing; }
    std::optional<double> fixedWidth() const { return m_fixedWidth; }
    std::optional<double> fixedHeight() const { return m_fixedHeight; }
    /// Sets the size from now on, telling the scene first.
    void setCurrentSize(double width, double height);
    void fillBackground(QPainter *painter);

private:
    bool hasLines() const;
    void addLine(QStringList &lines, QList<double> &widths, const QFont &font, const QString &text,
                 std::optional<double> wrapWidth);
    void drawHighlightedText(QPainter *painter, const QString &text, double x, double baseline);

    double m_currentWidth = 0.0;
    double m_currentHeight = 0.0;
    std::optional<double> m_fixedWidth;
    std::optional<double> m_fixedHeight;
    double m_spacing = 0.0;
    QFont m_titleFont;
    QFont m_subtitleFont;
    QFont m_detailFont;
    QFont m_noteFont;
    QFont m_fixedFont;
    QColor m_fillColor;
    QColor m_textColor;
    QString m_topText;
    QString m_bottomText;
    QStringList m_titleLines;
    QStringList m_subtitleLines;
    QStringList m_detailLines;
    QStringList m_noteLines;
    // The measured widths of the texts above, line by line.
    double m_topWidth = 0.0;
    double m_bottomWidth = 0.0;
    QList<double> m_titleWidths;
    QList<double> m_subtitleWidths;
    QList<double> m_detailWidths;
    QList<double> m_noteWidths;
    double m_widestLine = 0.0;
    QString m_searchText;
    QList<QRectF> m_matchRectangles;
};

} // namespace velden::base_configurator
