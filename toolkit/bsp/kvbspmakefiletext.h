#pragma once

#include "toolkit/bsp/bsprecords.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace velden::config_toolkit {

/// The bytes of "bsp.mk" as lines, with what a write needs to give the user's bytes back.
struct KvMakefileText
{
    QList<QString> lines;    ///< without their terminators
    QList<QString> lineEnds; ///< each line's own terminator ("\n", "\r\n" or "" for a last line without one)
    /// The terminator of the first terminated line; empty when the file has no line feed.
    QString lineBreak;
    bool utf8 = true;          ///< false: the bytes were not valid UTF-8 and are kept as Latin-1
    bool byteOrderMark = false; ///< the file began with a UTF-8 byte-order mark
};

/// Splits the bytes into lines: a line ends at a line feed (a carriage return just before it
/// belongs to the terminator); a carriage return alone ends no line; a last line without a line
/// feed is still a line. Bytes that are not valid UTF-8 are read as Latin-1.
KvMakefileText splitMakefileBytes(const QByteArray &bytes);

/// The file bytes of the lines: each line followed by its own terminator when it has one, else
/// by the line break; a line that is not the last is never run into the next (a line feed when
/// the file had no line break). Same encoding and byte-order mark as the file was read with.
QByteArray joinMakefileLines(const KvMakefileText &text);

/// Reads the assignments of the lines into the map (appending to each variable's list) and
/// moves the conditional depth along; line indexes count from firstLine.
void scanMakefileAssignments(const QList<QString> &lines, int firstLine, QMap<QString, QList<MakefileAssignment>> &variables,
                             int &depth);

/// The assignment line of a variable: the name, the operator and the values joined by blanks.
QString makefileAssignmentLine(const QString &name, const MakefileAssignment &assignment);

} // namespace velden::config_toolkit
