// The JSON-lines store's index and open files against the previous way of appending, which
// listed the whole tree and opened the file for every line: the same rows in the same files,
// and retention by size and by age deleting exactly the same files, also when files are
// changed behind the store's back; plus the bound on open descriptors and write failures.
#include <gtest/gtest.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "helpers/scratch_dir.h"
#include "persist/rolling_store.h"
#include "support/clock.h"
#include "support/fs.h"

namespace qx::persist {
namespace {

namespace stdfs = std::filesystem;

constexpr std::uint64_t kSec = 1000000000ULL;

// The files the previous retention deleted for a listing taken just before it ran: the age
// pass, then the size pass over what was left, oldest first with equal times in listing order.
std::vector<std::string> previous_deletions(std::vector<FileMeta> files, RetentionPolicy policy,
                                            std::uint64_t now) {
    std::vector<std::string> deleted;
    if (policy.max_age_secs != 0) {
        std::erase_if(files, [&](const FileMeta& f) {
            const bool old =
                f.modified_ns <= now && (now - f.modified_ns) / kSec >= policy.max_age_secs;
            if (old) {
                deleted.push_back(f.path);
            }
            return old;
        });
    }
    std::uint64_t total = 0;
    for (const FileMeta& f : files) {
        total += f.size;
    }
    if (policy.max_bytes == 0 || total <= policy.max_bytes) {
        return deleted;
    }
    std::stable_sort(files.begin(), files.end(), [](const FileMeta& a, const FileMeta& b) {
        return a.modified_ns < b.modified_ns;
    });
    for (const FileMeta& f : files) {
        if (total <= policy.max_bytes) {
            break;
        }
        deleted.push_back(f.path);
        total -= f.size;
    }
    return deleted;
}

// The previous append: open, write and close by path, then list the tree and prune.
void previous_append(const RollingStore& layout, const TradePrint& t) {
    const std::string path = layout.stream_path(t.symbol.venue, t.symbol.symbol, "trades");
    ASSERT_TRUE(fs::create_dir_all(fs::parent_dir(path)));
    ASSERT_TRUE(fs::append_to_file(path, format_trade_row(t) + "\n"));
    std::vector<FileMeta> files;
    ASSERT_TRUE(layout.collect_stream_files(files));
    for (const std::string& p : previous_deletions(files, *layout.retention(), unix_ts_nanos())) {
        ASSERT_TRUE(fs::remove_file(p));
    }
}

// Every regular file under `root` (links not followed), relative path -> content.
std::map<std::string, std::string> tree(const std::string& root) {
    std::map<std::string, std::string> out;
    for (auto it = stdfs::recursive_directory_iterator(root); it != stdfs::end(it); ++it) {
        if (it->is_symlink()) {
            it.disable_recursion_pending();
        } else if (it->is_regular_file()) {
            std::ifstream in(it->path(), std::ios::binary);
            out[stdfs::relative(it->path(), root).string()] =
                std::string(std::istreambuf_iterator<char>(in), {});
        }
    }
    return out;
}

void make_file(const std::string& path, std::size_t size, std::uint64_t mtime_ns) {
    stdfs::create_directories(stdfs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    ASSERT_TRUE(fs::set_mtime(path, mtime_ns));
}

// Waits long enough for the file-system clock to move on, so that files written one after the
// other have distinct modification times in both trees.
void next_tick() {
    timespec res{};
    ::clock_getres(CLOCK_REALTIME_COARSE, &res);
    std::this_thread::sleep_for(std::chrono::nanoseconds(2 * res.tv_nsec + 1000000));
}

TradePrint trade(std::string venue, std::string symbol, std::uint64_t seq) {
    TradePrint t;
    t.symbol = {std::move(venue), std::move(symbol)};
    t.sequence = seq;
    t.price = static_cast<std::int64_t>(seq * 37);
    t.size = 1;
    return t;
}

void expect_index_matches_listing(const RollingStore& store, const std::string& when) {
    std::vector<FileMeta> listed;
    ASSERT_TRUE(store.collect_stream_files(listed));
    const std::vector<FileMeta> indexed = store.indexed_stream_files();
    ASSERT_EQ(indexed.size(), listed.size()) << when;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(indexed[i].path, listed[i].path) << when;
        EXPECT_EQ(indexed[i].size, listed[i].size) << when << " " << listed[i].path;
        EXPECT_EQ(indexed[i].modified_ns, listed[i].modified_ns) << when << " " << listed[i].path;
    }
}

// Side by side: the store with three open files at most, and the previous way, on two trees
// that start equal and receive the same lines and the same interference from outside.
TEST(RollingStoreIndex, SameFilesAndSameRetentionAsListingEveryLine) {
    qx_test::ScratchDir dir;
    const std::string now_root = dir / "store";
    const std::string old_root = dir / "previous";
    const std::uint64_t start = unix_ts_nanos();
    for (const std::string& root : {now_root, old_root}) {
        make_file(root + "/ancient/x/book.jsonl", 100, kSec);                 // expires
        make_file(root + "/old/x/trades.jsonl", 300, start - 3000 * kSec);    // first for size
        make_file(root + "/a-b/x/book.jsonl", 40, start - 2000 * kSec);       // equal times:
        make_file(root + "/a/x/trades.jsonl", 40, start - 2000 * kSec);       //  a before a-b
        make_file(root + "/future/x/book.jsonl", 200, start + 86400 * kSec);  // last for size
        make_file(root + "/notes.txt", 5000, kSec);                           // not the store's
        make_file(root + "/v/s/other.jsonl", 5000, kSec);
        make_file(root + "_outside/x/trades.jsonl", 5000, kSec);
        stdfs::create_directory_symlink(root + "_outside", root + "/linked");
    }
    const RetentionPolicy policy{1500, 3600};
    RollingStore store(now_root, policy, 3);
    const RollingStore layout(old_root, policy);

    const char* symbols[] = {"ES", "NQ", "CL", "GC", "ZN", "6E", "x"};
    TradePrint t;
    for (std::uint64_t step = 1; step <= 42; ++step) {
        const std::string when = "step " + std::to_string(step);
        if (step % 10 != 1) {  // after each interference the same instrument is written again
            const std::string venue = step % 5 == 0 ? "a" : "CME";
            t = trade(venue, symbols[step % std::size(symbols)], step * step);
        }
        ++t.sequence;
        ASSERT_TRUE(store.append_trade(t)) << when;
        previous_append(layout, t);
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
        EXPECT_EQ(tree(now_root), tree(old_root)) << when;
        expect_index_matches_listing(store, when);
        EXPECT_LE(store.open_file_count(), 3u);

        // Interference from outside, the same in both trees.
        const std::string written =
            layout.stream_path(t.symbol.venue, t.symbol.symbol, "trades").substr(old_root.size());
        std::vector<FileMeta> listed;
        ASSERT_TRUE(layout.collect_stream_files(listed));
        std::stable_sort(listed.begin(), listed.end(), [](const FileMeta& a, const FileMeta& b) {
            return a.modified_ns < b.modified_ns;
        });
        const std::string oldest = listed.front().path.substr(old_root.size());
        for (const std::string& root : {now_root, old_root}) {
            if (step == 10) {  // the file just written (and held open) is deleted
                stdfs::remove(root + written);
            } else if (step == 20) {  // someone else writes to it
                std::ofstream(root + written, std::ios::app) << "foreign line\n";
            } else if (step == 25) {  // and to the file next in line for deletion
                std::ofstream(root + oldest, std::ios::app) << "foreign line\n";
            } else if (step == 30) {  // the whole venue directory of the file just written goes
                stdfs::remove_all(stdfs::path(root + written).parent_path().parent_path());
            } else if (step == 35) {  // another writer's stream file appears
                make_file(root + "/other/y/trades.jsonl", 700, start - 100 * kSec);
            }
        }
        if (step == 35) {
            store.rescan();  // as the periodic listing would pick it up
        }
        next_tick();
    }
}

// Age retention read from the index deletes at exactly the whole-second boundary, as a listing
// would; files written by the store are dated by the file system, not by the store.
TEST(RollingStoreIndex, AgeBoundaryMatchesListing) {
    qx_test::ScratchDir dir;
    const RetentionPolicy policy{0, 2};
    RollingStore store(dir.path(), policy, 2);
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(store.append_trade(trade("V", "S" + std::to_string(i), 1)));
        ASSERT_TRUE(store.append_trade(trade("V", "S" + std::to_string(i), 2)));
        next_tick();
    }
    std::vector<FileMeta> files;
    ASSERT_TRUE(store.collect_stream_files(files));
    ASSERT_EQ(files.size(), 4u);
    std::vector<std::uint64_t> times;
    for (const FileMeta& f : files) {
        times.push_back(f.modified_ns);
    }
    std::sort(times.begin(), times.end());
    for (const std::uint64_t t : times) {
        for (const std::uint64_t now : {t + 2 * kSec - 1, t + 2 * kSec}) {
            std::vector<FileMeta> before;
            ASSERT_TRUE(store.collect_stream_files(before));
            std::vector<std::string> expected;
            for (const FileMeta& f : before) {
                expected.push_back(f.path);
            }
            for (const std::string& gone : previous_deletions(before, policy, now)) {
                std::erase(expected, gone);
            }
            ASSERT_TRUE(store.prune_at(now));
            std::vector<FileMeta> after;
            ASSERT_TRUE(store.collect_stream_files(after));
            std::vector<std::string> left;
            for (const FileMeta& f : after) {
                left.push_back(f.path);
            }
            EXPECT_EQ(left, expected) << "now = oldest + " << (now - times.front());
            expect_index_matches_listing(store, "after prune");
        }
    }
    EXPECT_EQ(tree(dir.path()).size(), 0u);
}

// Rows always land in the file their path names, whatever happened to the file held open.
TEST(RollingStoreIndex, RowsFollowThePathNotTheOpenFile) {
    qx_test::ScratchDir dir;
    RollingStore store(dir.path(), std::nullopt);
    const std::string path = store.stream_path("V", "S", "trades");
    const std::string row = format_trade_row(trade("V", "S", 1)) + "\n";
    auto again = [&] { ASSERT_TRUE(store.append_trade(trade("V", "S", 1))); };

    again();
    stdfs::rename(path, dir / "moved.jsonl");
    again();
    EXPECT_EQ(tree(dir.path())["moved.jsonl"], row) << "the moved file gets nothing more";
    EXPECT_EQ(tree(dir.path())["V/S/trades.jsonl"], row);

    stdfs::remove(path);
    again();
    EXPECT_EQ(tree(dir.path())["V/S/trades.jsonl"], row);

    stdfs::remove_all(dir / "V");
    again();
    again();
    EXPECT_EQ(tree(dir.path())["V/S/trades.jsonl"], row + row);
}

std::size_t open_descriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : stdfs::directory_iterator("/proc/self/fd")) {
        ++n;
    }
    return n;
}

TEST(RollingStoreIndex, OpenDescriptorsStayWithinTheLimit) {
    qx_test::ScratchDir dir;
    const std::size_t before = open_descriptors();
    {
        RollingStore store(dir.path(), RetentionPolicy{1 << 20, 0}, 4);
        for (std::uint64_t round = 1; round <= 3; ++round) {
            for (int i = 0; i < 20; ++i) {
                ASSERT_TRUE(store.append_trade(trade("V", "S" + std::to_string(i), round)));
            }
        }
        EXPECT_EQ(store.open_file_count(), 4u);
        EXPECT_LE(open_descriptors(), before + 4);
        const auto files = tree(dir.path());
        ASSERT_EQ(files.size(), 20u);
        std::string rows;
        for (std::uint64_t round = 1; round <= 3; ++round) {
            rows += format_trade_row(trade("V", "S7", round)) + "\n";
        }
        EXPECT_EQ(files.at("V/S7/trades.jsonl"), rows);
    }
    EXPECT_EQ(open_descriptors(), before) << "the store closes what it keeps open";
}

TEST(RollingStoreIndex, FailedWriteSaysTheRowIsLost) {
    ASSERT_TRUE(stdfs::exists("/dev/full"));
    qx_test::ScratchDir dir;
    stdfs::create_directories(dir / "V/S");
    stdfs::create_symlink("/dev/full", dir / "V/S/trades.jsonl");
    RollingStore store(dir.path(), RetentionPolicy{1 << 20, 60});
    for (int i = 0; i < 2; ++i) {
        const auto r = store.append_trade(trade("V", "S", 1));
        ASSERT_FALSE(r);
        EXPECT_FALSE(r.error().row_written);
        EXPECT_EQ(r.error().message, "No space left on device (os error 28)");
        EXPECT_EQ(store.open_file_count(), 0u) << "a file that failed is not kept open";
    }
    ASSERT_TRUE(store.append_trade(trade("V", "T", 1))) << "other files are unaffected";
}

}  // namespace
}  // namespace qx::persist
