#pragma once

// The table form of the hardware data-file loader tests: each document is loaded
// with and without validation and its outcome compared with the expected text.

#include "tests/common/kvlodrahwtext.h"
#include "tests/devicedb/devicedbtestfiles.h"
#include "toolkit/devicedb/kvlodradatafile.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

namespace kvtest {

struct HwCase
{
    const char *name;
    QByteArray document;
    /// Valid against the schema: validation gives the same outcome; otherwise it fails.
    bool schemaValid;
    /// The record's text, or "error -1: F(line,column): message".
    QString outcome;
};

/// Runs the cases through the loader; wrap, when given, makes the document of a
/// case that holds only the root's content.
template <typename T>
void expectHwCases(velden::config_toolkit::KvResultOrError<std::shared_ptr<T>> (*load)(const QString &, bool),
                   std::initializer_list<HwCase> cases,
                   QByteArray (*wrap)(const QByteArray &) = nullptr)
{
    DataFiles files;
    for (const HwCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = files.write(QStringLiteral("hw.kvdata"), wrap ? wrap(c.document) : c.document);
        EXPECT_EQ(outcomeText(load(path, false), path).toStdString(), c.outcome.toStdString());
        const QString validated = outcomeText(load(path, true), path);
        if (c.schemaValid)
            EXPECT_EQ(validated.toStdString(), c.outcome.toStdString());
        else
            EXPECT_TRUE(validated.startsWith(QLatin1String("error"))) << validated.toStdString();
    }
}

/// Each document, with and without validation, gives the loader the outcome that the stream
/// reader's road alone (readRoot over the same bytes, validated alike) gives.
template <typename T>
void expectLikeStreamRoad(velden::config_toolkit::KvResultOrError<std::shared_ptr<T>> (*load)(const QString &, bool),
                          const velden::config_toolkit::devicedb::viewlodra::KvLodraFileFormat &format,
                          std::shared_ptr<T> (*readRoot)(QXmlStreamReader &),
                          const std::vector<std::pair<const char *, QByteArray>> &documents)
{
    using velden::config_toolkit::devicedb::viewlodra::readLodraContent;
    DataFiles files;
    for (const auto &[name, document] : documents) {
        SCOPED_TRACE(name);
        const QString path = files.write(QStringLiteral("hw.kvdata"), document);
        for (const bool validate : {false, true}) {
            SCOPED_TRACE(validate ? "validated" : "not validated");
            const QString streamed =
                outcomeText(readLodraContent<T>(path, document, validate, validate, format, readRoot), path);
            EXPECT_EQ(outcomeText(load(path, validate), path).toStdString(), streamed.toStdString());
        }
    }
}

/// The syntax every reader must read as the stream reader reads it, written into a document
/// that begins with an XML declaration and has no DOCTYPE: comments, instructions, text,
/// references and CDATA between all elements; UTF-16 with a byte order mark; a prefixed root
/// (its children then in no namespace); an element after
/// the root; a document type; an unclosed root; another root; no element at all.
inline std::vector<std::pair<const char *, QByteArray>> syntaxForms(const QByteArray &document)
{
    const qsizetype rootStart = document.indexOf('<', document.indexOf("?>"));
    const qsizetype nameEnd = document.indexOf(' ', rootStart);
    const QByteArray root = document.mid(rootStart + 1, nameEnd - rootStart - 1);
    const qsizetype rootEnd = document.indexOf('>', rootStart) + 1;
    const QByteArray closing = "</" + root + ">";

    QByteArray between = document;
    between.replace("><", "><!-- c --><?pi x?>t&amp;&#x41;<![CDATA[<x>]]>\n\t<");
    const QString wide = QString::fromUtf8(QByteArray(document).replace("?>", " encoding=\"UTF-16\"?>"));
    QByteArray utf16("\xFF\xFE");
    utf16.append(reinterpret_cast<const char *>(wide.utf16()), wide.size() * 2);
    QByteArray prefixed = document;
    prefixed.replace("<" + root + " xmlns=", "<p:" + root + " xmlns:p=").replace(closing, "</p:" + root + ">");
    QByteArray otherRoot = document;
    otherRoot.replace("<" + root + " ", "<" + root + "X ").replace(closing, "</" + root + "X>");
    return {
        {"comments, instructions, text, references and CDATA between elements", between},
        {"UTF-16 with a byte order mark", utf16},
        {"a prefixed root", prefixed},
        {"an element after the root", document + "<" + root + "/>\n"},
        {"a document type", document.left(rootStart) + "<!DOCTYPE " + root + " []>" + document.mid(rootStart)},
        {"an unclosed root", document.left(document.lastIndexOf(closing))},
        {"a root left open at its first child", document.left(rootEnd) + "<" + root},
        {"another root", otherRoot},
        {"no element", document.left(rootStart)},
    };
}

} // namespace kvtest
