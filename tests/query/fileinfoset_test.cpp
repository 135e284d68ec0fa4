// The set of file infos the asset scan keeps: entries looked up by their lower-cased absolute
// path, then compared as QFileInfo compares them.
#include "query/core/projects/fileinfoset.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tessaly::zel::zelqueryapi;

namespace {

TEST(FileInfoSet, FindsAnEntryUnderAnyCaseOfItsPathThatLeadsToIt)
{
    QTemporaryDir root;
    const QString dir = root.path();
    for (const char *name : {"dir", "other", "\xc3\xa9t\xc3\xa9", "k"})
        ASSERT_TRUE(QDir().mkpath(dir + "/" + QString::fromUtf8(name)));
    // Links whose names lower-case to their targets' names: ASCII, Latin-1 and the Kelvin sign,
    // which lower-cases to an ASCII "k"; and one of another name.
    const struct
    {
        const char *link;
        const char *target;
        bool found;
    } cases[] = {
        {"DIR", "dir", true},
        {"Dir", "dir", true},
        {"\xc3\x89T\xc3\x89", "\xc3\xa9t\xc3\xa9", true},
        {"\xe2\x84\xaa", "k", true},
        {"alias", "dir", false},
        {"OTHER", "dir", false},
    };
    FileInfoSet set;
    for (const char *name : {"dir", "\xc3\xa9t\xc3\xa9", "k"})
        EXPECT_TRUE(set.insert(QFileInfo(dir + "/" + QString::fromUtf8(name))));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link);
        const QString link = dir + "/" + QString::fromUtf8(c.link);
        ASSERT_TRUE(QFile::link(dir + "/" + QString::fromUtf8(c.target), link));
        EXPECT_EQ(set.contains(QFileInfo(link)), c.found);
        FileInfoSet copy = set;
        EXPECT_EQ(copy.insert(QFileInfo(link)), !c.found);
        QFile::remove(link);
    }
    // Same path: found; same letters in another case without a link: another entry.
    EXPECT_TRUE(set.contains(QFileInfo(dir + "/dir")));
    ASSERT_TRUE(QDir().mkpath(dir + "/Other"));
    EXPECT_TRUE(set.insert(QFileInfo(dir + "/other")));
    EXPECT_TRUE(set.insert(QFileInfo(dir + "/Other")));
    EXPECT_FALSE(set.insert(QFileInfo(dir + "/Other")));
    EXPECT_EQ(set.size(), 5);
}

} // namespace
