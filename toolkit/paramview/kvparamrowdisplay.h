#pragma once

#include <QIcon>
#include <QString>
#include <QVariant>

class QTreeWidgetItem;

namespace velden::config_toolkit {

class KvNoticeSet;
class ZelParamView;

namespace paramview {

/// Icons of the parameter view, built once.
const QIcon &filterIcon();
const QIcon &resetIcon();
const QIcon &helpIcon();
const QIcon &lockIcon();

/// The number with at most 6 decimals, trailing zeros and a bare decimal point removed.
QString trimmedNumberText(double value);

/// The help of a row as escaped HTML: the description, the valid range of an editable
/// RANGE parameter and the note on an unreferenced parameter.
QString paramHelpHtml(const ZelParamView &param);
/// Whether paramHelpHtml gives the two parameters the same help.
bool sameParamHelp(const ZelParamView &a, const ZelParamView &b);

/// Column 0's icon and tooltip of a row as updateRowDisplay sets them (invalid values clear).
struct KvRowDisplay
{
    QVariant icon;
    QVariant toolTip;
};
KvRowDisplay rowDisplay(const ZelParamView *param, const KvNoticeSet *notices);
/// The same with the parameter's paramHelpHtml given.
KvRowDisplay rowDisplay(const ZelParamView *param, const KvNoticeSet *notices, const QString &help);

/// Sets column 0's icon and tooltip of a row from its parameter's help and its notices;
/// without a parameter both are cleared. A null item does nothing.
void updateRowDisplay(const ZelParamView *param, QTreeWidgetItem *item, const KvNoticeSet *notices);

/// True for an outset IMAGE parameter whose link is hidden: it gets no row.
bool rowHiddenForOutsetImage(const ZelParamView &param);

} // namespace paramview
} // namespace velden::config_toolkit
