/*
 * Tests a status label widget that keeps a list of messages, shows one of them with severity-based
 * styling, offers a button that opens a messages dialog, and elides wide rich text either in the
 * middle or around a link. The helpers build error values, lay out HTML in margin-free
 * QTextDocuments to read back plain text and width, and re-create the eliding loops character by
 * character as references that the label's static eliding functions must match. withModalDialog
 * drives the modal messages dialog from a timer, so the test can inspect and close it while the
 * button click blocks.
 */
#include "shared/widgets/statuslabel.h"

#include "tests/common/kvurlrecorder.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QFontMetricsF>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <memory>

using namespace tessaly::zel::shared_toolkit;
using tessaly::zel::zelqueryapi::QueryAPIError;

namespace {

// Builds an error of the given severity with a fixed second constructor argument and the detail
// text that the label shows.
QueryAPIError message(int severity, const QString &detail)
{
    QueryAPIError error(severity, QStringLiteral("main"));
    error.setDetail(detail);
    return error;
}

// A zero margin makes size().width() the width of the text alone, which every comparison against
// room depends on.
std::unique_ptr<QTextDocument> document(const QString &html, const QFont &font)
{
    auto doc = std::make_unique<QTextDocument>();
    doc->setDocumentMargin(0);
    doc->setDefaultFont(font);
    doc->setHtml(html);
    return doc;
}

// Lays the HTML out with the default font and reads the plain text, so tests compare what a user
// sees rather than the markup.
QString plain(const QString &html)
{
    return document(html, QFont())->toPlainText();
}

double widthOf(const QString &html, const QFont &font)
{
    return document(html, font)->size().width();
}

// The cutting loops as written, one character per round, on document positions: what the
// label's eliding has to match.
QString referenceMiddle(const QString &text, int room, const QFont &font)
{
    auto doc = document(text, font);
    // The width is truncated to int before the comparison, so a width of 400.7 with room 400 still
    // counts as fitting and the whole text comes back.
    if (int(doc->size().width()) <= room)
        return doc->toPlainText();
    QTextCursor cursor(doc.get());
    cursor.movePosition(QTextCursor::End);
    // The cut starts at the document's middle; characterCount includes the final paragraph
    // separator, so "abcdef" gives 7 / 2 = 3, the gap after "c".
    cursor.setPosition(doc->characterCount() / 2);
    // The ellipsis is inserted only after the loop, so its width is reserved up front and the
    // result ends up about room wide.
    const double target = room - QFontMetricsF(font).horizontalAdvance(QStringLiteral("..."));
    bool before = true;
    // When room is no wider than the ellipsis, the target is zero or negative, and isEmpty stops
    // the loop once everything is deleted, leaving only "...".
    while (doc->size().width() > target && !doc->isEmpty()) {
        // Deleting alternately before and after the cursor widens the gap evenly on both sides;
        // both deletions leave the cursor at the gap.
        if (before)
            cursor.deletePreviousChar();
        else
            cursor.deleteChar();
        before = !before;
    }
    cursor.insertText(QStringLiteral("..."));
    return doc->toPlainText();
}

QString referenceAroundLink(const QString &text, int room, const QFont &font)
{
    auto doc = document(text, font);
    if (int(doc->size().width()) <= room)
        return doc->toPlainText();
    int n = 0;
    // Finds the document position of the first anchor fragment in the first block; n stays 0 when
    // there is no link, and then every round cuts from the end.
    for (QTextBlock::iterator it = doc->firstBlock().begin(); !it.atEnd(); ++it) {
        if (it.fragment().charFormat().isAnchor()) {
            n = it.fragment().position();
            break;
        }
    }
    // Two ellipses are reserved: one at the end and one before the link.
    const double target = room - 2 * QFontMetricsF(font).horizontalAdvance(QStringLiteral("..."));
    QTextCursor cursor(doc.get());
    bool first = true;
    while (doc->size().width() > target && !doc->isEmpty()) {
        // Even rounds cut from the end; odd rounds step n back and delete the character two places
        // before the link. With the link at 40, the character at 38 goes and the link moves to 39
        // == n, so the one character just before the link, such as a space, is always kept.
        if (!first && n > 0) {
            --n;
            // qMin keeps the position valid if cuts from the end have shortened the document below
            // n.
            cursor.setPosition(qMin(n, doc->characterCount() - 1));
        } else {
            cursor.movePosition(QTextCursor::End);
        }
        cursor.deletePreviousChar();
        first = !first;
    }
    // The trailing ellipsis goes in first because inserting at the end does not shift the
    // positions before the link.
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("..."));
    if (n > 0) {
        // The second ellipsis goes before the single character kept ahead of the link, which gives
        // text such as "... early access".
        cursor.setPosition(n - 1);
        cursor.insertText(QStringLiteral("..."));
    }
    return doc->toPlainText();
}

/// Runs the action while a modal dialog shows; the dialog goes to the inspector, then closes.
void withModalDialog(const std::function<void()> &open, const std::function<void(QDialog *)> &inspect)
{
    // seen makes inspect run only once, even if the timer fires again before the dialog has
    // closed.
    bool seen = false;
    QTimer timer;
    // open() blocks inside the dialog's modal event loop, and the 10 ms timer fires from within
    // that loop to find the dialog.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog || seen)
            return;
        seen = true;
        inspect(dialog);
        // Rejecting ends the modal loop, so open() can return.
        dialog->reject();
    });
    timer.start(10);
    open();
    // Fails the test when no modal dialog ever appeared during open().
    EXPECT_TRUE(seen);
}

} // namespace

// Once a severity-4 message is shown, later messages, even a severity-5 one, are only appended:
// four are listed but "broken" stays shown. Severity 2 gets no style sheet, while severity 4 turns
// the text red and shows the button.
TEST(StatusLabel, AnErrorOnShowIsNotReplaced)
{
    StatusLabel label;
    label.resize(600, 30);
    label.addMessage(message(2, QStringLiteral("info")));
    EXPECT_EQ(label.currentText(), QStringLiteral("info"));
    EXPECT_TRUE(label.label()->styleSheet().isEmpty());

    label.addMessage(message(4, QStringLiteral("broken")));
    EXPECT_EQ(label.currentText(), QStringLiteral("broken"));
    EXPECT_EQ(label.currentSeverity(), 4);
    EXPECT_EQ(label.label()->styleSheet(), QStringLiteral("color : red;"));
    EXPECT_FALSE(label.button()->isHidden());

    label.addMessage(message(5, QStringLiteral("later")));
    label.addMessage(message(2, QStringLiteral("later still")));
    EXPECT_EQ(label.currentText(), QStringLiteral("broken"));
    EXPECT_EQ(label.messages().size(), 4);
}

// A single message keeps the button hidden, and a second one that replaces the shown text reveals
// it. With an error shown first, an added info message leaves the button hidden because the shown
// text does not change; a removeMessages call that matches nothing still brings the button up
// while the error stays shown.
TEST(StatusLabel, ButtonShowsOnlyWhenTheShownMessageChangesWithSeveralListed)
{
    StatusLabel label;
    label.addMessage(message(2, QStringLiteral("one")));
    EXPECT_TRUE(label.button()->isHidden());
    label.addMessage(message(3, QStringLiteral("two")));
    EXPECT_FALSE(label.button()->isHidden());

    StatusLabel errorFirst;
    errorFirst.addMessage(message(4, QStringLiteral("error")));
    errorFirst.addMessage(message(2, QStringLiteral("more")));
    EXPECT_TRUE(errorFirst.button()->isHidden());
    errorFirst.addMessage(message(2, QStringLiteral("third")));
    errorFirst.removeMessages(QStringLiteral("nothing of this kind"));
    EXPECT_FALSE(errorFirst.button()->isHidden());
    EXPECT_EQ(errorFirst.currentText(), QStringLiteral("error"));
}

TEST(StatusLabel, LifetimeTagsWithdrawMessagesOfOneKind)
{
    struct Case
    {
        const char *text;
        const char *left;
        const char *lifetime;
    };
    // Every lifetime span is removed from the text, and only the first span's content is returned;
    // a span holding a newline is not matched, so the text stays as it is with an empty lifetime.
    const Case cases[] = {
        {"Settings changed<lifetime>reset</lifetime>", "Settings changed", "reset"},
        {"plain", "plain", ""},
        {"a<lifetime>x</lifetime>b<lifetime>y</lifetime>", "ab", "x"},
        {"no span<lifetime>a\nb</lifetime>", "no span<lifetime>a\nb</lifetime>", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(takeLifetime(text), QString::fromUtf8(c.lifetime));
        EXPECT_EQ(text, QString::fromUtf8(c.left));
    }

    StatusLabel label;
    // Stored details lose their lifetime tags, and a later message of equal severity takes over
    // the display.
    label.addMessage(message(3, QStringLiteral("Settings changed<lifetime>reset</lifetime>")));
    label.addMessage(message(2, QStringLiteral("untagged")));
    label.addMessage(message(3, QStringLiteral("again<lifetime>reset</lifetime>")));
    EXPECT_EQ(label.currentText(), QStringLiteral("again"));
    EXPECT_EQ(label.messages().first().error.detail(), QStringLiteral("Settings changed"));

    // Withdrawing "reset" removes both tagged messages, and the display falls back to the untagged
    // one; with a single message left, the button hides.
    label.removeMessages(QStringLiteral("reset"));
    ASSERT_EQ(label.messages().size(), 1);
    EXPECT_EQ(label.currentText(), QStringLiteral("untagged"));
    EXPECT_TRUE(label.button()->isHidden());

    // An empty kind removes every message and resets the text, severity 0, style sheet and button.
    label.removeMessages(QString());
    EXPECT_TRUE(label.messages().isEmpty());
    EXPECT_TRUE(label.currentText().isEmpty());
    EXPECT_EQ(label.currentSeverity(), 0);
    EXPECT_TRUE(label.label()->styleSheet().isEmpty());
    EXPECT_TRUE(label.button()->isHidden());
}

TEST(StatusLabel, OutsideMarkupShowsAsText)
{
    StatusLabel label;
    label.resize(2000, 30);
    // Tags, a file link and a link with a space before "=" all arrive as message text; laying out
    // the label text must give back this raw string, so it was escaped rather than rendered.
    const QString text = QStringLiteral("<b>bold</b> <a href=\"file:///etc/passwd\">open</a> <a href =\"x\">y</a>");
    label.addMessage(message(4, text));
    EXPECT_EQ(plain(label.label()->text()), text);
    EXPECT_FALSE(label.label()->text().contains(QStringLiteral("<a ")));
    // The dialog list numbers entries "1) " and escapes their markup the same way.
    const QString list = messagesListHtml(label.messages());
    EXPECT_EQ(plain(list).trimmed(), QStringLiteral("1) ") + text);
}

TEST(StatusLabel, NarrowTextShowsWholeAndWideTextIsElidedWithTheFullTextAsTip)
{
    StatusLabel label;
    label.resize(400, 30);
    label.addMessage(message(2, QStringLiteral("short")));
    EXPECT_EQ(plain(label.label()->text()), QStringLiteral("short"));
    // Text that fits shows whole, with no tooltip.
    EXPECT_TRUE(label.label()->toolTip().isEmpty());

    const QString wide = QStringLiteral("begin ") + QString(300, QLatin1Char('x')) + QStringLiteral(" end");
    label.removeMessages(QString());
    label.addMessage(message(2, wide));
    // A 300-character run cannot fit in 400 pixels, so the middle is cut, the start and end stay,
    // and the tooltip carries the full text.
    const QString shown = plain(label.label()->text());
    EXPECT_TRUE(shown.startsWith(QStringLiteral("begin "))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(" end"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("..."))) << shown.toStdString();
    EXPECT_LE(label.label()->width(), 400);
    EXPECT_EQ(plain(label.label()->toolTip()), wide);

    // Widening re-fits the text.
    label.show();
    // The label must be shown and exposed before the resize, so the resize actually reaches the
    // widget and the text is re-fitted.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    label.resize(8000, 30);
    EXPECT_EQ(plain(label.label()->text()), wide);
}

TEST(StatusLabel, ElidesInTheMiddleAsTheCharacterLoopWould)
{
    const QFont font;
    const QString text =
        QStringLiteral("Cloning <b>mtb-example</b> into the application folder, then checking out the "
                       "latest release of every library it names");
    const double full = widthOf(text, font);
    // Fractions 1.5 and 1.0 must return the input, markup included; 0.0 gives room 0, where only
    // the ellipsis is left. The width bound is checked only where room exceeds the ellipsis and
    // allows 2 pixels for rounding.
    for (const double fraction : {1.5, 1.0, 0.8, 0.5, 0.25, 0.1, 0.0}) {
        const int room = int(full * fraction);
        SCOPED_TRACE(room);
        const QString elided = StatusLabel::elideMiddle(text, room, font);
        EXPECT_EQ(plain(elided), referenceMiddle(text, room, font));
        const double ellipsis = QFontMetricsF(font).horizontalAdvance(QStringLiteral("..."));
        if (fraction >= 1.0)
            EXPECT_EQ(elided, text);
        else if (room > ellipsis)
            EXPECT_LE(widthOf(elided, font), room + 2.0);
    }
}

TEST(StatusLabel, ElidesAroundALinkAtDocumentPositions)
{
    const QFont font;
    // Markup before the link makes its index in the text differ from its document position.
    const QString text = QStringLiteral("<b>Early</b> <i>access</i> pack is enabled; read the <a href "
                                        "=\"https://docs.example/eap\">early access guide</a> before you build "
                                        "anything with it");
    // The link sits after bold and italic markup, so its index in the string is far past its
    // document position; the reference cuts at document positions.
    ASSERT_TRUE(text.contains(StatusLabel::linkMarker()));
    const double full = widthOf(text, font);
    for (const double fraction : {1.2, 0.9, 0.7, 0.5, 0.3}) {
        const int room = int(full * fraction);
        SCOPED_TRACE(room);
        const QString elided = StatusLabel::elideRichText(text, room, font);
        EXPECT_EQ(plain(elided), referenceAroundLink(text, room, font));
        if (fraction >= 1.0) {
            EXPECT_EQ(elided, text);
            continue;
        }
        EXPECT_LE(widthOf(elided, font), room + 2.0);
        // The start stays, the text before the link and the end are cut, and the cut before the
        // link lies where the link starts in the shown text, not where its markup starts.
        const QString shown = plain(elided);
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Earl"))) << shown.toStdString();
        EXPECT_EQ(shown.count(QStringLiteral("...")), 2) << shown.toStdString();
        EXPECT_TRUE(shown.contains(QStringLiteral("... early access gui"))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("..."))) << shown.toStdString();
    }
}

TEST(StatusLabel, MessagesDialogListsEveryMessageAndOpensOnlyWebAndFileLinks)
{
    StatusLabel label;
    label.addMessage(message(2, QStringLiteral("first")));
    label.addMessage(message(4, QStringLiteral("second")));
    label.addMessage(message(5, QStringLiteral("third")));
    EXPECT_EQ(messagesListHtml(label.messages()),
              QStringLiteral("1) first<br><br>2) <span style=\"color: red;\">second</span><br><br>"
                             "3) <span style=\"color: red;\">third</span><br><br>"));

    // The messages dialog's browser has openLinks off, so a click reaches the label only through
    // anchorClicked. Only the https click may end up in urls.opened, while the ftp click is
    // dropped.
    kvtest::UrlRecorder urls({QStringLiteral("https"), QStringLiteral("ftp")});
    withModalDialog([&] { label.button()->click(); },
                    [&](QDialog *dialog) {
                        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Messages list"));
                        auto *browser = dialog->findChild<QTextBrowser *>();
                        ASSERT_NE(browser, nullptr);
                        EXPECT_TRUE(browser->isReadOnly());
                        EXPECT_FALSE(browser->openLinks());
                        // Three ")" in the plain text means all three numbered entries are listed.
                        EXPECT_EQ(browser->toPlainText().count(QStringLiteral(")")), 3);
                        emit browser->anchorClicked(QUrl(QStringLiteral("https://docs.example/a")));
                        emit browser->anchorClicked(QUrl(QStringLiteral("ftp://docs.example/b")));
                    });
    EXPECT_EQ(urls.opened, QList<QUrl>{QUrl(QStringLiteral("https://docs.example/a"))});
}
