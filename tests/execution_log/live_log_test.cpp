// A log whose writer is still running: the last record of the newest segment may be cut off
// because it is being written. With the root's writer lock held, the readers report the sound
// prefix, clean and in use, and recovery recovers it; without a live writer the same bytes are
// damage, exactly as for any torn record.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "execution_log/log_test_support.h"
#include "execution_log/log_writer_presence.h"
#include "execution_log/recovery.h"
#include "execution_log/segment_chain.h"
#include "execution_log/segmented_wal_report.h"
#include "qx/qx.h"

namespace qx::exec {
namespace {

using qx_test::Bytes;

constexpr std::size_t kRecords = 12;
constexpr std::uint64_t kRecordLen = 80 + 20;

class LiveLog : public ::testing::Test {
  public:
    void SetUp() override {
        // Three records a segment: segments 1 to 4 hold records 1 to 12.
        qx_test::write_log(root(), qx_test::note_records(kRecords, 20),
                           {SyncMode::Never, 64, 3 * kRecordLen});
        auto ids = list_segment_ids(root());
        ASSERT_TRUE(ids);
        ASSERT_EQ(ids->size(), 4u);
        auto chain = scan_segment_root(root());
        ASSERT_TRUE(chain && !chain->failure);
        next_link_ = chain->totals.next_link;
    }

    const std::string& root() const { return dir_.path(); }

    // The first `cut` bytes of record 13, appended to segment `id`.
    void append_torn_record(WalSegmentId id, std::size_t cut) {
        Bytes record;
        qx_test::append_record(record, {.kind = 7,
                                        .sequence = kRecords + 1,
                                        .payload = "note-12.............",
                                        .prev_header_checksum = next_link_});
        Bytes bytes = qx_test::read_file_bytes(segment_path(root(), id));
        bytes.insert(bytes.end(), record.begin(), record.begin() + static_cast<long>(cut));
        qx_test::write_segment(root(), id, bytes);
    }

    // Holds the root's writer lock as a running writer does.
    fs::FileLock hold_writer_lock() {
        auto lock = fs::FileLock::try_exclusive(fs::join(root(), kWalWriterLockFileName));
        EXPECT_TRUE(lock && *lock);
        return lock && *lock ? std::move(**lock) : fs::FileLock();
    }

    // The report, with the first damage's message and the checksum link after its sound
    // records left out: its position is compared, while those two are the readers' own values,
    // checked where they are made.
    SegmentedWalIntegrityReport inspect() {
        auto r = inspect_segmented_wal_root(root());
        EXPECT_TRUE(r) << log_message(r.error());
        if (r && r->first_damage) {
            EXPECT_FALSE(r->first_damage->message.empty());
            r->first_damage->message.clear();
            r->first_damage->sound_part.next_link = 0;
        }
        return r ? *r : SegmentedWalIntegrityReport{};
    }

    std::string recovery_outcome() {
        auto r = recover_execution_state(root(), std::nullopt, false);
        if (!r) {
            return log_message(r.error());
        }
        return "recovered up to " + std::to_string(r->replay.last_sequence.value_or(0)) + ", " +
               std::to_string(r->replay.bytes) + " bytes";
    }

    qx_test::ScratchDir dir_;
    std::uint64_t next_link_ = 0;
};

SegmentedWalIntegrityReport sound(std::uint64_t records, bool in_use) {
    SegmentedWalIntegrityReport r;
    r.segments = 4;
    r.records = records;
    r.bytes = records * kRecordLen;
    r.first_sequence = 1;
    r.last_sequence = records;
    r.in_use = in_use;
    return r;
}

// The scan stops at segment 4, whose first `sound` records (from sequence 10) are sound: the
// totals are those of segments 1 to 3, and the first damage is the record after those.
SegmentedWalIntegrityReport damaged(bool in_use, std::uint64_t sound_in_4 = 3) {
    SegmentedWalIntegrityReport r = sound(9, in_use);
    r.checksum_failures = 1;
    r.clean = false;
    LogDamage d;
    d.segment = 4;
    d.sequence = 10 + sound_in_4;
    d.offset = sound_in_4 * kRecordLen;
    d.sound_part.records = sound_in_4;
    d.sound_part.bytes = d.offset;
    if (sound_in_4 > 0) {
        d.sound_part.first_sequence = 10;
        d.sound_part.last_sequence = 9 + sound_in_4;
    }
    d.sound_part.next_sequence = d.sequence;
    r.first_damage = d;
    return r;
}

TEST_F(LiveLog, ATornLastRecordIsBeingWrittenWhileTheWriterLockIsHeld) {
    for (const std::size_t cut :
         {std::size_t{1}, std::size_t{79}, std::size_t{80}, std::size_t{99}}) {
        SCOPED_TRACE(cut);
        dir_.clear();
        SetUp();
        append_torn_record(4, cut);
        {
            const fs::FileLock lock = hold_writer_lock();
            EXPECT_EQ(inspect(), sound(kRecords, true));
            EXPECT_EQ(recovery_outcome(), "recovered up to 12, 1200 bytes");
            auto in_use = log_root_in_use(root());
            ASSERT_TRUE(in_use);
            EXPECT_TRUE(*in_use);
        }
        // The writer gone, the same bytes are a torn record: damage, as for any dead log.
        EXPECT_EQ(inspect(), damaged(false));
        EXPECT_EQ(recovery_outcome(), "segmented WAL integrity validation failed");
    }
}

TEST_F(LiveLog, OnlyATornEndOfTheNewestSegmentIsForgiven) {
    struct Case {
        const char* name;
        void (*damage)(LiveLog&);
        SegmentedWalIntegrityReport with_writer;
    };
    const Case cases[] = {
        {"torn end of an older segment",
         [](LiveLog& t) {
             t.append_torn_record(4, 50);
             qx_test::write_segment(t.root(), 5, {});
         },
         [] {
             SegmentedWalIntegrityReport r = damaged(true);
             r.segments = 5;
             return r;
         }()},
        {"whole last record with a bad checksum",
         [](LiveLog& t) {
             const std::string path = segment_path(t.root(), 4);
             Bytes bytes = qx_test::read_file_bytes(path);
             bytes.back() ^= 1;
             qx_test::write_file_bytes(path, bytes);
         },
         damaged(true, 2)},
        {"nothing torn", [](LiveLog&) {}, sound(kRecords, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dir_.clear();
        SetUp();
        c.damage(*this);
        const fs::FileLock lock = hold_writer_lock();
        EXPECT_EQ(inspect(), c.with_writer);
    }
}

// The C interface: the integrity report of a live log is clean, and the new export says why.
TEST_F(LiveLog, ExportsReportALiveLogCleanAndInUse) {
    append_torn_record(4, 30);
    qx_segmented_wal_integrity_report_t report{};
    std::uint8_t in_use = 7;
    {
        const fs::FileLock lock = hold_writer_lock();
        ASSERT_EQ(qx_execution_segmented_wal_integrity_report(root().c_str(), &report),
                  QX_STATUS_OK);
        EXPECT_EQ(report.clean, 1u);
        EXPECT_EQ(report.records, kRecords);
        EXPECT_EQ(report.last_sequence, kRecords);
        ASSERT_EQ(qx_execution_wal_root_in_use(root().c_str(), &in_use), QX_STATUS_OK);
        EXPECT_EQ(in_use, 1u);
    }
    ASSERT_EQ(qx_execution_segmented_wal_integrity_report(root().c_str(), &report), QX_STATUS_OK);
    EXPECT_EQ(report.clean, 0u);
    EXPECT_EQ(report.checksum_failures, 1u);
    ASSERT_EQ(qx_execution_wal_root_in_use(root().c_str(), &in_use), QX_STATUS_OK);
    EXPECT_EQ(in_use, 0u);

    // Arguments and roots as for the integrity report; *out_in_use untouched on failure.
    const std::string missing = dir_ / "missing";
    struct Case {
        const char* root;
        bool with_out;
        qx_status_t status;
    };
    const Case cases[] = {
        {nullptr, true, QX_STATUS_INVALID_ARGUMENT},
        {root().c_str(), false, QX_STATUS_INVALID_ARGUMENT},
        {" ", true, QX_STATUS_INVALID_ARGUMENT},
        {missing.c_str(), true, QX_STATUS_IO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root == nullptr ? "NULL" : c.root);
        std::uint8_t out = 7;
        EXPECT_EQ(qx_execution_wal_root_in_use(c.root, c.with_out ? &out : nullptr), c.status);
        EXPECT_EQ(out, 7u);
    }
}

}  // namespace
}  // namespace qx::exec
