#pragma once

#include "toolkit/core/kvnoticetype.h"
#include "toolkit/notices/kvnotice.h"

#include <QObject>
#include <QString>

namespace velden::config_toolkit {

/// One in-memory configuration of a tool that keeps it in a file of its own: the modified
/// flag, the loading phase, the notices and the signals views and the undo stack follow.
class KvConfigurationBase : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isModified READ isModified WRITE setModified NOTIFY modifiedChanged)
public:
    /// The four integers are kept for the derived configuration; the base never reads them.
    KvConfigurationBase(int first, int second, int third, QObject *parent, int fourth);
    ~KvConfigurationBase() override;

    bool isModified() const { return m_isModified; }
    /// Stores the flag and emits modifiedChanged() every time.
    void setModified(bool modified);

    /// The smallest type code among the notices, the first such notice's type;
    /// Side Effect when there are none.
    virtual KvNoticeType mostSevereNoticeType() const;
    virtual bool isFlagSet() const;
    /// Appends the current notices; the base has none.
    virtual void getNotices(KvNotices &notices) const;
    /// Loading sequence: configLoading, loadContents, configLoaded, then setModified(false).
    virtual void reload();
    virtual void loadContents();

    /// The notices as numbered lines joined with "\n"; empty without notices.
    QString noticesText() const;
    /// No notice has the Error type.
    bool hasNoErrors() const;

    int first() const { return m_first; }
    int second() const { return m_second; }
    int third() const { return m_third; }
    int fourth() const { return m_fourth; }

    /// True while reload() runs; users set and clear it around their own bulk changes.
    bool loading = false;

public slots:
    virtual void onConfigLoaded();

signals:
    void configurationChanged(QString description, int id);
    void modifiedChanged();
    void configLoading();
    void configLoaded();
    void widgetLayoutChanged();
    void undoExecutionStart();
    void undoExecutionEnd();

private:
    int m_first;
    int m_second;
    int m_third;
    int m_fourth;
    bool m_isModified = false;
};

} // namespace velden::config_toolkit
