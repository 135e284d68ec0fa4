#include "toolkit/devicedb/viewstudio/kvdisplaytexts.h"

#include <QRegularExpression>

#include <functional>
#include <set>

namespace velden::config_toolkit::devicedb::viewstudio {

QString shiftIndexKeys(const QString &text, unsigned int offset)
{
    static const QRegularExpression bareIdx(QStringLiteral("\\$idx(?!\\{)"));
    static const QRegularExpression inst(QStringLiteral("\\$inst"));
    static const QRegularExpression levelKey(QStringLiteral("\\$idx\\{([0-9]+)\\}"));

    QString result = text;
    result.replace(bareIdx, QStringLiteral("$idx{0}"));
    result.replace(inst, QStringLiteral("$idx{1}"));

    // Only the levels written in the text are raised, highest first, so that a raised
    // key never meets its level again; walking every level down from the highest
    // would take billions of steps for a key near the int limit.
    std::set<int, std::greater<int>> levels;
    QRegularExpressionMatchIterator it = levelKey.globalMatch(result);
    while (it.hasNext()) {
        // A number that does not fit an int counts as 0.
        levels.insert(it.next().captured(1).toInt());
    }
    for (const int level : levels) {
        const QString from = QStringLiteral("$idx{%1}").arg(level);
        const QString to = QStringLiteral("$idx{%1}").arg(static_cast<qint64>(level) + offset);
        result.replace(from, to, Qt::CaseSensitive);
    }
    return result;
}

QString expandDisplayTexts(const QString &templateText, const std::vector<QString> &displayNames,
                           const std::vector<QString> &displayPaths)
{
    QString result = templateText;
    const std::size_t count = displayNames.size();
    for (std::size_t i = 0; i < count && i < displayPaths.size(); ++i) {
        const std::size_t distance = count - i;
        const unsigned int offset = static_cast<unsigned int>(distance);
        const QString number = QString::number(distance);
        result.replace(QStringLiteral("$display_name{%1}").arg(number), shiftIndexKeys(displayNames[i], offset),
                       Qt::CaseSensitive);
        result.replace(QStringLiteral("$display_path{%1}").arg(number), shiftIndexKeys(displayPaths[i], offset),
                       Qt::CaseSensitive);
    }
    return result;
}

} // namespace velden::config_toolkit::devicedb::viewstudio
