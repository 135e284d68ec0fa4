#include "toolkit/paramview/kvitemdelegate.h"

namespace velden::config_toolkit::paramview {

KvItemDelegate::KvItemDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

KvItemDelegate::~KvItemDelegate() = default;

} // namespace velden::config_toolkit::paramview
