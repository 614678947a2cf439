// A log written by the engine's durable journal, then broken on purpose in the ways a disk or
// an operator breaks logs. Each break gives the integrity report and the scan message the log's
// readers promise, and recovery refuses the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "durable_journal_workload.h"
#include "execution_log/durable_journal.h"
#include "execution_log/log_test_support.h"
#include "execution_log/recovery.h"
#include "execution_log/segment_scan.h"
#include "execution_log/segmented_wal_report.h"
#include "execution_log/wal_segments.h"
#include "helpers/scratch_dir.h"
#include "qx/qx.h"
#include "support/fnv.h"
#include "support/little_endian.h"

namespace qx::exec {
namespace {

using Bytes = qx_test::Bytes;

// Per segment of the clean log: its path, records, bytes, first and last sequence, and the
// header checksum of its last record.
struct SegmentFacts {
    std::string path;
    std::uint64_t records = 0;
    std::uint64_t bytes = 0;
    WalSequence first = 0;
    WalSequence last = 0;
};

class DamagedLog : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = dir_ / "log";
        WalLogWriterOptions options;
        options.sync = SyncMode::Never;
        options.segment_target_bytes = 4096;  // a few records per segment
        auto journal = DurableJournal::open(root_, options);
        ASSERT_TRUE(journal);
        ExecutionEngine engine = qx_test::workload_engine(*std::move(journal));
        qx_test::Workload workload(99);
        for (int i = 0; i < 40; ++i) {
            workload.step(engine);
        }
        auto ids = list_segment_ids(root_);
        ASSERT_TRUE(ids);
        for (WalSegmentId id : *ids) {
            const std::string path = segment_path(root_, id);
            auto scan = scan_segment_file(path, next_, link_);
            ASSERT_TRUE(scan);
            if (scan->records == 0) {
                continue;  // the empty segment a writer leaves is not part of the story
            }
            segments_.push_back(
                {path, scan->records, scan->bytes, *scan->first_sequence, *scan->last_sequence});
            next_ = scan->next_sequence;
            link_ = scan->next_link;
        }
        ASSERT_GE(segments_.size(), 4u);
        auto clean = inspect_segmented_wal_root(root_);
        ASSERT_TRUE(clean && clean->clean);
    }

    // The report of the damaged root, as the C export gives it.
    qx_segmented_wal_integrity_report_t c_report() const {
        qx_segmented_wal_integrity_report_t r{};
        EXPECT_EQ(qx_execution_segmented_wal_integrity_report(root_.c_str(), &r), QX_STATUS_OK);
        return r;
    }

    // Records and bytes of the first `n` segments.
    std::pair<std::uint64_t, std::uint64_t> totals_before(std::size_t n) const {
        std::uint64_t records = 0;
        std::uint64_t bytes = 0;
        for (std::size_t i = 0; i < n; ++i) {
            records += segments_[i].records;
            bytes += segments_[i].bytes;
        }
        return {records, bytes};
    }

    // The message of the scan that meets the damage in segment `index`.
    std::string scan_message(std::size_t index) const {
        WalSequence next = 1;
        std::uint64_t link = 0;
        for (std::size_t i = 0; i < index; ++i) {
            next = segments_[i].last + 1;
        }
        if (index > 0) {
            // the header checksum of the last record before segment `index`
            const Bytes prev = qx_test::read_file_bytes(segments_[index - 1].path);
            std::size_t at = 0;
            while (at < prev.size()) {
                const std::uint32_t len = le::get<std::uint32_t>(prev.data() + at + 12);
                link = le::get<std::uint64_t>(prev.data() + at + kWalHeaderChecksumOffset);
                at += kWalHeaderLen + len;
            }
        }
        auto scan = scan_segment_file(segments_[index].path, next, link);
        return scan ? std::string("clean") : log_message(scan.error());
    }

    std::string recovery_failure() const {
        auto r = recover_execution_state(root_, std::nullopt, false);
        return r ? std::string("recovered") : log_message(r.error());
    }

    qx_test::ScratchDir dir_;
    std::string root_;
    std::vector<SegmentFacts> segments_;
    WalSequence next_ = 1;
    std::uint64_t link_ = 0;
};

std::string hex(std::uint64_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
    return buf;
}

TEST_F(DamagedLog, EachBreakIsReportedWhereItIsWithItsKind) {
    const SegmentFacts& second = segments_[1];
    const Bytes clean_second = qx_test::read_file_bytes(second.path);
    const std::uint64_t stored_header_sum =
        le::get<std::uint64_t>(clean_second.data() + kWalHeaderChecksumOffset);
    const std::uint64_t stored_payload_sum = le::get<std::uint64_t>(clean_second.data() + 64);

    struct Case {
        const char* what;
        std::function<void()> damage;
        std::size_t damaged_segment;  // the report counts the segments before it
        bool sequence_failure;        // otherwise a checksum failure
        std::function<std::string()> message;
    };
    const Case cases[] = {
        {"torn last record",
         [&] {
             const SegmentFacts& last = segments_.back();
             std::filesystem::resize_file(last.path, last.bytes - 1);
         },
         segments_.size() - 1, false,
         [&] {
             // The last record's length is what its header says; one byte of it is missing.
             const Bytes b = qx_test::read_file_bytes(segments_.back().path);
             std::size_t at = 0;
             std::uint64_t required = 0;
             while (at < b.size()) {
                 required = kWalHeaderLen + le::get<std::uint32_t>(b.data() + at + 12);
                 if (at + required > b.size()) {
                     break;
                 }
                 at += required;
             }
             return "truncated WAL frame: required " + std::to_string(required) + ", actual " +
                    std::to_string(required - 1);
         }},
        {"flipped bit in a header",
         [&] {
             Bytes b = clean_second;
             b[16] ^= 0x04;  // the first record's sequence
             qx_test::write_file_bytes(second.path, b);
         },
         1, false,
         [&] {
             Bytes b = clean_second;
             b[16] ^= 0x04;
             return "Header checksum mismatch: expected " + hex(stored_header_sum) + ", actual " +
                    hex(fnv1a64(b.data(), kWalHeaderChecksumOffset));
         }},
        {"flipped bit in a payload",
         [&] {
             Bytes b = clean_second;
             b[kWalHeaderLen + 10] ^= 0x20;
             qx_test::write_file_bytes(second.path, b);
         },
         1, false,
         [&] {
             Bytes b = clean_second;
             b[kWalHeaderLen + 10] ^= 0x20;
             const std::uint32_t len = le::get<std::uint32_t>(b.data() + 12);
             return "Payload checksum mismatch: expected " + hex(stored_payload_sum) + ", actual " +
                    hex(fnv1a64(b.data() + kWalHeaderLen, len));
         }},
        {"flipped bit in a link, header checksum made to match",
         [&] {
             Bytes b = clean_second;
             b[56] ^= 0x01;  // the link to the previous record
             le::put(b.data() + kWalHeaderChecksumOffset,
                     fnv1a64(b.data(), kWalHeaderChecksumOffset));
             qx_test::write_file_bytes(second.path, b);
         },
         1, true,
         [&] { return "WAL checksum link mismatch at sequence " + std::to_string(second.first); }},
        {"missing middle segment", [&] { std::filesystem::remove(second.path); }, 1, true,
         [&] {
             return "WAL sequence gap: expected " + std::to_string(second.first) + ", actual " +
                    std::to_string(segments_[2].first);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string message = c.message();
        // Damage a fresh copy of the clean log each time.
        const std::string pristine = dir_ / "pristine";
        std::filesystem::remove_all(pristine);
        std::filesystem::copy(root_, pristine);
        c.damage();
        if (std::string(c.what) != "missing middle segment") {
            EXPECT_EQ(scan_message(c.damaged_segment), message);
        } else {
            // Segment 3 now follows segment 1.
            auto scan = scan_segment_file(segments_[2].path, segments_[0].last + 1, 0);
            ASSERT_FALSE(scan);
            EXPECT_EQ(log_message(scan.error()), message);
        }
        const auto [records, bytes] = totals_before(c.damaged_segment);
        const qx_segmented_wal_integrity_report_t r = c_report();
        EXPECT_EQ(r.clean, 0);
        EXPECT_EQ(r.records, records);
        EXPECT_EQ(r.bytes, bytes);
        EXPECT_EQ(r.sequence_failures, c.sequence_failure ? 1u : 0u);
        EXPECT_EQ(r.checksum_failures, c.sequence_failure ? 0u : 1u);
        EXPECT_EQ(recovery_failure(), "segmented WAL integrity validation failed");
        std::filesystem::remove_all(root_);
        std::filesystem::rename(pristine, root_);
    }
}

TEST_F(DamagedLog, ASegmentRestartingAtOneOrListedTwiceBreaksTheChain) {
    const auto [all_records, all_bytes] = totals_before(segments_.size());
    const WalSequence expected = segments_.back().last + 1;
    {
        // A second log's first segment dropped in after the last one.
        const std::string other = dir_ / "other";
        auto writer = WalLogWriter::open(other, {});
        ASSERT_TRUE(writer);
        const Bytes payload = {1, 2, 3};
        ASSERT_TRUE(writer->append(7, payload));
        ASSERT_TRUE(writer->close());
        std::filesystem::copy_file(segment_path(other, 1), segment_path(root_, 900));
        const qx_segmented_wal_integrity_report_t r = c_report();
        EXPECT_EQ(r.sequence_failures, 1u);
        EXPECT_EQ(r.records, all_records);
        EXPECT_EQ(r.bytes, all_bytes);
        auto scan = scan_segment_file(segment_path(root_, 900), expected, 0);
        ASSERT_FALSE(scan);
        EXPECT_EQ(log_message(scan.error()),
                  "WAL sequence regression: expected " + std::to_string(expected) + ", actual 1");
        std::filesystem::remove(segment_path(root_, 900));
    }
    {
        // "wal-2.qxwal" beside "wal-000000000002.qxwal": id 2 is listed twice, and the
        // canonical file is read twice, so the chain runs back.
        const std::string id_two = std::filesystem::path(segment_path(root_, 2)).filename();
        ASSERT_TRUE(std::filesystem::exists(segment_path(root_, 2))) << id_two;
        qx_test::write_file_bytes(root_ + "/wal-2.qxwal", Bytes{});
        auto ids = list_segment_ids(root_);
        ASSERT_TRUE(ids);
        EXPECT_EQ(std::count(ids->begin(), ids->end(), WalSegmentId{2}), 2);
        const qx_segmented_wal_integrity_report_t r = c_report();
        EXPECT_EQ(r.clean, 0);
        EXPECT_EQ(r.sequence_failures, 1u);
        EXPECT_EQ(r.segments, ids->size());
        EXPECT_EQ(recovery_failure(), "segmented WAL integrity validation failed");
    }
}

}  // namespace
}  // namespace qx::exec
