#pragma once

#include "toolkit/core/kverrorinfo.h"
#include "toolkit/core/kvxmlattributes.h"
#include "toolkit/devicedb/kvdatafileresult.h"

#include <QBuffer>
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

#include <exception>
#include <functional>
#include <future>
#include <memory>

namespace velden::config_toolkit::devicedb::viewlodra {

/// The loader of one kind of lodra data file: path and validation flag in, the
/// file's record or an error out.
template <typename T>
using KvLodraLoader = KvDataFileLoader<T>;

/// What the loading frame needs to know of one kind of data file.
struct KvLodraFileFormat
{
    /// The local name the first element must have.
    QString rootElement;
    /// The schemas (":/dtd/...") of every version; the root's namespace picks one.
    QStringList schemaPaths;
    /// The root is checked by readRootNamespace ("Expected '%1' element.") and its
    /// reader looks at the namespace itself, instead of the name test.
    bool rootByNamespace = false;
    /// The failure of a file that does not open: "%1" the path, "%2" the file's error.
    const char *openFailure = "%1: %2";
};

/// Opens the file and reads its content, unpacked. Errors name the file.
KvErrorInfo readLodraDataFile(const QString &path, QByteArray &content, const char *openFailure = "%1: %2");
/// Validates the unpacked content against the schema of its root namespace, so a
/// packed file validates like its plain form. Errors name file, line and column.
std::future<KvErrorInfo> startLodraValidation(const QString &path, const QByteArray &content,
                                              const KvLodraFileFormat &format);
/// Moves to the first start element and checks its name; raises on the reader
/// when it is another element. False when the root reader must not run.
bool enterLodraRoot(QXmlStreamReader &reader, const KvLodraFileFormat &format);
/// The default namespace declared on the element at which the reader stands.
QString rootDefaultNamespace(const QXmlStreamReader &reader);
/// "%1(%2,%3): %4" with the reader's position and error.
KvErrorInfo lodraReaderError(const QString &path, const QXmlStreamReader &reader);
/// A failure for an exception that escaped while loading.
KvErrorInfo lodraExceptionError(const QString &path, const std::exception *exception);

/// Checks the root's "xml_version" (a decimal int at most highestVersion); raises
/// "Unsupported version %1" otherwise.
bool checkXmlVersion(QXmlStreamReader &reader, int highestVersion);

/// Reads the unpacked content with the root reader; with validate, validated as well (a file
/// that fails gives the validation's error, whatever was read). Under strict, numbers must also
/// have the schemas' form.
template <typename T>
KvResultOrError<std::shared_ptr<T>> readLodraContent(
    const QString &path, const QByteArray &content, bool validate, bool strict, const KvLodraFileFormat &format,
    const std::function<std::shared_ptr<T>(QXmlStreamReader &)> &readRoot)
{
    std::future<KvErrorInfo> validation;
    if (validate)
        validation = startLodraValidation(path, content, format);
    // Through a device, so the reader decodes the text a piece at a time instead of keeping a
    // second, wider copy of the whole document.
    QBuffer buffer;
    buffer.setData(content);
    buffer.open(QIODevice::ReadOnly);
    QXmlStreamReader reader(&buffer);
    const KvStrictNumberScope strictNumbers(strict);
    std::shared_ptr<T> record;
    if (enterLodraRoot(reader, format))
        record = readRoot(reader);
    // A file that fails validation gives the validation's error, whatever was read.
    if (validation.valid()) {
        const KvErrorInfo validated = validation.get();
        if (validated.isError())
            return validated;
    }
    if (reader.hasError() || !record)
        return lodraReaderError(path, reader);
    return KvResultOrError<std::shared_ptr<T>>(std::move(record));
}

/// The loading frame: the root reader gets the reader on the root element and
/// returns the record, raising any problem on the reader. With validation on, a
/// file that fails it gives the validation's error. Nothing thrown while loading
/// leaves the frame: it becomes the error result.
template <typename T>
KvResultOrError<std::shared_ptr<T>> loadLodraDataFile(
    const QString &path, bool validate, const KvLodraFileFormat &format,
    const std::function<std::shared_ptr<T>(QXmlStreamReader &)> &readRoot)
{
    try {
        QByteArray content;
        const KvErrorInfo status = readLodraDataFile(path, content, format.openFailure);
        if (status.isError())
            return status;
        // A validated file's numbers must also have the schemas' form.
        return readLodraContent<T>(path, content, validate, validate, format, readRoot);
    } catch (const std::exception &e) {
        return lodraExceptionError(path, &e);
    } catch (...) {
        return lodraExceptionError(path, nullptr);
    }
}

} // namespace velden::config_toolkit::devicedb::viewlodra
