#pragma once

#include <QLoggingCategory>

// The program's own messages ("LOCAL", info and up) and the two diagnostic
// categories that stay silent unless a filter rule enables them.
Q_DECLARE_LOGGING_CATEGORY(lcLocal)
Q_DECLARE_LOGGING_CATEGORY(lcDevelopment)
Q_DECLARE_LOGGING_CATEGORY(lcPerformance)
