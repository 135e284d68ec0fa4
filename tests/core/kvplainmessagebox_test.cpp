/*
 * Checks that showPlainMessage shows its main and informative texts exactly as passed, with markup
 * appearing literally and whitespace kept. Each test queues a zero-delay timer before the modal
 * call. The timer fires inside the box's own event loop, finds the active modal QMessageBox and
 * reads its two labels by Qt's internal object names. It then closes the box with No so the
 * blocking call returns.
 */
#include "toolkit/core/kvplainmessagebox.h"

#include <QApplication>
#include <QLabel>
#include <QTextDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <utility>

namespace {

using velden::config_toolkit::showPlainMessage;

// What a reader sees of a label: its text as the label renders it.
QString shownText(const QLabel *label)
{
    // For any other format the text is parsed as HTML, which strips tags and collapses blanks.
    // Text that reached the label as rich text would therefore fail the comparisons.
    if (label->textFormat() == Qt::PlainText)
        return label->text();
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

// The box's texts as shown; the box is answered No.
std::pair<QString, QString> shownTexts(const QString &text, const QString &informativeText)
{
    QString main;
    QString informative;
    // Must be queued before showPlainMessage, because that call blocks until done() is called on
    // the box.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        main = shownText(box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")));
        informative = shownText(box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel")));
        box->done(QMessageBox::No);
    });
    showPlainMessage(nullptr, QMessageBox::Question, text, informativeText, QMessageBox::Yes | QMessageBox::No);
    return {main, informative};
}

TEST(PlainMessageBox, BlanksAndLinesOfTheInformativeTextStayAsWritten)
{
    // Leading, doubled and trailing blanks, a tab and an empty line, all of which HTML rendering
    // would collapse.
    const QString informative = QStringLiteral("  two  words\n\tindented  \n\n last");
    EXPECT_EQ(shownTexts(QStringLiteral("Run?"), informative).second, informative);
}

TEST(PlainMessageBox, MarkupInBothTextsShowsAsWritten)
{
    QString main;
    QString informative;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        const QLabel *mainLabel = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
        const QLabel *informativeLabel = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(mainLabel, nullptr);
        ASSERT_NE(informativeLabel, nullptr);
        main = shownText(mainLabel);
        informative = shownText(informativeLabel);
        box->done(QMessageBox::No);
    });
    const QMessageBox::StandardButton pressed =
        showPlainMessage(nullptr, QMessageBox::Question, QStringLiteral("Run <b>tool</b>?"),
                         QStringLiteral("<a href='x'>--flag</a>\n<i>two</i>"), QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(pressed, QMessageBox::No);
    EXPECT_EQ(main, QStringLiteral("Run <b>tool</b>?"));
    EXPECT_EQ(informative, QStringLiteral("<a href='x'>--flag</a>\n<i>two</i>"));
}

} // namespace
