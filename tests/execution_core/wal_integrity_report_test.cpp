// Integrity over a buffer of records: what the report says for clean runs and for each kind
// of first failure.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "execution_core/wal_integrity_report.h"
#include "execution_core/wal_test_records.h"

namespace qx::exec {
namespace {

using qx_test::Bytes;
using qx_test::poke;
using qx_test::records_with_sequences;
namespace off = qx_test::wal_offset;

// Each record made by records_with_sequences is 80 + 5 bytes.
constexpr std::uint64_t kRec = 85;

// Fills only the position fields of the wanted report; every other field keeps its
// default-constructed value, which the rows with no differences take as a clean run.
WalIntegrityReport expected(std::optional<WalSequence> first, std::optional<WalSequence> last,
                            std::uint64_t records, std::uint64_t valid_bytes) {
    WalIntegrityReport r;
    r.first_sequence = first;
    r.last_sequence = last;
    r.records = records;
    r.valid_bytes = valid_bytes;
    return r;
}

// One table row: verify is passed to inspect, and adjust is run on want first, so each row states
// only how its report departs from a clean one.
struct ReportCase {
    const char* name;
    Bytes bytes;
    bool verify;
    std::function<void(WalIntegrityReport&)> adjust;  // the differences from a clean report
    WalIntegrityReport want;
};

std::vector<ReportCase> report_cases() {
    // Wraps a row's differences so that clean is cleared as well; the bad_magic and bad_kind rows
    // pass an empty body, so only clean differs from a clean report.
    auto dirty = [](std::function<void(WalIntegrityReport&)> f) {
        return [f](WalIntegrityReport& r) {
            r.clean = false;
            f(r);
        };
    };
    auto none = [](WalIntegrityReport&) {};
    // Takes the bytes by value, so each row damages its own copy and three stays whole for the
    // rows after it.
    auto with = [](Bytes b, std::function<void(Bytes&)> f) {
        f(b);
        return b;
    };
    const Bytes three = records_with_sequences({10, 11, 12});
    // Worked rows: cutting 2 bytes leaves 253 of 255, so only the first two records (170 bytes)
    // count; kRec + 82 is the third payload byte of the second record, so counting stops after 85
    // bytes; kAux1 lies in the first header, so nothing counts; unverified, 5, 7 and 1 all count
    // and last_sequence is 1, the last one read; the kind poke leaves the header checksum stale,
    // yet no mismatch is counted because the kind is judged before any checksum.
    std::vector<ReportCase> cases = {
        {"empty", {}, true, none, expected(std::nullopt, std::nullopt, 0, 0)},
        {"three_clean", three, true, none, expected(10, 12, 3, 3 * kRec)},
        {"79_bytes", Bytes(79, 0), true, dirty([](auto& r) { r.truncated = true; }),
         expected(std::nullopt, std::nullopt, 0, 0)},
        {"torn_last_record", with(three, [](Bytes& b) { b.resize(b.size() - 2); }), true,
         dirty([](auto& r) { r.truncated = true; }), expected(10, 11, 2, 2 * kRec)},
        {"trailing_partial_header", with(three, [](Bytes& b) { b.insert(b.end(), 30, 0); }), true,
         dirty([](auto& r) { r.truncated = true; }), expected(10, 12, 3, 3 * kRec)},
        {"payload_flip_in_middle", with(three, [](Bytes& b) { b[kRec + 82] ^= 1; }), true,
         dirty([](auto& r) { r.checksum_mismatches = 1; }), expected(10, 10, 1, kRec)},
        {"header_flip_in_first", with(three, [](Bytes& b) { b[off::kAux1] ^= 1; }), true,
         dirty([](auto& r) { r.checksum_mismatches = 1; }),
         expected(std::nullopt, std::nullopt, 0, 0)},
        {"gap", records_with_sequences({5, 7}), true, dirty([](auto& r) { r.sequence_errors = 1; }),
         expected(5, 5, 1, kRec)},
        {"regressed", records_with_sequences({5, 5, 6}), true,
         dirty([](auto& r) { r.sequence_errors = 1; }), expected(5, 5, 1, kRec)},
        {"gap_unverified", records_with_sequences({5, 7, 1}), false, none,
         expected(5, 1, 3, 3 * kRec)},
        {"bad_magic_sets_no_flag", with(three, [](Bytes& b) { b[2 * kRec] = 'q'; }), true,
         dirty([](auto&) {}), expected(10, 11, 2, 2 * kRec)},
        {"bad_kind_sets_no_flag",
         with(three, [](Bytes& b) { poke<std::uint16_t>(b, kRec + off::kKind, 0); }), true,
         dirty([](auto&) {}), expected(10, 10, 1, kRec)},
    };
    return cases;
}

TEST(WalIntegrityReport, Table) {
    // Iterates by non-const reference because adjust rewrites the row's want in place.
    for (ReportCase& c : report_cases()) {
        SCOPED_TRACE(c.name);
        c.adjust(c.want);
        const WalIntegrityReport got =
            WalIntegrityReport::inspect(qx_test::view(c.bytes), c.verify);
        // Comparing field by field lets a failure name the field, and the scoped trace names the
        // row.
        EXPECT_EQ(got.first_sequence, c.want.first_sequence);
        EXPECT_EQ(got.last_sequence, c.want.last_sequence);
        EXPECT_EQ(got.records, c.want.records);
        EXPECT_EQ(got.valid_bytes, c.want.valid_bytes);
        EXPECT_EQ(got.checksum_mismatches, c.want.checksum_mismatches);
        EXPECT_EQ(got.sequence_errors, c.want.sequence_errors);
        EXPECT_EQ(got.truncated, c.want.truncated);
        EXPECT_EQ(got.clean, c.want.clean);
    }
}

}  // namespace
}  // namespace qx::exec
