/*
 * Exercises the undo layer: notice types looked up by code, undo commands that save to and load
 * from a QDataStream and merge repeated edits, an undo stack that asks its client for serialized
 * state and an ownership snapshot on each record, and scoped descriptions that fold nested edits
 * into one command. FakeClient stands in for the application; each test sets its state, snapshot
 * and notice kind before calling recordConfigurationState. A KvUndoStack is the registered
 * instance while it lives, and descriptions become current only while a stack exists.
 */
#include "toolkit/core/kvnoticetype.h"
#include "toolkit/core/kvundocommand.h"
#include "toolkit/core/kvundodescription.h"
#include "toolkit/core/kvundostack.h"

#include <QBuffer>
#include <QDataStream>
#include <QIcon>
#include <QImage>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>

using namespace velden::config_toolkit;

namespace {

// The key is all FakeClient compares, so two Owner objects with equal keys count as the same
// snapshot.
struct Owner : KvUndoSnapshot
{
    explicit Owner(int key) : key(key) {}
    int key;
};

// A client whose state the test sets; owners are the same when their keys are.
class FakeClient : public KvUndoStackClient
{
public:
    QByteArray serializedState() const override
    {
        // Throwing lets a test check that a failing serialization records nothing.
        if (throwOnState)
            throw std::runtime_error("cannot serialize");
        return state;
    }
    KvUndoSnapshotPtr currentSnapshot() const override { return snapshot; }
    bool isSameSnapshot(const KvUndoSnapshotPtr &a, const KvUndoSnapshotPtr &b) const override
    {
        auto *x = dynamic_cast<Owner *>(a.get());
        auto *y = dynamic_cast<Owner *>(b.get());
        // A snapshot that is null or not an Owner never matches, not even another null one.
        return x && y && x->key == y->key;
    }
    KvNoticeType mostSevereNoticeType() const override { return noticeType; }

    QByteArray state;
    KvUndoSnapshotPtr snapshot = std::make_shared<Owner>(1);
    KvNoticeType noticeType = KvNoticeType::warning();
    bool throwOnState = false;
};

// The top command is the one pushed last; the cast gives null if it is not a KvUndoCommand.
const KvUndoCommand *topCommand(const QUndoStack &stack)
{
    return dynamic_cast<const KvUndoCommand *>(stack.command(stack.count() - 1));
}

QImage imageOf(const QIcon &icon)
{
    return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
}

} // namespace

TEST(KvNoticeType, TableOfCodes)
{
    struct Case { int code; int expectedCode; const char *name; const char *plural; bool hasIcon; };
    // Codes 10 to 50 in steps of ten are known kinds; other codes, such as 0 or 15, yield the
    // empty type with code -1, no names and no icon.
    const Case cases[] = {
        {10, 10, "Error", "Errors", true},
        {20, 20, "Warning", "Warnings", true},
        {30, 30, "Task", "Tasks", true},
        {40, 40, "Info", "Infos", true},
        {50, 50, "Side Effect", "Side Effects", true},
        {0, -1, "", "", false},
        {15, -1, "", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        const KvNoticeType &type = noticeTypeInfo(c.code);
        EXPECT_EQ(type.code(), c.expectedCode);
        EXPECT_EQ(type.name(), QString::fromUtf8(c.name));
        EXPECT_EQ(type.pluralName(), QString::fromUtf8(c.plural));
        EXPECT_EQ(!type.icon().isNull(), c.hasIcon);
        // The same address on a repeat lookup shows that each code maps to one stored instance.
        EXPECT_EQ(&noticeTypeInfo(c.code), &type);
    }
}

TEST(KvNoticeType, EqualityIgnoresIconAndHtmlEmbedsPng)
{
    // Equality compares the code and singular name: a different plural and a null icon still equal
    // error(), but a different name does not.
    EXPECT_EQ(KvNoticeType(10, QStringLiteral("Error"), QStringLiteral("x"), QIcon()), KvNoticeType::error());
    EXPECT_NE(KvNoticeType(10, QStringLiteral("Fault"), QStringLiteral("Errors"), QIcon()), KvNoticeType::error());

    const KvNoticeType none;
    EXPECT_EQ(none.code(), -1);
    EXPECT_TRUE(none.icon().isNull());
    EXPECT_TRUE(none.iconHtml().isEmpty());

    const QString prefix = QStringLiteral("<img src='data:image/png;base64, ");
    const QString html = KvNoticeType::error().iconHtml();
    ASSERT_TRUE(html.startsWith(prefix));
    ASSERT_TRUE(html.endsWith(QStringLiteral("'>")));
    // The base64 payload is cut out between the prefix and the closing "'>" and decoded, to check
    // that a 16×16 PNG is embedded.
    const QByteArray png = QByteArray::fromBase64(html.mid(prefix.size(), html.size() - prefix.size() - 2).toLatin1());
    const QImage image = QImage::fromData(png, "PNG");
    EXPECT_EQ(image.size(), QSize(16, 16));

    const QString emptyHtml = KvNoticeType(1, QStringLiteral("a"), QStringLiteral("b"), QIcon()).iconHtml();
    // A type without an icon still yields the img wrapper, only with an empty payload.
    EXPECT_EQ(emptyHtml, QStringLiteral("<img src='data:image/png;base64, '>"));
}

TEST(KvUndoCommand, SaveAndLoadRoundTrip)
{
    struct Case { int id; int noticeCode; bool loadResult; int restoredCode; };
    // Each case is saved and then loaded into a fresh command; text, data and edit id come back
    // even where load reports failure.
    const Case cases[] = {
        {7, 20, true, 20},
        {-810, 50, true, 50},
        {-1, 10, false, 10},   // restored, but not a usable command
        {3, 99, true, -1},     // unknown notice code: the empty type
    };
    QUndoStack stack;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        const KvNoticeType type(c.noticeCode, QStringLiteral("n"), QStringLiteral("p"), QIcon());
        // The data holds a zero byte, and the explicit length 11 keeps it, so the round trip must
        // carry binary content.
        const KvUndoCommand saved(&stack, QStringLiteral("Changed 'x'"), QByteArray("state\0bytes", 11), nullptr, c.id,
                                  type);
        QByteArray bytes;
        {
            QDataStream out(&bytes, QIODevice::WriteOnly);
            // The stream lives in its own block, so writing has ended before the same bytes are
            // read back.
            EXPECT_TRUE(saved.save(out));
        }
        KvUndoCommand loaded(&stack);
        QDataStream in(bytes);
        EXPECT_EQ(loaded.load(in), c.loadResult);
        EXPECT_EQ(loaded.text(), saved.text());
        EXPECT_EQ(loaded.data(), saved.data());
        EXPECT_EQ(loaded.editId(), c.id);
        // An unknown code comes back as the empty type with code -1 rather than the saved 99.
        EXPECT_EQ(loaded.noticeType().code(), c.restoredCode);
        // id() is 0 after a load, whatever edit id was saved.
        EXPECT_EQ(loaded.id(), 0);
    }
}

TEST(KvUndoCommand, LoadOfTruncatedStreamFails)
{
    QUndoStack stack;
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        KvUndoCommand(&stack, QStringLiteral("t"), QByteArray("data"), nullptr, 5, KvNoticeType::task()).save(out);
    }
    // Dropping the last three bytes makes the read run short, and load must report it.
    bytes.chop(3);
    KvUndoCommand loaded(&stack);
    QDataStream in(bytes);
    EXPECT_FALSE(loaded.load(in));
}

TEST(KvUndoCommand, SaveReportsStreamFailure)
{
    QUndoStack stack;
    QByteArray bytes;
    QDataStream readOnly(&bytes, QIODevice::ReadOnly);
    // Setting WriteFailed beforehand makes save see a failed stream, so it must return false.
    readOnly.setStatus(QDataStream::WriteFailed);
    const KvUndoCommand command(&stack, QStringLiteral("t"), QByteArray("d"), nullptr, 5, KvNoticeType::task());
    EXPECT_FALSE(command.save(readOnly));
}

TEST(KvUndoCommand, MergeEditTable)
{
    struct Case {
        const char *what;
        const char *text; int id; const char *data; int ownerKey;
        const char *newText; int newId; const char *newData; int newOwnerKey;
        bool merged; const char *expectedText; int expectedId; const char *expectedData;
    };
    // Merging needs equal data and owner unless the new id is -530. The new text and id win when
    // both ids are negative and the new one has the smaller magnitude; -520 replaces the text but
    // keeps the old id; an empty old text is filled; an empty new text leaves text and id alone.
    // An INT_MIN new id leaves both as they were.
    const Case cases[] = {
        {"repeated edit: smaller id takes text and id", "A", -800, "s", 1, "B", -100, "s", 1, true, "B", -100, "s"},
        {"larger id keeps text", "A", -100, "s", 1, "B", -800, "s", 1, true, "A", -100, "s"},
        {"other sign keeps text", "A", -800, "s", 1, "B", 100, "s", 1, true, "A", -800, "s"},
        {"id 0 keeps text", "A", -800, "s", 1, "B", 0, "s", 1, true, "A", -800, "s"},
        {"empty text is filled", "", -100, "s", 1, "B", -800, "s", 1, true, "B", -800, "s"},
        {"empty new text keeps text", "A", -800, "s", 1, "", -100, "s", 1, true, "A", -800, "s"},
        {"-520 always replaces text, keeps id", "A", -100, "s", 1, "B", -520, "s", 1, true, "B", -100, "s"},
        {"other data refuses", "A", -800, "s", 1, "B", -100, "t", 1, false, "A", -800, "s"},
        {"other owner refuses", "A", -800, "s", 1, "B", -100, "s", 2, false, "A", -800, "s"},
        {"-530 takes other data and owner", "A", -800, "s", 1, "B", -530, "t", 2, true, "B", -800, "t"},
        {"-530 fills empty text, id stays", "", -800, "s", 1, "B", -530, "t", 2, true, "B", -800, "t"},
        {"magnitude of INT_MIN", "A", -5, "s", 1, "B", std::numeric_limits<int>::min(), "s", 1, true, "A", -5, "s"},
    };
    FakeClient client;
    KvUndoStack stack(&client);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each command starts as info, so the check below can tell a merged edit, which takes
        // error, from a refused one.
        KvUndoCommand command(&stack, QString::fromUtf8(c.text), QByteArray(c.data),
                              std::make_shared<Owner>(c.ownerKey), c.id, KvNoticeType::info());
        const auto newOwner = std::make_shared<Owner>(c.newOwnerKey);
        EXPECT_EQ(command.mergeEdit(QString::fromUtf8(c.newText), QByteArray(c.newData), c.newId, KvNoticeType::error(),
                                    newOwner),
                  c.merged);
        EXPECT_EQ(command.text(), QString::fromUtf8(c.expectedText));
        EXPECT_EQ(command.editId(), c.expectedId);
        EXPECT_EQ(command.data(), QByteArray(c.expectedData));
        // The notice kind follows a merged edit and stays on a refused one.
        EXPECT_EQ(command.noticeType(), c.merged ? KvNoticeType::error() : KvNoticeType::info());
        if (c.newId == -530) {
            // A -530 merge also takes on the new owner.
            EXPECT_EQ(command.owner(), newOwner);
        }
    }
}

TEST(KvUndoStack, RepeatedEditsMergeIntoOneCommand)
{
    FakeClient client;
    KvUndoStack stack(&client);
    // Constructing the stack makes it the instance that instance() returns.
    EXPECT_EQ(KvUndoStack::instance(), &stack);

    client.state = "one";
    // The first record pushes a command holding the client's state as data and the client's notice
    // kind.
    stack.recordConfigurationState(QStringLiteral("'a' Changed"), -100);
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(topCommand(stack)->noticeType(), KvNoticeType::warning());

    // Same state and same owner: folded into the last command, notice kind taken over.
    client.noticeType = KvNoticeType::error();
    client.snapshot = std::make_shared<Owner>(1);
    // -50 has a smaller magnitude than -100, so the merge replaces both text and id.
    stack.recordConfigurationState(QStringLiteral("'b' Changed"), -50);
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(topCommand(stack)->text(), QStringLiteral("'b' Changed"));
    EXPECT_EQ(topCommand(stack)->editId(), -50);
    EXPECT_EQ(topCommand(stack)->noticeType(), KvNoticeType::error());

    // A new state is a new command.
    client.state = "two";
    stack.recordConfigurationState(QStringLiteral("'c' Changed"), -100);
    ASSERT_EQ(stack.count(), 2);
    EXPECT_EQ(topCommand(stack)->data(), QByteArray("two"));

    // Same state but another owner: a command of its own.
    client.snapshot = std::make_shared<Owner>(9);
    // Key 9 differs from 1, so isSameSnapshot refuses and a third command is pushed.
    stack.recordConfigurationState(QStringLiteral("'d' Changed"), -100);
    EXPECT_EQ(stack.count(), 3);
}

TEST(KvUndoStack, RecordsNothingWithoutUsableState)
{
    FakeClient client;
    KvUndoStack stack(&client);
    client.state = "s";
    // Three refused records follow: edit id -1, an empty state, and a throwing serializer. None
    // may push a command, and the exception must not escape.
    stack.recordConfigurationState(QStringLiteral("x"), -1);
    client.state.clear();
    stack.recordConfigurationState(QStringLiteral("x"), -100);
    client.state = "s";
    client.throwOnState = true;
    stack.recordConfigurationState(QStringLiteral("x"), -100);
    EXPECT_EQ(stack.count(), 0);

    // A stack built without a client has no state to ask for, so recording does nothing.
    KvUndoStack withoutClient;
    withoutClient.recordConfigurationState(QStringLiteral("x"), -100);
    EXPECT_EQ(withoutClient.count(), 0);
}

TEST(KvUndoStack, InstanceIsClearedOnDestruction)
{
    {
        KvUndoStack stack;
        EXPECT_EQ(KvUndoStack::instance(), &stack);
    }
    // Destroying the stack unregisters it, so instance() is null again.
    EXPECT_EQ(KvUndoStack::instance(), nullptr);
}

TEST(KvUndoDescription, NestedDescriptionsCommitOneEdit)
{
    struct Case {
        const char *outerText; int outerId; const char *innerText; int innerId;
        const char *expectedText; int expectedId;
    };
    // The outer description stays current and absorbs the inner one; one command is pushed only
    // when the outer ends. An outer id of -9010 gives up its id to the inner one, but keeps its
    // text when the inner id has the larger magnitude. An empty outer text takes the inner text,
    // -520 replaces the text but keeps the id, and -1 leaves the outer untouched.
    const Case cases[] = {
        {"outer", -9010, "inner", -810, "inner", -810},
        {"outer", -810, "inner", -9010, "outer", -810},
        {"", -810, "inner", -9010, "inner", -810},
        {"outer", -9010, "inner", -9000, "inner", -9000},   // smaller magnitude wins
        {"outer", -9010, "inner", -9500, "outer", -9500},   // larger, but -9010 yields
        {"outer", -100, "inner", -520, "inner", -100},
        {"outer", -100, "inner", -1, "outer", -100},        // -1 changes nothing
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.innerId);
        FakeClient client;
        client.state = "s";
        KvUndoStack stack(&client);
        {
            KvUndoDescription outer(QString::fromUtf8(c.outerText), c.outerId);
            EXPECT_EQ(KvUndoDescription::current(), &outer);
            {
                KvUndoDescription inner(QString::fromUtf8(c.innerText), c.innerId);
                EXPECT_EQ(KvUndoDescription::current(), &outer);
            }
            // Nothing is recorded while the outer scope is still open.
            EXPECT_EQ(stack.count(), 0);
        }
        EXPECT_EQ(KvUndoDescription::current(), nullptr);
        ASSERT_EQ(stack.count(), 1);
        EXPECT_EQ(topCommand(stack)->text(), QString::fromUtf8(c.expectedText));
        EXPECT_EQ(topCommand(stack)->editId(), c.expectedId);
    }
}

TEST(KvUndoDescription, NoStackNoCurrentAndStackEndReleasesIt)
{
    {
        // No stack exists yet, so this description never becomes current.
        KvUndoDescription alone(QStringLiteral("x"), -100);
        EXPECT_EQ(KvUndoDescription::current(), nullptr);
    }
    auto stack = std::make_unique<KvUndoStack>();
    KvUndoDescription scope(QStringLiteral("x"), -100);
    EXPECT_EQ(KvUndoDescription::current(), &scope);
    // Destroying the stack drops the current description even though its scope is still open.
    stack.reset();
    EXPECT_EQ(KvUndoDescription::current(), nullptr);
}

TEST(KvUndoCommand, ActionIconsFollowEditId)
{
    struct Case { int id; bool redo; const char *image; };
    // Ids from -850 to -800 each map to a fixed image; other ids such as -5 and 0 fall back to the
    // undo or redo image for the direction asked.
    const Case cases[] = {
        {-850, false, ":/images/paste"}, {-840, true, ":/images/new"},   {-830, false, ":/images/save"},
        {-820, true, ":/images/save"},   {-810, false, ":/images/open"}, {-800, false, ":/images/import"},
        {-5, true, ":/images/redo"},     {-5, false, ":/images/undo"},   {0, true, ":/images/redo"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.image);
        const QImage expected(QString::fromLatin1(c.image));
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(imageOf(themedActionIcon(c.redo, c.id)), imageOf(QIcon(QString::fromLatin1(c.image))));
    }
    // For a fixed-image id the direction does not matter: both calls return the same cached icon.
    EXPECT_EQ(themedActionIcon(false, -850).cacheKey(), themedActionIcon(true, -850).cacheKey());

    QUndoStack plain;
    const KvUndoCommand command(&plain, QStringLiteral("t"), QByteArray("d"), nullptr, -810, KvNoticeType::error());
    // The composed command icon is offered at a single size, 32×32.
    const QIcon icon = KvUndoStack::commandIcon(&command, false, KvNoticeType::error());
    EXPECT_EQ(icon.availableSizes(), QList<QSize>{QSize(32, 32)});
}
