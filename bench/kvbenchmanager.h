#pragma once

// The design-file manager of the benchmarks that open a design on the stand-in back end:
// it reaches the built server directly, with the generated library, and its prompts
// write to standard error instead of showing a box.

#include "toolkit/design/kvdesignfilemanager.h"
#include "toolkit/design/kvdesignfileuserprompts.h"
#include "toolkit/design/kvserverconnection.h"
#include "toolkit/design/kvserverlauncher.h"

#include <QUndoStack>

#include <filesystem>
#include <iostream>
#include <vector>

namespace kvbench {

namespace client = velden::config_hw::client;
using velden::config_toolkit::KvDesignFileManager;
using velden::config_toolkit::KvDesignFileUserPrompts;
using velden::config_toolkit::KvResultOrError;

// Prompts that write to standard error instead of showing a box.
class QuietPrompts : public KvDesignFileUserPrompts
{
public:
    using KvDesignFileUserPrompts::showError;
    void showError(const QString &text, const QString &info, const QString &) override
    {
        std::cerr << "error: " << text.toStdString() << ' ' << info.toStdString() << '\n';
    }
    void showWarning(const QString &text, const QString &info, const QString &) override
    {
        std::cerr << "warning: " << text.toStdString() << ' ' << info.toStdString() << '\n';
    }
    void showInformation(const QString &, const QString &, const QString &) override {}
    bool askWarningQuestion(const QString &, const QString &, const QString &) override { return false; }
    QMessageBox::StandardButton askSaveModified(bool) override { return QMessageBox::No; }
    bool confirmDeleteLock(const std::string &, const std::string &) override { return false; }
    void beginBusy() override {}
    void endBusy() override {}
};

// The manager reaching the built stand-in directly, with the generated library.
class BenchManager : public KvDesignFileManager
{
public:
    BenchManager(QString server, QString library)
        : KvDesignFileManager(std::nullopt, new QuietPrompts, new QUndoStack, nullptr, false)
        , m_server(std::move(server))
        , m_library(std::move(library))
    {
    }

    client::ClientResult<ServerConnection> connectToServer(const QString &path, const QStringList &libraries, bool,
                                                           const QStringList &) override
    {
        std::vector<std::filesystem::path> libs;
        for (const QString &library : libraries)
            libs.push_back(library.toStdString());
        return client::openServerConnection("bench", m_server.toStdString(), 4, path.toStdString(), libs, false, {},
                                            nullptr);
    }
    KvResultOrError<QStringList> loadLibraryInfo(const QString &) override { return QStringList{m_library}; }

private:
    QString m_server;
    QString m_library;
};

} // namespace kvbench
