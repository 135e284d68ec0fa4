#pragma once

#include "toolkit/windows/kvopennewfiledata.h"

#include <QStringList>

namespace velden::config_toolkit {

/// A request to create a new design: the path and the MPNs of its devices, in order.
class KvDesignData : public KvOpenNewFileData
{
public:
    KvDesignData() = default;
    KvDesignData(int dialogResult, QString path, QStringList mpnList);
    ~KvDesignData() override;

    QStringList mpnList;
};

} // namespace velden::config_toolkit
