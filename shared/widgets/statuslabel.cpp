/*
 * Shows the current status message on one line, elided to fit the width, with a button that lists
 * every stored message in a dialog once there are two or more. Each message keeps the lifetime tag
 * cut from its text, so removeMessages can drop every message of that lifetime. An error stays
 * shown: a newer message replaces the current one only while the current one is not an error.
 * Elision lays the escaped text out in QTextDocument clones and searches for the fewest deletions
 * that fit. Links open only for http, https and file URLs.
 */
#include "shared/widgets/statuslabel.h"

#include "shared/widgets/sharedwidgetresources.h"
#include "toolkit/core/logcategories.h"

#include <QDesktopServices>
#include <QDialog>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <functional>
#include <memory>

namespace tessaly::zel::shared_toolkit {

namespace {

const QString &ellipsis()
{
    static const QString text = QStringLiteral("...");
    return text;
}

bool isError(int severity)
{
    // Severities 4 and 5 turn the label red and keep the message on screen against later ones.
    return severity == 4 || severity == 5;
}

/// Message texts come from tools, git, manifests and the query layer: shown as text.
QString displayHtml(const QString &text)
{
    // Because of escaping, markup inside a message shows literally.
    return text.toHtmlEscaped();
}

std::unique_ptr<QTextDocument> layOut(const QString &html, const QFont &font)
{
    auto document = std::make_unique<QTextDocument>();
    // A zero margin makes the measured width the text's alone, so it compares directly with the
    // label's room.
    document->setDocumentMargin(0);
    document->setDefaultFont(font);
    document->setHtml(html);
    return document;
}

double documentWidth(QTextDocument &document)
{
    return document.size().width();
}

/// The least number of steps, from 0 to most, after which the width of the document the
/// steps make fits the target. The width shrinks as steps grow, so a search finds it with a
/// logarithmic number of layouts instead of one layout per deleted character: it starts at
/// the guess (about as many steps as the excess width holds average characters) and widens
/// its bracket from there, which a good guess keeps small.
int leastFittingSteps(int most, int guess, double target, const std::function<double(int)> &widthAfter)
{
    int low = 0;
    int high = most;
    // Clamped, since proportionalGuess can be negative or larger than most.
    guess = qBound(0, guess, most);
    // The guess is too wide, so the search gallops upward by doubling offsets until a probe fits.
    // Example: guess 20 fails, probes are 21, 22, 24, 28; if 28 fits, the bracket is 25 to 28.
    if (widthAfter(guess) > target) {
        low = guess + 1;
        for (int step = 1; low < high; step *= 2) {
            const int probe = qMin(high, guess + step);
            if (widthAfter(probe) <= target) {
                high = probe;
                break;
            }
            low = probe + 1;
        }
    } else {
        // The guess fits, so the search gallops downward, each fitting probe lowering high, until
        // a probe is too wide and raises low.
        high = guess;
        for (int step = 1; low < high; step *= 2) {
            const int probe = qMax(low, guess - step);
            if (widthAfter(probe) > target) {
                low = probe + 1;
                break;
            }
            high = probe;
        }
    }
    // Binary search inside the bracket. It relies on widthAfter never growing as the steps grow.
    while (low < high) {
        const int middle = low + (high - low) / 2;
        if (widthAfter(middle) > target)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

/// Steps that remove about the excess width, at the document's average character width.
int proportionalGuess(double width, double target, int length)
{
    if (length <= 0 || width <= 0)
        return 0;
    // Example: width 300, target 200, 60 characters gives an average of 5 per character, so
    // ceil(100 / 5) = 20 steps. A text that already fits gives zero or less.
    return int(std::ceil((width - target) / (width / length)));
}

void removeRange(QTextDocument &document, int from, int to)
{
    // An empty or reversed range does nothing, so callers can pass clamped bounds freely.
    if (to <= from)
        return;
    QTextCursor cursor(&document);
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

/// The document position of the first character of the first link; -1 without one.
int firstLinkPosition(const QTextDocument &document)
{
    // Blocks and fragments are scanned in document order, so the earliest anchor wins.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid() && fragment.charFormat().isAnchor())
                return fragment.position();
        }
    }
    return -1;
}

} // namespace

const QString &StatusLabel::linkMarker()
{
    static const QString marker = QStringLiteral("<a href =");
    return marker;
}

QString takeLifetime(QString &text)
{
    // The lazy match keeps two tags on one line as separate matches. Only the first tag's content
    // is returned, but every tag is removed. Without a tag the text is left unchanged.
    static const QRegularExpression lifetime(QStringLiteral("<lifetime>(.*?)</lifetime>"));
    QString first;
    bool found = false;
    for (auto it = lifetime.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (!found) {
            first = match.captured(1);
            found = true;
        }
    }
    if (found)
        text.remove(lifetime);
    return first;
}

QString messagesListHtml(const QList<StatusLabel::MessageEntry> &messages)
{
    QString html;
    // Numbered from 1 in stored order, oldest first; error messages are wrapped in red.
    int number = 1;
    for (const StatusLabel::MessageEntry &entry : messages) {
        const QString text = displayHtml(entry.error.detail());
        if (isError(entry.error.severity()))
            html += QStringLiteral("%1) <span style=\"color: red;\">%2</span><br><br>").arg(number).arg(text);
        else
            html += QStringLiteral("%1) %2<br><br>").arg(number).arg(text);
        ++number;
    }
    return html;
}

StatusLabel::StatusLabel(QWidget *parent) : QWidget(parent)
{
    // The warning icon set below comes from the shared image tree, so the tree is registered
    // first.
    ensureSharedWidgetResources();
    auto *layout = new QHBoxLayout;
    layout->setContentsMargins(0, 0, 0, 0);
    m_container = new QWidget;
    m_button = new QPushButton;
    m_button->setIcon(QIcon(QStringLiteral(":/images/warning")));
    m_button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_button->setFixedWidth(m_button->height());
    m_button->hide();
    m_button->setToolTip(tr("More than one message is available. Click the button to read them."));
    connect(m_button, &QPushButton::clicked, this, &StatusLabel::showMessages);
    layout->addWidget(m_button);
    m_label = new QLabel(m_container);
    layout->addWidget(m_container);
    setLayout(layout);
    m_label->setTextFormat(Qt::RichText);
    m_label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                     | Qt::LinksAccessibleByKeyboard);
    // No live links: the label opens nothing itself, its links go through the checked slot.
    m_label->setOpenExternalLinks(false);
    // Every activated link passes the scheme check in openLinkInNewWindow.
    connect(m_label, &QLabel::linkActivated, this, [this](const QString &link) { openLinkInNewWindow(QUrl(link)); });
    m_label->move(0, 0);
}

StatusLabel::~StatusLabel() = default;

void StatusLabel::addMessage(zelqueryapi::QueryAPIError error)
{
    // The tag is stripped before storing, so neither the label nor the list ever shows it.
    QString text = error.detail();
    const QString lifetime = takeLifetime(text);
    error.setDetail(text);
    m_messages.append(MessageEntry{lifetime, error});
    // While an error is displayed, later messages, errors included, are stored but not shown.
    if (!isError(m_currentSeverity)) {
        m_currentText = error.detail();
        m_currentSeverity = error.severity();
        updateStyle();
        fitText();
    }
}

void StatusLabel::removeMessages(const QString &lifetime)
{
    // Hidden first; updateStyle shows it again when two or more messages remain.
    m_button->hide();
    m_messages.erase(std::remove_if(m_messages.begin(), m_messages.end(),
                                    [&lifetime](const MessageEntry &entry) { return entry.lifetime == lifetime; }),
                     m_messages.end());
    // After removal the oldest remaining message is shown, not the newest.
    if (!m_messages.isEmpty()) {
        m_currentText = m_messages.first().error.detail();
        m_currentSeverity = m_messages.first().error.severity();
    } else {
        m_currentText.clear();
        m_currentSeverity = 0;
    }
    updateStyle();
    fitText();
}

void StatusLabel::updateStyle()
{
    // The button is only ever shown here; hiding it is left to removeMessages.
    if (m_messages.size() > 1)
        m_button->show();
    m_label->setStyleSheet(isError(m_currentSeverity) ? QStringLiteral("color : red;") : QString());
    m_label->setText(displayHtml(m_currentText));
}

void StatusLabel::fitText()
{
    const QString html = displayHtml(m_currentText);
    m_label->setText(html);
    m_label->adjustSize();
    int room = width();
    if (m_button->isVisible())
        room -= m_label->mapToGlobal(m_label->pos()).x() - m_button->mapToGlobal(m_button->pos()).x();
    // When the text is too wide, the label gets the elided text and a tooltip with the full text.
    // When it fits, any old tooltip is cleared.
    if (m_label->width() > room) {
        m_label->setText(elideRichText(html, room, m_label->font()));
        m_label->setToolTip(QStringLiteral("<qt>%1</qt>").arg(html));
        m_label->adjustSize();
    } else {
        m_label->setToolTip(QString());
    }
    // The label is placed inside the container by hand, not by a layout, so the container's height
    // is set to follow it.
    m_container->setFixedHeight(m_label->height());
}

void StatusLabel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Refits on every resize, so widening the label brings the full text back.
    fitText();
}

QString StatusLabel::elideRichText(const QString &text, int room, const QFont &font)
{
    if (text.contains(linkMarker()))
        return elideAroundLink(text, room, font);
    return elideMiddle(text, room, font);
}

QString StatusLabel::elideMiddle(const QString &text, int room, const QFont &font)
{
    const std::unique_ptr<QTextDocument> original = layOut(text, font);
    // A text that already fits is returned as given, not re-serialised.
    if (int(documentWidth(*original)) <= room)
        return text;
    // characterCount includes the final paragraph separator, hence the minus one.
    const int length = original->characterCount() - 1;
    const int middle = original->characterCount() / 2;
    // Leaves room for the ellipsis inserted after the cut.
    const double target = room - QFontMetricsF(font).horizontalAdvance(ellipsis());

    // After k alternating deletions (before the cursor first, then after it) the characters
    // from middle - ceil(k/2) to middle + floor(k/2) are gone, clipped to the document.
    const auto range = [&](int steps) {
        // Example: middle 10 and 3 steps remove (3 + 1) / 2 = 2 characters before and 3 / 2 = 1
        // after, so positions 8 to 10 go.
        return std::make_pair(qMax(0, middle - (steps + 1) / 2), qMin(length, middle + steps / 2));
    };
    const auto cut = [&](int steps) {
        std::unique_ptr<QTextDocument> document(original->clone());
        const auto [from, to] = range(steps);
        removeRange(*document, from, to);
        return document;
    };
    // With this many steps both sides of the middle are deleted entirely, so range reaches both
    // ends of the text.
    const int most = 2 * qMax(middle, length - middle) + 1;
    const int guess = proportionalGuess(documentWidth(*original), target, length);
    // Each probe clones and lays out the original again, so the search cost is counted in layouts.
    const int steps = leastFittingSteps(most, guess, target, [&](int k) { return documentWidth(*cut(k)); });
    const std::unique_ptr<QTextDocument> document = cut(steps);
    QTextCursor cursor(document.get());
    // The ellipsis goes where the cut starts.
    cursor.setPosition(range(steps).first);
    cursor.insertText(ellipsis());
    // The result is the document's own HTML, not the escaped input.
    return document->toHtml();
}

QString StatusLabel::elideAroundLink(const QString &text, int room, const QFont &font)
{
    const std::unique_ptr<QTextDocument> original = layOut(text, font);
    if (int(documentWidth(*original)) <= room)
        return text;
    const int length = original->characterCount() - 1;
    // Where the link starts in the laid-out document, not in the markup.
    const int link = qBound(0, firstLinkPosition(*original), length);
    // Two ellipses are inserted, one at the end and one before the link, so twice the width is
    // reserved.
    const double target = room - 2 * QFontMetricsF(font).horizontalAdvance(ellipsis());

    // k alternating moves, the first deleting at the end, the second walking back from the
    // link: while the walk has room it deletes the character before its new position (the
    // step onto position 0 deletes nothing), after that it deletes at the end as well.
    struct Cut
    {
        int beforeFrom;
        int beforeTo;
        int tail;
        int link;
    };
    // Example: link at 10 and 5 steps make 3 deletions at the end and 2 walk moves, which delete
    // positions 7 and 8 and leave the link starting at 8.
    const auto plan = [&](int steps) {
        const int fromEnd = (steps + 1) / 2;
        const int walks = steps / 2;
        const int walked = qMin(walks, link);
        const int deletedBefore = link > 0 ? qMin(walked, link - 1) : 0;
        const int tail = fromEnd + (walks - walked);
        return Cut{link - 1 - deletedBefore, link - 1, tail, link - walked};
    };
    const auto cut = [&](int steps) {
        std::unique_ptr<QTextDocument> document(original->clone());
        const Cut c = plan(steps);
        // The range before the link is removed first and shortens the text, so the tail is
        // measured from the shortened length.
        const int remaining = length - (c.beforeTo - c.beforeFrom);
        removeRange(*document, qMax(c.beforeFrom, 0), qMax(c.beforeTo, 0));
        removeRange(*document, qMax(0, remaining - c.tail), remaining);
        return document;
    };
    const int most = 2 * length + 2;
    const int guess = proportionalGuess(documentWidth(*original), target, length);
    const int steps = leastFittingSteps(most, guess, target, [&](int k) { return documentWidth(*cut(k)); });
    const std::unique_ptr<QTextDocument> document = cut(steps);
    // Clamped to the shortened document before the second ellipsis is placed.
    const int linkNow = qMin(plan(steps).link, document->characterCount() - 1);
    QTextCursor cursor(document.get());
    // The end ellipsis goes in first, so it cannot shift the link position used next.
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(ellipsis());
    if (linkNow > 0) {
        cursor.setPosition(linkNow - 1);
        cursor.insertText(ellipsis());
    }
    return document->toHtml();
}

void StatusLabel::showMessages()
{
    // A modal dialog on the stack; the browser and the layout are its children and go with it when
    // exec returns.
    QDialog dialog;
    dialog.setWindowTitle(tr("Messages list"));
    auto *browser = new QTextBrowser(&dialog);
    browser->setHtml(messagesListHtml(m_messages));
    browser->setReadOnly(true);
    browser->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                     | Qt::LinksAccessibleByKeyboard);
    // The browser follows no links itself, so every click goes through anchorClicked and the
    // scheme check.
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(false);
    connect(browser, &QTextBrowser::anchorClicked, this, &StatusLabel::openLinkInNewWindow);
    auto *layout = new QVBoxLayout(&dialog);
    layout->addWidget(browser);
    dialog.exec();
}

void StatusLabel::openLinkInNewWindow(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // Only web and local file links reach the desktop handler; any other scheme is logged and
    // dropped.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") && scheme != QLatin1String("file")) {
        qCWarning(lcLocal) << "Not opening the link" << url.toDisplayString();
        return;
    }
    QDesktopServices::openUrl(url);
}

} // namespace tessaly::zel::shared_toolkit
