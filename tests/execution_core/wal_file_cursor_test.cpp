// Reading records from a file through a bounded window gives what reading the same bytes from
// memory gives: the same records, and at the first bad record the same error at the same
// offset. Windows from one header long upwards, so records straddle reads and some are longer
// than the window.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "execution_core/wal_file_cursor.h"
#include "execution_core/wal_integrity_report.h"
#include "execution_core/wal_replay_cursor.h"
#include "execution_core/wal_test_records.h"
#include "helpers/scratch_dir.h"
#include "support/fs.h"

namespace qx::exec {
namespace {

using qx_test::Bytes;
using qx_test::poke;
namespace off = qx_test::wal_offset;

// Everything one pass of a reader yields: each header, a copy of each payload, the error that
// ended the pass if any, and where the cursor stood at the end.
struct Read {
    std::vector<WalRecordHeader> headers;
    std::vector<Bytes> payloads;
    std::optional<ExecutionWalError> error;
    std::uint64_t position = 0;
};

// The reference reader walks bytes already in memory. It stops at the first error or when no
// record is found, and keeps the position of that last step.
Read read_memory(const Bytes& bytes, bool verify) {
    Read out;
    WalReplayCursor cursor(qx_test::view(bytes), verify);
    WalRecordView record;
    for (;;) {
        bool found = false;
        out.error = cursor.next_into(record, found);
        out.position = cursor.position();
        if (out.error || !found) {
            return out;
        }
        out.headers.push_back(record.header);
        // The payload is copied so the Read owns its bytes after the record view moves on.
        out.payloads.emplace_back(record.payload.begin(), record.payload.end());
    }
}

// Reads the file up to limit through a window of the given size. The outer result carries a file
// failure, which fails the test and ends the pass. The inner value is the log error, compared just
// as in memory.
Read read_file(const fs::File& file, std::uint64_t limit, bool verify, std::size_t window) {
    Read out;
    WalFileCursor cursor(file, limit, verify, window);
    WalRecordView record;
    for (;;) {
        bool found = false;
        auto step = cursor.next_into(record, found);
        EXPECT_TRUE(step) << step.error();
        if (!step) {
            return out;
        }
        out.error = *step;
        out.position = cursor.position();
        if (out.error || !found) {
            if (out.error) {
                // A failing cursor stays failed, at the same record.
                bool again = true;
                auto repeat = cursor.next_into(record, again);
                EXPECT_TRUE(repeat && *repeat == out.error && !again);
                EXPECT_EQ(cursor.position(), out.position);
            }
            return out;
        }
        // record_len is the full record length even when the payload seen is cut short.
        EXPECT_EQ(record.record_len, kWalHeaderLen + record.header.payload_len);
        out.headers.push_back(record.header);
        out.payloads.emplace_back(record.payload.begin(), record.payload.end());
    }
}

// A record longer than the window carries only the first bytes of its payload.
void expect_same_reads(const Read& memory, const Read& file) {
    EXPECT_EQ(file.error, memory.error);
    EXPECT_EQ(file.position, memory.position);
    ASSERT_EQ(file.headers, memory.headers);
    // Each file payload must be a prefix of the memory payload, at least kLongPayloadPrefix long
    // or the whole payload when that is shorter.
    for (std::size_t i = 0; i < memory.payloads.size(); ++i) {
        const Bytes& whole = memory.payloads[i];
        const Bytes& seen = file.payloads[i];
        ASSERT_LE(seen.size(), whole.size());
        EXPECT_GE(seen.size(), std::min(whole.size(), WalFileCursor::kLongPayloadPrefix)) << i;
        EXPECT_TRUE(std::equal(seen.begin(), seen.end(), whole.begin())) << i;
    }
}

// Records 1..7 with payloads of these lengths: empty, small, and longer than small windows.
const std::size_t kPayloadLens[] = {0, 5, 200, 3000, 17, 6000, 90};

// Seven records of kind 7 with sequences 1 to 7. Each record's link is the header checksum
// append_record returned for the one before. Offsets, when asked for, are where each record
// starts.
Bytes clean_log(std::vector<std::size_t>* offsets = nullptr) {
    Bytes out;
    std::uint64_t link = 0;
    WalSequence sequence = 1;
    std::vector<std::string> payloads;
    for (const std::size_t len : kPayloadLens) {
        std::string payload(len, '\0');
        for (std::size_t i = 0; i < len; ++i) {
            // Letters depend on both the position and the sequence, so records with equal lengths
            // still differ.
            payload[i] = static_cast<char>('a' + (i * 7 + sequence) % 26);
        }
        payloads.push_back(payload);
        if (offsets != nullptr) {
            offsets->push_back(out.size());
        }
        link = qx_test::append_record(out, {.kind = 7,
                                            .sequence = sequence++,
                                            .payload = payloads.back(),
                                            .prev_header_checksum = link});
    }
    return out;
}

TEST(WalFileCursor, ReadsWhatAReadFromMemoryReadsThroughAnyWindow) {
    std::vector<std::size_t> at;
    const Bytes clean = clean_log(&at);
    // Each damaged case is a copy of the clean log with one change.
    auto with = [&clean](auto change) {
        Bytes b = clean;
        change(b);
        return b;
    };
    // at[3] is the 3000-byte record, at[5] the 6000-byte one.
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"clean", clean},
        {"empty", {}},
        {"torn last byte", with([](Bytes& b) { b.pop_back(); })},
        {"torn in the last header", with([&](Bytes& b) { b.resize(at[6] + 40); })},
        {"torn inside a long payload", with([&](Bytes& b) { b.resize(at[5] + 80 + 2500); })},
        {"torn right after a long header", with([&](Bytes& b) { b.resize(at[5] + 80); })},
        {"long payload byte flipped", with([&](Bytes& b) { b[at[5] + 80 + 5000] ^= 1; })},
        {"long header aux changed", with([&](Bytes& b) { b[at[3] + off::kAux1] ^= 1; })},
        {"long record's sequence skips", with([&](Bytes& b) {
             // Record 6 gets sequence 9. Resealing recomputes the header checksum, so only the
             // sequence check can catch it.
             poke<std::uint64_t>(b, at[5] + off::kSequence, 9);
             qx_test::reseal_header(b, at[5]);
         })},
        {"long record's sequence repeats", with([&](Bytes& b) {
             // Record 4 gets sequence 3, repeating the record before it.
             poke<std::uint64_t>(b, at[3] + off::kSequence, 3);
             qx_test::reseal_header(b, at[3]);
         })},
        {"bad magic after a long record", with([&](Bytes& b) { b[at[4]] = 'X'; })},
        {"unknown kind", with([&](Bytes& b) {
             // Kind 10 replaces the usual 7, under a resealed header.
             poke<std::uint16_t>(b, at[2] + off::kKind, 10);
             qx_test::reseal_header(b, at[2]);
         })},
        {"payload length claims 4 GiB", with([&](Bytes& b) {
             // A resealed header claims the largest 32-bit payload length, far past the end of the
             // file.
             poke<std::uint32_t>(b, at[6] + off::kPayloadLen, 0xFFFFFFFFu);
             qx_test::reseal_header(b, at[6]);
         })},
        {"a few trailing bytes", with([](Bytes& b) {
             b.insert(b.end(), {'Q', 'X', 'W'});
         })},
        {"a whole header of zeros after", with([](Bytes& b) { b.resize(b.size() + 80, 0); })},
    };
    // Windows from 1 byte to 1 MiB, including sizes just around the 3000-byte payload, so records
    // straddle reads or exceed the window.
    const std::size_t windows[] = {1, 80, 81, 97, 256, 1000, 2999, 3080, 4096, 1 << 20};
    qx_test::ScratchDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.write(c.name, std::string(c.bytes.begin(), c.bytes.end()));
        auto file = fs::File::open_read(path);
        ASSERT_TRUE(file);
        // Both readers run with the same verify setting, once with it on and once with it off.
        for (const bool verify : {true, false}) {
            const Read memory = read_memory(c.bytes, verify);
            // The integrity report built from memory must equal the one built from the file.
            const WalIntegrityReport report =
                WalIntegrityReport::inspect(qx_test::view(c.bytes), verify);
            for (const std::size_t window : windows) {
                SCOPED_TRACE(std::string(c.name) + ", window " + std::to_string(window) +
                             (verify ? ", verified" : ""));
                expect_same_reads(memory, read_file(*file, c.bytes.size(), verify, window));
            }
            auto from_file = WalIntegrityReport::inspect_file(*file, c.bytes.size(), verify);
            ASSERT_TRUE(from_file) << from_file.error();
            EXPECT_EQ(*from_file, report) << c.name;
        }
    }
}

// The limit is the length the reader takes the file to have: bytes past it are not read, and a
// file that turns out shorter ends where it ends, with the numbers of what is there.
TEST(WalFileCursor, ReadsUpToTheLimitAndNoFurther) {
    std::vector<std::size_t> at;
    const Bytes clean = clean_log(&at);
    qx_test::ScratchDir dir;
    const std::string path = dir.write("log", std::string(clean.begin(), clean.end()));
    auto file = fs::File::open_read(path);
    ASSERT_TRUE(file);
    for (const std::size_t window : {std::size_t{100}, std::size_t{1} << 20}) {
        SCOPED_TRACE(window);
        const Bytes first_four(clean.begin(), clean.begin() + static_cast<long>(at[4]));
        // A limit at the start of record 5 reads exactly the first four records, as if the file
        // ended there.
        expect_same_reads(read_memory(first_four, true), read_file(*file, at[4], true, window));
        const Bytes cut(clean.begin(), clean.begin() + static_cast<long>(at[5] + 100));
        // A limit 100 bytes into record 6 cuts that record, as if the file were torn there.
        expect_same_reads(read_memory(cut, true), read_file(*file, at[5] + 100, true, window));
        // A limit past the end of the file reads what the file holds, as in memory.
        expect_same_reads(read_memory(clean, true),
                          read_file(*file, clean.size() + 4096, true, window));
    }
}

}  // namespace
}  // namespace qx::exec
