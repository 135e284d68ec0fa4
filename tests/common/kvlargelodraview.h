#pragma once

#include <QString>

namespace kvtest {

/// How large the generated lodra view is.
struct LargeLodraViewOptions
{
    int cores = 8;
    int modules = 400;
    int customData = 200;
    int features = 8000;
};

/// Where the generated lodra view lies.
struct LargeLodraView
{
    QString viewFolder;   // "<part folder>/lodra_4.0"
    QString viewXml;      // its view.xml (the View format)
    QString featuresFile; // its features data file, plain XML
};

/// Writes a valid lodra view into the part folder: cores, every data-file element,
/// module package files and custom-data locations by the hundred in view.xml, and a
/// features file of many features with their types. The same options always give
/// the same bytes.
LargeLodraView writeLargeLodraView(const QString &partFolder, const LargeLodraViewOptions &options = LargeLodraViewOptions());

} // namespace kvtest
