#pragma once

#include <QList>
#include <QObject>
#include <QString>

namespace velden::config_toolkit {

class KvProperty;
class KvPropertyString;

/// A named group of properties with child groups; relays its properties' changes with
/// its own name in front. The lists do not own their elements.
class KvProperties : public QObject
{
    Q_OBJECT
public:
    KvProperties(const QString &id, const QString &name, QObject *parent = nullptr);
    ~KvProperties() override;

    const QString &name() const;
    KvPropertyString *header() const { return m_header; }
    const QList<KvProperty *> &properties() const { return m_properties; }
    const QList<KvProperties *> &children() const { return m_children; }

    virtual void addProperty(KvProperty *property);
    void addChildGroup(KvProperties *group);
    /// The first property of this collection (not of its children) with that id, or null.
    KvProperty *property(const QString &id) const;

    /// Swaps the group with the one before it, and their property blocks in this collection's
    /// list when they lie there next to each other. A first group or a stranger changes nothing.
    void moveGroupUp(KvProperties *child);
    void moveGroupDown(KvProperties *child);

signals:
    void propertyValueChanged(QString propertiesName, QString propertyName, QString oldStrValue,
                              QString newStrValue);
    void senderPropertyValueChanged(QString propertiesName, QString senderName, QString propertyName,
                                    QString senderStrValue, QString oldStrValue, QString newStrValue);

public slots:
    /// Asks every listener to re-read all values (valueChanged with three empty texts per property).
    virtual void onConfigLoaded();
    virtual void onPropertyValueChanged(QString propertyName, QString oldStrValue, QString newStrValue);
    virtual void onSenderPropertyValueChanged(QString senderName, QString propertyName, QString senderStrValue,
                                              QString oldStrValue, QString newStrValue);

private:
    KvPropertyString *m_header;
    QList<KvProperty *> m_properties;
    QList<KvProperties *> m_children;
};

} // namespace velden::config_toolkit
