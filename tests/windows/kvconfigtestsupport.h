#pragma once

#include "tests/windows/kvconfigtoys.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velden::config_toolkit::configtest {

/// A window over a toy manager; the undo storage file starts absent.
class ConfigWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile::remove(KvConfigUndoStack::undoStorageFilePath());
        window = std::make_unique<ToyWindow>();
        window->setConfigFileManager(&manager);
        stack = window->configUndoStack();
    }
    void TearDown() override
    {
        window.reset();
        QFile::remove(KvConfigUndoStack::undoStorageFilePath());
    }

    /// Resets the stack on the value, then makes one edit per value.
    void editSeries(const QString &start, const QStringList &values)
    {
        manager.config.value = start;
        stack->resetToCurrentState();
        for (const QString &v : values)
            manager.config.edit(v, QStringLiteral("Change ") + v);
    }

    ToyFileManager manager;
    std::unique_ptr<ToyWindow> window;
    KvConfigUndoStack *stack = nullptr;
};

inline QStringList numbered(const QString &prefix, int n)
{
    QStringList list;
    for (int i = 1; i <= n; ++i)
        list << prefix + QString::number(i);
    return list;
}

} // namespace velden::config_toolkit::configtest
