// The segment-root layer both write-ahead logs stand on: segment names, listing a root under
// each log's rules, the writer lock, creating a segment durably, and the sync vocabulary.
#include "support/segment_root.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "execution_log/wal_segments.h"
#include "helpers/scratch_dir.h"
#include "persist/market_data_segmented/segment_metadata.h"
#include "support/fault_injecting_file_system.h"
#include "support/file_system.h"
#include "support/segment_root_lock.h"
#include "support/sync_policy.h"

namespace qx {
namespace {

using exec::kOrderManagerLogLayout;
using persist::wal::kMarketDataWalLayout;
using Kind = SegmentListingError::Kind;

constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();

// What listing a root holding some entries gives: the ids, or the error's kind.
struct Listed {
    std::vector<std::uint64_t> ids;
    std::optional<Kind> refused;
    friend bool operator==(const Listed&, const Listed&) = default;
};

// Printing lets gtest show expected and actual values when a comparison fails. The kind prints as
// its underlying number.
std::ostream& operator<<(std::ostream& os, const Listed& l) {
    if (l.refused) {
        return os << "refused " << static_cast<int>(*l.refused);
    }
    os << "ids";
    for (const std::uint64_t id : l.ids) {
        os << ' ' << id;
    }
    return os;
}

// Reduces a listing to its ids in the order list_segment_files gave them, or to the error kind
// alone, dropping the rest of the error.
Listed list(const std::string& root, const SegmentRootLayout& layout) {
    auto listed = list_segment_files(root, layout);
    if (!listed) {
        return {{}, listed.error().kind};
    }
    Listed out;
    for (const ListedSegment& s : *listed) {
        out.ids.push_back(s.id);
    }
    return out;
}

Listed ids(std::vector<std::uint64_t> v) {
    return {std::move(v), std::nullopt};
}
Listed refused(Kind kind) {
    return {{}, kind};
}
const Listed kNothing = ids({});

// Each format pads the id with zeros to its width: 20 digits for one log, 12 for the other, none
// for width 0. Longer ids are written unpadded, and every name must parse back to the same id.
TEST(SegmentNames, EachLogPadsToItsWidthAndLongerIdsAreWrittenInFull) {
    struct Case {
        SegmentNameFormat format;
        std::uint64_t id;
        const char* name;
    };
    const Case cases[] = {
        {kMarketDataWalLayout.names, 1, "segment-00000000000000000001.qxmw"},
        {kMarketDataWalLayout.names, kMax, "segment-18446744073709551615.qxmw"},
        {kOrderManagerLogLayout.names, 0, "wal-000000000000.qxwal"},
        {kOrderManagerLogLayout.names, 42, "wal-000000000042.qxwal"},
        {kOrderManagerLogLayout.names, 1000000000000ull, "wal-1000000000000.qxwal"},
        {{"x-", ".y", 0}, 7, "x-7.y"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_segment_name(c.format, c.id), c.name);
        const ParsedSegmentName back = parse_segment_name(c.format, c.name);
        EXPECT_EQ(back.match, ParsedSegmentName::Match::Id) << c.name;
        EXPECT_EQ(back.id, c.id) << c.name;
    }
}

// One entry in a root, listed under each log's rules: the market-data log refuses a root with
// a segment-like name it cannot read; the order-manager log skips it.
TEST(SegmentRootListing, EachLogAcceptsSkipsOrRefusesANameByItsOwnRules) {
    struct Case {
        const char* name;
        Listed market_data;
        Listed order_manager;
    };
    // Under the market-data rules, an unpadded or plus-signed id is accepted. A name with the
    // right prefix and suffix is refused when its middle is empty, not digits, negative or past
    // the 64-bit maximum, and also when the id is zero. The order-manager rules accept id zero and
    // skip every unreadable name. Neither lists a temporary suffix, other letter case, the lock
    // file or a manifest.
    const Case cases[] = {
        {"segment-00000000000000000001.qxmw", ids({1}), kNothing},
        {"segment-7.qxmw", ids({7}), kNothing},
        {"segment-+5.qxmw", ids({5}), kNothing},
        {"segment-.qxmw", refused(Kind::BadName), kNothing},
        {"segment-x.qxmw", refused(Kind::BadName), kNothing},
        {"segment--1.qxmw", refused(Kind::BadName), kNothing},
        {"segment-18446744073709551616.qxmw", refused(Kind::BadName), kNothing},
        {"segment-00000000000000000000.qxmw", refused(Kind::ZeroId), kNothing},
        {"segment-1.qxmw.tmp", kNothing, kNothing},
        {"segment-1.QXMW", kNothing, kNothing},
        {"wal-000000000003.qxwal", kNothing, ids({3})},
        {"wal-3.qxwal", kNothing, ids({3})},
        {"wal-+3.qxwal", kNothing, ids({3})},
        {"wal-0.qxwal", kNothing, ids({0})},
        {"wal-.qxwal", kNothing, kNothing},
        {"wal-+.qxwal", kNothing, kNothing},
        {"wal-1a.qxwal", kNothing, kNothing},
        {"wal-18446744073709551616.qxwal", kNothing, kNothing},
        {"wal-1\xff.qxwal", kNothing, kNothing},
        {"WAL-1.qxwal", kNothing, kNothing},
        {"writer.lock", kNothing, kNothing},
        {"manifest.qxmm", kNothing, kNothing},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh directory, so each listing sees exactly one entry.
        qx_test::ScratchDir dir;
        dir.write(c.name, "");
        EXPECT_EQ(list(dir.path(), kMarketDataWalLayout), c.market_data) << c.name;
        EXPECT_EQ(list(dir.path(), kOrderManagerLogLayout), c.order_manager) << c.name;
    }
}

TEST(SegmentRootListing, DuplicatesDirectoriesAndOrderFollowTheLayout) {
    qx_test::ScratchDir dir;
    for (const char* name : {"segment-3.qxmw", "segment-00000000000000000002.qxmw",
                             "wal-000000000002.qxwal", "wal-2.qxwal", "wal-10.qxwal"}) {
        dir.write(name, "");
    }
    ASSERT_EQ(::mkdir((dir / "segment-9.qxmw").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((dir / "wal-9.qxwal").c_str(), 0755), 0);
    // Directories are not segments to one log; the other does not look.
    EXPECT_EQ(list(dir.path(), kMarketDataWalLayout), ids({2, 3}));
    // The order-manager layout lists the directory wal-9.qxwal and keeps both spellings of id 2.
    // Ids come back ascending: 2, 2, 9, 10.
    EXPECT_EQ(list(dir.path(), kOrderManagerLogLayout), ids({2, 2, 9, 10}));

    dir.write("segment-2.qxmw", "");
    // Adding segment-2.qxmw beside the padded name for 2 gives the market-data layout two files
    // for one id, which it refuses as a whole.
    EXPECT_EQ(list(dir.path(), kMarketDataWalLayout), refused(Kind::DuplicateId));

    // A root that does not exist lists as empty under both layouts. A root that is a file is an Io
    // error carrying the system text for ENOTDIR.
    EXPECT_EQ(list(dir / "absent", kMarketDataWalLayout), kNothing);
    EXPECT_EQ(list(dir / "absent", kOrderManagerLogLayout), kNothing);
    auto not_a_dir = list_segment_files(dir / "wal-2.qxwal", kOrderManagerLogLayout);
    ASSERT_FALSE(not_a_dir);
    EXPECT_EQ(not_a_dir.error().kind, Kind::Io);
    EXPECT_EQ(not_a_dir.error().io_text, fs::errno_text(ENOTDIR));
}

TEST(SegmentRootLock, ASecondWriterIsRefusedInTheLogsOwnWordsUntilTheFirstLetsGo) {
    qx_test::ScratchDir dir;
    const std::string root = dir.path();
    // segment_root_in_use only probes, so it reports false before any lock and takes none itself.
    ASSERT_EQ(segment_root_in_use(root).value(), false);
    {
        auto first = lock_segment_root(root, kMarketDataWalLayout);
        ASSERT_TRUE(first) << first.error();
        EXPECT_EQ(segment_root_in_use(root).value(), true);
        auto second = lock_segment_root(root, kMarketDataWalLayout);
        ASSERT_FALSE(second);
        EXPECT_EQ(second.error(), "market-data WAL root is locked by another writer: " + root);
        // The lock belongs to the root, not the layout: the order-manager layout is refused while
        // the market-data lock is held. Each refusal names its own log.
        auto other = lock_segment_root(root, kOrderManagerLogLayout);
        ASSERT_FALSE(other);
        EXPECT_EQ(other.error(), "order-manager log root is locked by another writer: " + root);
    }
    // Leaving the block releases first, so the root is free again and the other layout may lock
    // it.
    EXPECT_EQ(segment_root_in_use(root).value(), false);
    EXPECT_TRUE(lock_segment_root(root, kOrderManagerLogLayout));
    EXPECT_EQ(segment_root_in_use(dir / "absent").value(), false);
}

// A durable segment's directory entry is synced before the file is handed out; a failed
// directory sync is reported, and the file made is handed over all the same.
TEST(SegmentFiles, ANewSegmentsEntryIsSyncedWhenDurable) {
    // Each case sets durability and an optional failing operation, then gives the expected
    // directory syncs, whether the call reported success, and whether the file came back open.
    struct Case {
        bool durable;
        std::optional<fs::FsOp> failing;
        std::uint64_t dir_syncs;
        bool reported_ok;
        bool file_handed_over;
    };
    const Case cases[] = {
        {true, std::nullopt, 1, true, true},
        {false, std::nullopt, 0, true, true},
        {true, fs::FsOp::SyncDir, 1, false, true},
        {true, fs::FsOp::Open, 0, false, false},
    };
    for (const Case& c : cases) {
        qx_test::ScratchDir dir;
        fs::FaultInjectingFileSystem faults;
        if (c.failing) {
            // The fault makes the named operation fail with EIO for the scratch directory's path.
            faults.add(fs::Fault::on(*c.failing, dir.path()).with(EIO));
        }
        fs::File file;
        fs::Status made;
        {
            // The fault-injecting file system is installed only around the create call, so the
            // checks after it run against the real one.
            const fs::ScopedFileSystem installed(faults);
            made = create_segment_file(dir.path(), "wal-000000000001.qxwal", c.durable, file);
        }
        const std::string label =
            std::string(c.durable ? "durable" : "not durable") +
            (c.failing ? std::string(", failing ") + fs::op_name(*c.failing) : "");
        // A failed open makes no directory sync and hands out no file. A failed directory sync is
        // reported, yet the file is still open.
        EXPECT_EQ(faults.calls(fs::FsOp::SyncDir), c.dir_syncs) << label;
        EXPECT_EQ(bool(made), c.reported_ok) << label;
        if (!made) {
            EXPECT_EQ(made.error(), fs::errno_text(EIO)) << label;
        }
        EXPECT_EQ(file.is_open(), c.file_handed_over) << label;
    }
    // Create-new: an existing segment is never taken over.
    qx_test::ScratchDir dir;
    dir.write("wal-000000000001.qxwal", "old");
    fs::File file;
    const fs::Status again = create_segment_file(dir.path(), "wal-000000000001.qxwal", true, file);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), fs::errno_text(EEXIST));
}

// segment_is_full is true only when the segment already holds bytes and bytes plus incoming exceed
// target. An empty segment takes 1000 into a target of 100, and 60 + 40 = 100 fits while 60 + 41
// does not.
TEST(SegmentRotation, AnEmptySegmentTakesAnythingAndIdsEndAtTheLargest) {
    struct Case {
        std::uint64_t bytes, incoming, target;
        bool full;
    };
    const Case cases[] =
        {
            {0, 1000, 100, false},  {100, 0, 100, false}, {60, 40, 100, false},
            {60, 41, 100, true},    {100, 1, 100, true},  {200, 1, 100, true},
            {1, kMax, kMax, false},  // the sum saturates at the largest value, not past it
        };
    for (const Case& c : cases) {
        EXPECT_EQ(segment_is_full(c.bytes, c.incoming, c.target), c.full)
            << c.bytes << " + " << c.incoming << " vs " << c.target;
    }
    EXPECT_EQ(next_segment_id(1), 2u);
    EXPECT_EQ(next_segment_id(kMax - 1), kMax);
    // At the largest id there is no next one, and the call returns nullopt instead of wrapping to
    // 0.
    EXPECT_EQ(next_segment_id(kMax), std::nullopt);
    EXPECT_EQ(segment_ids_exhausted_text(kMarketDataWalLayout),
              "market-data WAL segment id space is exhausted");
    EXPECT_EQ(segment_ids_exhausted_text(kOrderManagerLogLayout),
              "order-manager log segment id space is exhausted");
}

// due_after_record(n) tells whether n unsynced records call for a sync: never and on_segment_end
// never do, every_record always does, and every_n_records(3) does from 3 on. Only never depends on
// the NeverMeans reading: segments stay durable under NoRecordSyncs and not under NoSyncs.
TEST(SyncPolicy, WhenEachModeSyncsRecordsAndSegments) {
    struct Case {
        SyncPolicy policy;
        std::vector<bool> due_after;  // for 1, 2, 3, 4 unsynced records
        bool segments_if_never_keeps_them;
        bool segments_if_never_means_none;
    };
    const Case cases[] = {
        {SyncPolicy::never(), {false, false, false, false}, true, false},
        {SyncPolicy::every_record(), {true, true, true, true}, true, true},
        {SyncPolicy::every_n_records(3), {false, false, true, true}, true, true},
        {SyncPolicy::on_segment_end(), {false, false, false, false}, true, true},
    };
    for (const Case& c : cases) {
        const int mode = static_cast<int>(c.policy.mode);
        for (std::uint64_t n = 1; n <= 4; ++n) {
            EXPECT_EQ(c.policy.due_after_record(n), c.due_after[n - 1]) << mode << " " << n;
        }
        EXPECT_EQ(c.policy.durable_segments(NeverMeans::NoRecordSyncs),
                  c.segments_if_never_keeps_them)
            << mode;
        EXPECT_EQ(c.policy.durable_segments(NeverMeans::NoSyncs), c.segments_if_never_means_none)
            << mode;
        EXPECT_FALSE(c.policy.interval_is_zero()) << mode;
    }
    // Only an interval of 0 counts as zero, and a default-constructed policy equals
    // on_segment_end.
    EXPECT_TRUE(SyncPolicy::every_n_records(0).interval_is_zero());
    EXPECT_EQ(SyncPolicy{}, SyncPolicy::on_segment_end());
}

}  // namespace
}  // namespace qx
