/*
 * Reads and writes two settings of the query layer's environment: the information level, kept as
 * the text low, medium or high, and the enabled Early Access Pack, which is checked against the
 * pack database. The pack functions accept a null environment and treat it like one with no pack
 * enabled. The level functions need an environment but cope with missing settings.
 */
#include "shared/suitesettings.h"

#include "query/api/iorvaneenv.h"
#include "query/api/iorvanepackdb.h"
#include "query/api/isettings.h"
#include "query/api/orvanepack.h"
#include "query/api/queryapierror.h"
#include "shared/logginglevels.h"

#include <QCoreApplication>

namespace tessaly::zel::shared_toolkit {

using zelqueryapi::SettingEnabledEap;
using zelqueryapi::SettingInformationLevel;

namespace {
// A blank or missing value gives an empty id after trimming, which callers treat as no pack
// enabled.
QString enabledEarlyAccessPack(IOrvaneEnv *env)
{
    if (!env)
        return {};
    const auto settings = env->settings();
    if (!settings)
        return {};
    return settings->value(SettingEnabledEap).toString().trimmed();
}
} // namespace

// Any text other than low or high, in any case, reads as medium, and so do missing settings.
int informationLevelText(IOrvaneEnv &env)
{
    const auto settings = env.settings();
    if (!settings)
        return InformationMedium;
    const QString text = settings->entry(SettingInformationLevel).value().toString();
    if (text.compare(QLatin1String("low"), Qt::CaseInsensitive) == 0)
        return InformationLow;
    if (text.compare(QLatin1String("high"), Qt::CaseInsensitive) == 0)
        return InformationHigh;
    return InformationMedium;
}

void setInformationLevel(IOrvaneEnv &env, int level)
{
    const auto settings = env.settings();
    if (!settings)
        return;
    // Any level other than Low and High is stored as medium; without settings nothing is stored.
    QString text = QStringLiteral("medium");
    if (level == InformationLow)
        text = QStringLiteral("low");
    else if (level == InformationHigh)
        text = QStringLiteral("high");
    settings->setValue(SettingInformationLevel, text);
}

std::optional<QueryAPIError> earlyAccessPackNotice(IOrvaneEnv *env)
{
    // An empty id returns early, so env is dereferenced below only when enabledEarlyAccessPack
    // found it non-null.
    const QString featureId = enabledEarlyAccessPack(env);
    if (featureId.isEmpty())
        return std::nullopt;
    const auto packDb = env->packDb();
    const auto pack = packDb ? packDb->findPackByFeatureId(featureId) : nullptr;
    // A found pack gives an INFO notice with its title. An id without a pack, or with no pack
    // database, gives an ERROR that names the id.
    if (pack)
        return QueryAPIError(INFO, QStringLiteral("%1 is enabled<lifetime>reset</lifetime>").arg(pack->title()));
    return QueryAPIError(ERROR, QCoreApplication::translate("shared_toolkit",
                                                            "Early Access Pack %1 is enabled but not found on disk")
                                    .arg(featureId));
}

bool isEarlyAccessPackActive(IOrvaneEnv *env)
{
    const QString featureId = enabledEarlyAccessPack(env);
    if (featureId.isEmpty())
        return false;
    // The same lookup as earlyAccessPackNotice, reduced to whether the pack exists.
    const auto packDb = env->packDb();
    return packDb && packDb->findPackByFeatureId(featureId);
}

} // namespace tessaly::zel::shared_toolkit
