/*
 * Defines the three categories with their default minimum message level.
 */
#include "toolkit/core/logcategories.h"

Q_LOGGING_CATEGORY(lcLocal, "LOCAL", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDevelopment, "development", QtFatalMsg)
Q_LOGGING_CATEGORY(lcPerformance, "performance", QtFatalMsg)
