#pragma once

#include "toolkit/core/kvenumitem.h"
#include "toolkit/core/kverrorinfo.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace velden::config_toolkit {

/// A value offered for a property: the value, its shown text and a second text.
using KvPropertyChoice = KvEnumItem;

/// A named, observable value of a property grid, with its grid attributes.
class KvProperty : public QObject
{
    Q_OBJECT
public:
    KvProperty(QString id, QString name, QObject *parent = nullptr);
    ~KvProperty() override;

    /// Sets the value with the type's conversion and validation; false when refused.
    virtual bool setFromVariant(const QVariant &value) = 0;
    virtual QVariant value() const = 0;
    virtual QVariant defaultValue() const = 0;
    /// Sets the value from its raw unsigned form, without notification.
    virtual void setRawValue(unsigned int raw) = 0;
    virtual unsigned int rawValue() const = 0;
    /// The value in the style of C source.
    virtual QString codeText() const = 0;
    virtual QString valueText() const;
    virtual void resetToDefault();
    virtual QString defaultText() const;
    virtual bool isDefault() const = 0;
    /// Copies the typed part of a property of the same value type; throws std::bad_cast otherwise.
    virtual void copyFrom(const KvProperty &other) = 0;

    const QString &id() const { return m_id; }
    void setId(const QString &id) { m_id = id; }
    const QString &name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    const QString &description() const { return m_description; }
    void setDescription(const QString &text) { m_description = text; }
    const QString &readOnlyText() const { return m_readOnlyText; }
    void setReadOnlyText(const QString &text) { m_readOnlyText = text; }
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    bool isEditable() const { return m_editable; }
    void setEditable(bool editable) { m_editable = editable; }
    bool thirdFlag() const { return m_thirdFlag; }
    void setThirdFlag(bool flag) { m_thirdFlag = flag; }
    bool fourthFlag() const { return m_fourthFlag; }
    void setFourthFlag(bool flag) { m_fourthFlag = flag; }
    const QList<KvPropertyChoice> &choices() const { return m_choices; }
    void setChoices(const QList<KvPropertyChoice> &choices) { m_choices = choices; }
    const QStringList &selectedChoices() const { return m_selectedChoices; }
    void setSelectedChoices(const QStringList &choices) { m_selectedChoices = choices; }

    KvErrorInfo status() const { return m_status; }
    void setStatus(const KvErrorInfo &status) { m_status = status; }
    void clearStatus();
    bool hasError() const { return m_status.code() != 0; }

    /// Copies the grid attributes (not id, name or status), then the typed part.
    void assign(const KvProperty &other);

signals:
    void valueChanged(QString propertyName, QString oldStrValue, QString newStrValue) const;
    void senderValueChanged(QString sender, QString propertyName, QString oldStrValue, QString senderStrValue,
                            QString newStrValue) const;

private:
    QString m_id;
    QString m_name;
    QString m_description;
    QString m_readOnlyText;
    bool m_visible = true;
    bool m_editable = true;
    bool m_thirdFlag = true;
    bool m_fourthFlag = false;
    QList<KvPropertyChoice> m_choices;
    QStringList m_selectedChoices;
    KvErrorInfo m_status;
};

} // namespace velden::config_toolkit
