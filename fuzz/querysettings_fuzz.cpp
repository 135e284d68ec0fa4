// The suite settings file is shared by every tool of the suite and may hold anything: the
// store reads arbitrary bytes, and a write must either be refused (the file stays byte for
// byte) or keep every member that is not a setting of the store.
#include "fuzz/fuzzscratchfile.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

using namespace tessaly::zel::zelqueryapi;

namespace {

struct Fixture
{
    QString path;
    QueryAPIErrorList errors;
    std::unique_ptr<Settings> store;
};

const char *const kKeys[] = {"operating_mode", "proxy_mode",       "proxy_server",      "lcs_path",
                             "information_level", "manifestdb_system_url", "git_insteadof", "enabled_eap",
                             nullptr,          "global_path",      "manifest_loc_path", "tools_paths",
                             "sdk_id",         "sdk_version",      "git_safe_directory", "check_eap_on_app_load",
                             "custom_git_path"};

SettingEntry row(int id)
{
    return SettingEntry(id, 0, QString::fromLatin1(kKeys[id]), QString::fromLatin1(kKeys[id]), false, {}, {}, {},
                        QStringLiteral("d"), {});
}

Fixture &fixture()
{
    static Fixture *f = [] {
        auto *fixture = new Fixture;
        fixture->path = kvfuzz::scratchFolder().filePath(QStringLiteral("settings.json"));
        qputenv("TEST_SETTINGS_FILE", QFile::encodeName(fixture->path));
        fixture->store = std::make_unique<Settings>(&fixture->errors, nullptr);
        for (int id = 0; id <= 16; ++id) {
            if (kKeys[id])
                fixture->store->addSetting(row(id));
        }
        return fixture;
    }();
    return *f;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    fixture();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Fixture &f = fixture();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    kvfuzz::writeScratchFile(QStringLiteral("settings.json"), data, size);
    f.errors.clear();
    f.store->addSetting(row(int(size % 8))); // a forced read of the file
    for (int id = 0; id <= 17; ++id) {
        f.store->value(id);
        f.store->valueSource(id);
    }

    const QJsonDocument before = QJsonDocument::fromJson(bytes);
    const bool readable = before.isObject() && !before.isEmpty();
    // A new value every time: the store keeps values across inputs, and an equal one writes nothing.
    static qint64 runs = 0;
    const QString value = QString::number(++runs);
    const bool written = f.store->setValue(SettingSdkId, value);
    const QByteArray after = [&] {
        QFile file(f.path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    if (!readable) {
        if (written || after != bytes)
            std::abort(); // an unreadable file must never be replaced
        return 0;
    }
    if (!written)
        return 0;
    const QJsonObject top = QJsonDocument::fromJson(after).object();
    const QJsonObject old = before.object();
    for (auto it = old.begin(); it != old.end(); ++it) {
        if (it.key() != QLatin1String("zel") && top.value(it.key()) != it.value())
            std::abort(); // another tool's member was lost
    }
    if (top.value(QLatin1String("zel")).toObject().value(QLatin1String("sdk_id")).toString() != value)
        std::abort();
    return 0;
}
