// A pack registry file may hold anything: the scan of a folder with that one file never throws,
// returns true, and records at most one pack, one disabled early access pack or one tool folder.
#include "fuzz/fuzzscratchfile.h"
#include "query/api/isettings.h"
#include "query/api/queryapierrorlist.h"
#include "query/core/logger.h"
#include "query/core/orvanepackdb.h"
#include "query/core/packscanner.h"

#include <QDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace tessaly::zel::zelqueryapi;

namespace {

class EnabledEap : public ISettings
{
public:
    QVariant value(int id) override { return id == SettingEnabledEap ? QVariant(QStringLiteral(" eap-x ")) : QVariant(); }
    SettingEntry entry(int) override { return {}; }
    bool contains(int id) const override { return id == SettingEnabledEap; }
    bool setValue(int, const QVariant &) override { return false; }
    void setChoices(int, const QStringList &) override {}
    QStringList choices(int) override { return {}; }
    SettingValueSource valueSource(int) override { return {}; }
    QList<SettingEntry> entries() const override { return {}; }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QDir registry(kvfuzz::scratchFolder().filePath(QStringLiteral("registry")));
    static const bool prepared = [&registry] {
        // A pack folder and a tool folder for relative paths to find.
        return QDir().mkpath(registry.filePath(QStringLiteral("pack/tools")))
               && QDir().mkpath(registry.filePath(QStringLiteral("tool")));
    }();
    if (!prepared)
        std::abort();
    kvfuzz::writeScratchFile(QStringLiteral("registry/r.json"), data, size);

    static Logger logger;
    static const auto settings = std::make_shared<EnabledEap>();
    QueryAPIErrorList errors;
    QStringList toolDirectories;
    auto db = std::make_shared<OrvanePackDb>();
    PackScanner scanner(logger, errors, db, toolDirectories);
    if (!scanner.scan(registry, settings))
        std::abort();

    const qsizetype recorded = db->packCount() + db->disabledEarlyAccessGuids().size() + toolDirectories.size();
    if (recorded > 1)
        std::abort();
    // An added pack passed every check: nothing was reported for it.
    if (db->packCount() == 1) {
        for (const auto &error : errors) {
            if (error.severity() >= 3)
                std::abort();
        }
    }
    (void)db->earlyAccessFeatureIds();
    return 0;
}
