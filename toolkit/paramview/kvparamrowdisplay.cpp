/*
 * Helpers that build what column 0 of a parameter row shows. They provide shared icons created
 * once, number text for range hints, the help HTML of a parameter, and the icon and tooltip made
 * from that help and any notices. When notices exist, rowDisplay takes the icon of the most severe
 * notice and puts the notices' text above the help. Otherwise it takes the help icon with the help
 * alone, or nothing when there is no help. updateRowDisplay writes the result into a tree item.
 */
#include "toolkit/paramview/kvparamrowdisplay.h"

#include "toolkit/core/kvrichtext.h"
#include "toolkit/core/kvtoolkiticons.h"
#include "toolkit/notices/kvnoticeset.h"
#include "toolkit/paramview/zelparamview.h"

#include <QCoreApplication>
#include <QTextDocument>
#include <QTreeWidgetItem>

namespace velden::config_toolkit::paramview {

const QIcon &filterIcon()
{
    // The comma operator makes sure the toolkit resources are loaded before the icon is looked up,
    // and the function-local static does both only on the first call.
    static const QIcon icon = (ensureToolkitResources(), fixedThemeIcon(QStringLiteral("vrk-filter"), QStringLiteral("filter")));
    return icon;
}

const QIcon &resetIcon()
{
    static const QIcon icon = (ensureToolkitResources(), fixedThemeIcon(QStringLiteral("vrk-reset"), QStringLiteral("reset")));
    return icon;
}

const QIcon &helpIcon()
{
    static const QIcon icon = (ensureToolkitResources(), fixedThemeIcon(QStringLiteral("vrk-help"), QStringLiteral("help")));
    return icon;
}

const QIcon &lockIcon()
{
    static const QIcon icon = (ensureToolkitResources(), fixedThemeIcon(QStringLiteral("vrk-locked"), QStringLiteral("lock")));
    return icon;
}

QString trimmedNumberText(double value)
{
    // The decimals' trailing zeros go, and the point with them when none is left.
    QString text = QString::number(value, 'f', 6);
    if (text.contains(QLatin1Char('.'))) {
        qsizetype end = text.size();
        // The text holds a point with a digit before it, so this loop stops at the point at the
        // latest and end never drops below 1.
        while (text.at(end - 1) == QLatin1Char('0'))
            --end;
        if (text.at(end - 1) == QLatin1Char('.'))
            --end;
        text.truncate(end);
    }
    // "-0.0000001" rounds to "-0.000000"; its sign is no longer meaningful.
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    return text;
}

QString paramHelpHtml(const ZelParamView &param)
{
    // Escaped first so the description shows literally inside the HTML templates below.
    QString help = param.desc().trimmed().toHtmlEscaped();
    // The range note is added only for an editable RANGE parameter that has range information; its
    // bounds are escaped too.
    if (param.type() == static_cast<int>(ZelParamViewType::RANGE) && param.editable() && param.rangeInfo()) {
        const ZelParamRangeInfo &range = *param.rangeInfo();
        help = QCoreApplication::translate("KvParamViewWidget", "<p>%1</p><p>Valid range: %2-%3 Step: %4.</p>")
                   .arg(help, range.minimumDisplay().toHtmlEscaped(), range.maximumDisplay().toHtmlEscaped(),
                        range.incrementDisplay().toHtmlEscaped());
    }
    // An empty referenced() means unknown and adds nothing. Only an explicit false adds the note,
    // which wraps all the help built so far.
    if (param.referenced().has_value() && !*param.referenced()) {
        help = QCoreApplication::translate(
                   "KvParamViewWidget",
                   "<p>%1</p><p>This parameter is never visible, is not an exposed member, and has not yet been "
                   "referenced during an expression evaluation. It is possible that it is unused and can be removed "
                   "or that its use is conditional and the condition under which it is used has not yet occurred. "
                   "Note: Saving the design will ensure all expressions have been evaluated and the UI has been "
                   "refreshed.</p>")
                   .arg(help);
    }
    return help;
}

bool sameParamHelp(const ZelParamView &a, const ZelParamView &b)
{
    // Compares exactly the fields paramHelpHtml reads, so a refill can keep the cached help of a
    // parameter whose help would come out the same.
    return a.type() == b.type() && a.editable() == b.editable() && a.referenced() == b.referenced()
           && a.rangeInfo() == b.rangeInfo() && a.desc() == b.desc();
}

KvRowDisplay rowDisplay(const ZelParamView *param, const KvNoticeSet *notices)
{
    return param ? rowDisplay(param, notices, paramHelpHtml(*param)) : KvRowDisplay();
}

KvRowDisplay rowDisplay(const ZelParamView *param, const KvNoticeSet *notices, const QString &help)
{
    if (!param)
        return {};
    // With null or empty notices the row shows its help alone, and an empty help clears both the
    // icon and the tooltip.
    if (!notices || notices->size() < 1) {
        if (help.isEmpty())
            return {};
        // The help is escaped already; mark it as rich text so it is not escaped again.
        return {helpIcon(),
                Qt::mightBeRichText(help) ? help : QStringLiteral("<body>") + help + QStringLiteral("</body>")};
    }
    // The notices' HTML comes before the help, and the icon is the one for the most severe notice
    // type.
    return {notices->mostSevereType().icon(), toRichText(notices->formatNoticesHtml(5) + help)};
}

void updateRowDisplay(const ZelParamView *param, QTreeWidgetItem *item, const KvNoticeSet *notices)
{
    if (!item)
        return;
    const KvRowDisplay display = rowDisplay(param, notices);
    item->setData(0, Qt::DecorationRole, display.icon);
    item->setData(0, Qt::ToolTipRole, display.toolTip);
}

bool rowHiddenForOutsetImage(const ZelParamView &param)
{
    // A row is dropped only when all four hold: the parameter is IMAGE, it is an outset image, it
    // has image information and that information hides the outset link.
    return param.type() == static_cast<int>(ZelParamViewType::IMAGE) && param.isOutsetImage() && param.imageInfo() &&
           param.imageInfo()->hideOutsetLink();
}

} // namespace velden::config_toolkit::paramview
