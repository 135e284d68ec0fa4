#pragma once

#include "shared/logginglevels.h"

#include <QObject>
#include <QString>

namespace tessaly::zel::shared_toolkit {

/// Relays the source's startStep, finishStep and verboseOutput, which carry a nesting level, to
/// the wrapper's signals of the same names without it, for levels up to limit.
template <typename Source, typename Wrapper>
void relaySteps(Source *source, Wrapper *wrapper, int limit)
{
    QObject::connect(source, &Source::startStep, wrapper, [wrapper, limit](int level, const QString &step) {
        if (level <= limit)
            emit wrapper->startStep(step);
    });
    QObject::connect(source, &Source::finishStep, wrapper,
                     [wrapper, limit](int level, const QString &step, bool success) {
                         if (level <= limit)
                             emit wrapper->finishStep(step, success);
                     });
    QObject::connect(source, &Source::verboseOutput, wrapper, [wrapper, limit](int level, const QString &step) {
        if (level <= limit)
            emit wrapper->verboseOutput(step);
    });
}

/// Relays startingGitCommand and finishedGitCommand when the wrapper's level is WARNING or more.
template <typename Source, typename Wrapper>
void relayGitCommands(Source *source, Wrapper *wrapper, int level)
{
    if (level < WARNING)
        return;
    QObject::connect(source, &Source::startingGitCommand, wrapper, &Wrapper::startingGitCommand);
    QObject::connect(source, &Source::finishedGitCommand, wrapper, &Wrapper::finishedGitCommand);
}

} // namespace tessaly::zel::shared_toolkit
