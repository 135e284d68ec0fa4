// Decodes arbitrary bytes as a back-end notice, fix-it or fix-it batch (the first byte
// picks which), within size limits, and runs it through the conversions and both text
// forms of the notice list. The conversions must never throw; a fix-it keeps its action,
// known or not, across the round trip; the HTML form carries no markup of a message.

#include "fuzz/kvfuzzrecord.h"
#include "rpc/gen/configurator_types.h"
#include "toolkit/notices/kvfixit.h"
#include "toolkit/notices/kvfixitbatch.h"
#include "toolkit/notices/kvlocation.h"
#include "toolkit/notices/kvnotice.h"
#include "toolkit/notices/kvnoticefixup.h"
#include "toolkit/notices/kvnoticeset.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace rpc = velden::config_hw::rpcapi;
using namespace velden::config_toolkit;
using kvfuzz::check;

namespace {

// Lets a fix-it batch travel as a notice fixup. Applying it does nothing, and equality compares
// the wrapped batches.
class BatchFixup : public KvNoticeFixup
{
public:
    explicit BatchFixup(KvFixitBatch batch) : m_batch(std::move(batch)) {}
    void apply(std::unique_ptr<KvLocation>) override {}
    QString description() const override { return m_batch.description(); }
    bool equals(const KvNoticeFixup &other) const override
    {
        return static_cast<const BatchFixup &>(other).m_batch == m_batch;
    }

private:
    KvFixitBatch m_batch;
};

void checkFixit(const rpc::Fixit &record)
{
    // The action must survive both the decoding and a full round trip through fixitToRpc.
    const KvFixit fixit = fixitFromRpc(record);
    // An unknown action is kept as it came, never read as another kind.
    check(int(fixit.action()) == int(record.action));
    const KvFixit again = fixitFromRpc(fixitToRpc(fixit));
    check(int(again.action()) == int(record.action));
    check(again.description() == fixit.description());
    check(again.armId() == fixit.armId());
    check(again.personalityTemplate().id() == fixit.personalityTemplate().id());
    // Location fields are compared only when the fix-it has a location id. Parameter fields below
    // follow the same rule with the parameter id.
    if (!fixit.locationId().isEmpty()) {
        check(again.deviceId() == fixit.deviceId());
        check(again.locationId() == fixit.locationId());
        check(again.locationDisplay() == fixit.locationDisplay());
    }
    if (!fixit.paramId().isEmpty()) {
        check(again.paramId() == fixit.paramId());
        check(again.paramValue() == fixit.paramValue());
        check(again.paramDisplay() == fixit.paramDisplay());
    }
    // Devices are compared only for SET_DEVICES, and aliases only for SET_ALIAS.
    if (fixit.action() == KvFixitAction::SET_DEVICES)
        check(again.devices() == fixit.devices());
    if (fixit.action() == KvFixitAction::SET_ALIAS)
        check(again.aliases() == fixit.aliases());
}

void checkBatch(const rpc::FixitBatch &record)
{
    const KvFixitBatch batch(record);
    // The batch must keep every fix-it on the way in and on the way back out, and its description
    // must survive the round trip.
    check(batch.fixits().size() == record.fixits.size());
    for (const rpc::Fixit &fixit : record.fixits)
        checkFixit(fixit);
    const rpc::FixitBatch back = fixitBatchToRpc(batch);
    check(back.fixits.size() == record.fixits.size());
    check(KvFixitBatch(back).description() == batch.description());
}

// What is left of the HTML once the form's own markup is taken out holds no tag.
void checkHtml(const QString &html, const KvNotices &notices)
{
    // The icon of each notice type and the paragraph tags are the form's own markup. Once they are
    // stripped, any '<' or '>' left over would have to come unescaped from notice text.
    QString rest = html;
    for (const KvNotice &notice : notices)
        rest.remove(notice.type().iconHtml());
    rest.remove(QStringLiteral("<p>"));
    rest.remove(QStringLiteral("</p>"));
    check(!rest.contains(QLatin1Char('<')) && !rest.contains(QLatin1Char('>')));
}

void checkNotice(const rpc::Notice &record)
{
    KvNoticeFixupList fixups;
    // Each lone fix-it is checked and then wrapped in a batch of one. Each batch is checked and
    // then wrapped whole.
    for (const rpc::Fixit &fixit : record.fixits) {
        checkFixit(fixit);
        fixups.append(std::make_shared<BatchFixup>(KvFixitBatch(fixitFromRpc(fixit))));
    }
    for (const rpc::FixitBatch &batch : record.fixitBatches) {
        checkBatch(batch);
        fixups.append(std::make_shared<BatchFixup>(KvFixitBatch(batch)));
    }
    const KvNotice notice = noticeFromRpc(record, fixups);
    // A decoded notice always has a location, and its path has four parts.
    check(notice.location() != nullptr);
    check(notice.location()->path().size() == 4);
    // Decoding the same record with the same fixups must give an equal notice.
    check(notice == noticeFromRpc(record, fixups));
    check(notice.message() == QString::fromStdString(record.message));

    // The set holds three notices: the original, a copy with its error demoted to a task, and a
    // side-effect notice added afterwards.
    KvNotice demoted = notice;
    demoted.demoteErrorToTask();
    KvNoticeSet set(KvNotices{notice, demoted});
    set.add(KvNoticeType::sideEffect(), notice.location(), notice.message(), fixups);
    // Every row is read in each of five columns only to make sure the reads do not throw.
    for (int row = 0; row < set.size(); ++row) {
        for (int column = 0; column < 5; ++column)
            (void)set.data(row, column, Qt::UserRole);
    }
    (void)set.mostSevereType();
    (void)set.distinctTypes();
    // With any limit other than 0, including 1, the original message must appear escaped in the
    // HTML and as it is in the plain text.
    for (int limit : {-1, 0, 1, 2}) {
        const QString text = set.formatNoticesText(limit);
        const QString html = set.formatNoticesHtml(limit);
        checkHtml(html, set.notices());
        if (limit != 0)
            check(html.contains(notice.message().toHtmlEscaped()) && text.contains(notice.message()));
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Inputs that are empty or larger than 1 MiB (1048576 bytes) are skipped.
    if (size < 1 || size > (1u << 20))
        return 0;
    // The kind byte is taken modulo 3: 0 is a notice, 1 a fix-it and 2 a batch. For example, 5
    // gives a batch.
    const uint8_t kind = data[0] % 3;
    ++data;
    --size;
    if (kind == 0) {
        rpc::Notice record;
        // Records that readRecord refuses are skipped without any checks.
        if (kvfuzz::readRecord(data, size, record))
            checkNotice(record);
    } else if (kind == 1) {
        rpc::Fixit record;
        if (kvfuzz::readRecord(data, size, record))
            checkFixit(record);
    } else {
        rpc::FixitBatch record;
        if (kvfuzz::readRecord(data, size, record))
            checkBatch(record);
    }
    return 0;
}
