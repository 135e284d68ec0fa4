#pragma once

#include <QString>
#include <QWidget>

#include <utility>

class QLabel;
class QStackedLayout;

namespace velden::config_toolkit {

/// Shows either a wrapped widget or, while that has nothing to show, a centred,
/// word-wrapped message in a framed label. Links in the message are passed on as
/// linkActivated and never opened here. Page 0 (the label) is shown first.
class KvConditionalWidgetBase : public QWidget
{
    Q_OBJECT
public:
    ~KvConditionalWidgetBase() override;

    /// Page 1 (the wrapped widget) when met, page 0 (the label) otherwise; the
    /// label's text is not changed.
    void setConditionMet(bool met);
    void setCondition(bool condition) { setConditionMet(condition); }
    void setWidgetShown(bool shown) { setConditionMet(shown); }
    bool isWidgetShown() const;

    /// Replaces the stored message; the label follows only while it shows the old one,
    /// so a reason text put there by other means stays until restoreText.
    void setMessage(const QString &message);
    void setText(const QString &text) { setMessage(text); }
    /// Puts the text on the label without storing it.
    void setLabelText(const QString &text);
    /// Puts the stored message back on the label.
    void restoreText();

    const QString &message() const { return m_message; }
    QString labelText() const;
    QLabel *label() const { return m_label; }

signals:
    void linkActivated(QString link);

protected:
    KvConditionalWidgetBase(QString message, QWidget *parent);
    /// Builds the label and the two pages; called once by the derived constructor.
    void setUpPages(QWidget *wrapped);

private:
    QLabel *m_label = nullptr;
    QStackedLayout *m_layout = nullptr;
    QString m_message;
};

template <typename T>
class KvConditionalWidget : public KvConditionalWidgetBase
{
public:
    /// Takes the wrapped widget, whatever its parent, as a child.
    KvConditionalWidget(T *widget, QString message, QWidget *parent = nullptr)
        : KvConditionalWidgetBase(std::move(message), parent), m_widget(widget)
    {
        setUpPages(m_widget);
    }

    T *widget() const { return m_widget; }

private:
    T *m_widget = nullptr;
};

} // namespace velden::config_toolkit
