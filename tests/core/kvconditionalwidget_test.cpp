/*
 * Exercises KvConditionalWidget, which wraps an inner widget and shows either it or a label
 * carrying a message. The label text has two sources: a stored message set by setMessage or
 * setText, and a temporary text set by setLabelText. The temporary text outlasts page switches and
 * new messages until restoreText brings the message back. Links in the label are reported through
 * linkActivated rather than opened; a catcher counts any https URL sent to the desktop to prove
 * it.
 */
#include "toolkit/core/kvconditionalwidget.h"

#include <QDesktopServices>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWidget>

#include <gtest/gtest.h>

using velden::config_toolkit::KvConditionalWidget;
using velden::config_toolkit::KvConditionalWidgetBase;

namespace {

// Catches every https URL the program asks the desktop to open.
class HttpsUrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Registering for the https scheme routes every QDesktopServices::openUrl call for that scheme
    // to catchUrl, so an opened link would raise caught.
    HttpsUrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "catchUrl"); }
    // Unregistering keeps the desktop services from calling this object after it is gone.
    ~HttpsUrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    int caught = 0;
public slots:
    void catchUrl(const QUrl &) { ++caught; }
};

const QString kOpen = QStringLiteral("<a href='#open'>Open</a> an existing *.velden file to edit it.");

} // namespace

TEST(KvConditionalWidget, StartsWithMessageAndSwitchesPages)
{
    QWidget owner;
    auto *inner = new QWidget(&owner);
    KvConditionalWidget<QWidget> conditional(inner, QString());
    // The constructor moves the inner widget from its first parent into the conditional widget.
    EXPECT_EQ(inner->parentWidget(), &conditional);
    EXPECT_EQ(conditional.widget(), inner);
    EXPECT_FALSE(conditional.isWidgetShown());
    EXPECT_TRUE(conditional.labelText().isEmpty());
    EXPECT_EQ(conditional.label()->frameStyle(), int(QFrame::StyledPanel));
    EXPECT_TRUE(conditional.label()->wordWrap());
    EXPECT_EQ(conditional.label()->alignment(), Qt::AlignCenter);

    conditional.setConditionMet(true);
    EXPECT_TRUE(conditional.isWidgetShown());
    conditional.setWidgetShown(false);
    EXPECT_FALSE(conditional.isWidgetShown());
    conditional.setCondition(true);
    EXPECT_TRUE(conditional.isWidgetShown());
}

TEST(KvConditionalWidget, MessageAndLabelTextRules)
{
    KvConditionalWidget<QWidget> conditional(new QWidget, QString());
    const QString reason = QStringLiteral("No resources available. Malformed velden file. No devices selected.");

    // The label follows each new message while it shows the stored one.
    conditional.setMessage(QStringLiteral("first"));
    EXPECT_EQ(conditional.labelText(), QStringLiteral("first"));
    conditional.setText(kOpen);
    EXPECT_EQ(conditional.labelText(), kOpen);
    EXPECT_EQ(conditional.message(), kOpen);

    // A reason text survives a new message and switching pages, until restoreText.
    conditional.setLabelText(reason);
    conditional.setConditionMet(true);
    conditional.setConditionMet(false);
    EXPECT_EQ(conditional.labelText(), reason);
    conditional.setText(QStringLiteral("later"));
    EXPECT_EQ(conditional.labelText(), reason);
    EXPECT_EQ(conditional.message(), QStringLiteral("later"));
    conditional.restoreText();
    EXPECT_EQ(conditional.labelText(), QStringLiteral("later"));

    // After a design closes the owner restores the message: the "Open" link is back.
    conditional.setText(kOpen);
    conditional.setLabelText(reason);
    // Restoring while the inner widget is shown still replaces the reason, so the link is back
    // when the label page returns.
    conditional.setWidgetShown(true);
    conditional.restoreText();
    conditional.setWidgetShown(false);
    EXPECT_EQ(conditional.labelText(), kOpen);
}

TEST(KvConditionalWidget, LinksAreSignalledNotOpened)
{
    HttpsUrlCatcher catcher;
    KvConditionalWidget<QWidget> conditional(
        new QWidget, QStringLiteral("<a href='https://example.org/x'>xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx</a>"));
    QSignalSpy spy(&conditional, &KvConditionalWidgetBase::linkActivated);
    conditional.resize(400, 100);
    conditional.show();
    // The click is only delivered once the window is exposed on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&conditional));
    QLabel *label = conditional.label();
    QTest::mouseClick(label, Qt::LeftButton, Qt::NoModifier, label->rect().center());
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), QStringLiteral("https://example.org/x"));
    // No call reached the desktop handler, so the label did not open the link itself.
    EXPECT_EQ(catcher.caught, 0);
}

#include "kvconditionalwidget_test.moc"
