#pragma once

#include <QMessageBox>
#include <QObject>
#include <QString>

namespace velden::config_toolkit {

/// The questions a file manager asks before it closes or opens a document.
class IKvFileManagerUserPrompts : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~IKvFileManagerUserPrompts() override;

    /// Whether to save a modified document first: Yes, No (only when offerDiscard) or Cancel.
    virtual QMessageBox::StandardButton askSaveModified(bool offerDiscard) = 0;
    /// The document to open; empty when the user cancelled.
    virtual QString askOpenFileName() = 0;
};

} // namespace velden::config_toolkit
