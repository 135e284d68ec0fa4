#pragma once

#include <QString>

#include <boost/noncopyable.hpp>

namespace velden::config_toolkit {

/// A request to create a new document, as the user prompts hand it to a file manager.
class KvOpenNewFileData : private boost::noncopyable
{
public:
    KvOpenNewFileData() = default;
    KvOpenNewFileData(int dialogResult, QString path);
    virtual ~KvOpenNewFileData();

    /// 1 (an accepted dialog) when the request is to be carried out.
    int dialogResult = 0;
    /// The document to create.
    QString path;
};

} // namespace velden::config_toolkit
