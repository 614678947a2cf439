// The rolling JSON-lines store on real files: rows and layout, retention by size and age, the
// pruning scope, and the safe encoding of venue and symbol directory names, long ones included.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "helpers/scratch_dir.h"
#include "persist/path_component.h"
#include "persist/rolling_store.h"
#include "support/clock.h"
#include "support/fs.h"

namespace qx::persist {
namespace {

namespace stdfs = std::filesystem;

// Nanoseconds in one second; file times, unix_ts_nanos and prune_at all work in nanoseconds.
constexpr std::uint64_t kSec = 1000000000ULL;

// Reads the whole file as raw bytes so that expected rows compare exactly, newline included.
std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Writes a file of `size` bytes (creating its directories) dated `mtime_ns`.
void make_file(const std::string& path, std::size_t size, std::uint64_t mtime_ns) {
    // The venue/symbol directories do not exist yet, and the ofstream on the next line would not
    // create them.
    stdfs::create_directories(stdfs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
    // The time is set after the write, since writing the content would otherwise give the file the
    // current time; retention orders and ages files by this value.
    ASSERT_TRUE(fs::set_mtime(path, mtime_ns));
}

// Builds a trade whose fixed fields match the first expected row in RowsAndLayout; callers vary
// only the venue and symbol.
TradePrint trade(const char* venue, const char* symbol) {
    TradePrint t;
    t.symbol = {venue, symbol};
    t.sequence = 7;
    t.price = 101;
    t.size = 3;
    t.aggressor = Side::Bid;
    t.ts_exchange_ns = 5;
    t.ts_recv_ns = 9;
    return t;
}

// Each append adds one JSON object and a newline to root/venue/symbol/<stream>.jsonl, with the
// schema number first and the fields in a fixed order.
TEST(RollingStore, RowsAndLayout) {
    qx_test::ScratchDir dir;
    RollingStore store(dir.path(), std::nullopt);
    ASSERT_TRUE(store.append_trade(trade("venue", "symbol")));
    TradePrint second = trade("venue", "symbol");
    second.aggressor = Side::Ask;
    second.price = -2;
    // The largest sequence must appear as its full unsigned decimal, 18446744073709551615, and the
    // negative price above keeps its sign.
    second.sequence = UINT64_MAX;
    ASSERT_TRUE(store.append_trade(second));
    EXPECT_EQ(read_text(dir / "venue/symbol/trades.jsonl"),
              "{\"schema\":1,\"seq\":7,\"price\":101,\"size\":3,\"aggressor\":\"Bid\","
              "\"ts_exchange_ns\":5,\"ts_recv_ns\":9}\n"
              "{\"schema\":1,\"seq\":18446744073709551615,\"price\":-2,\"size\":3,"
              "\"aggressor\":\"Ask\",\"ts_exchange_ns\":5,\"ts_recv_ns\":9}\n");

    BookUpdate u;
    u.symbol = {"venue", "symbol"};
    u.side = Side::Ask;
    u.level = 65535;
    u.price = 104;
    // A Delete carries size 0, and the expected row keeps the zero rather than dropping the field.
    u.size = 0;
    u.action = BookAction::Delete;
    u.sequence = 8;
    u.ts_exchange_ns = 1;
    u.ts_recv_ns = 2;
    ASSERT_TRUE(store.append_book(u));
    EXPECT_EQ(read_text(dir / "venue/symbol/book.jsonl"),
              "{\"schema\":1,\"seq\":8,\"side\":\"Ask\",\"level\":65535,\"price\":104,\"size\":0,"
              "\"action\":\"Delete\",\"ts_exchange_ns\":1,\"ts_recv_ns\":2}\n");
    // stream_path gives the same path that append_book wrote to.
    EXPECT_EQ(store.stream_path("venue", "symbol", "book"), dir / "venue/symbol/book.jsonl");
}

// With 400 + 400 + 300 = 1100 bytes against a 1000-byte limit, deleting the oldest file (A, 300 s
// old) leaves 700 bytes, so B, the next oldest, survives.
TEST(RollingStore, SizeLimitDeletesOldestStreamFilesFirst) {
    qx_test::ScratchDir dir;
    const std::uint64_t now = unix_ts_nanos();
    make_file(dir / "A/x/trades.jsonl", 400, now - 300 * kSec);
    make_file(dir / "B/x/book.jsonl", 400, now - 200 * kSec);
    // The appended row brings C/x/trades.jsonl to 300 bytes: 1100 in all.
    const std::size_t row = format_trade_row(trade("C", "x")).size() + 1;
    make_file(dir / "C/x/trades.jsonl", 300 - row, now - 100 * kSec);

    // The first field is the byte limit, the second the age limit in seconds; zero turns a limit
    // off.
    RollingStore store(dir.path(), RetentionPolicy{1000, 0});
    ASSERT_TRUE(store.append_trade(trade("C", "x")));
    EXPECT_FALSE(stdfs::exists(dir / "A/x/trades.jsonl"));
    EXPECT_TRUE(stdfs::exists(dir / "B/x/book.jsonl"));
    EXPECT_EQ(stdfs::file_size(dir / "C/x/trades.jsonl"), 300u);

    // The file just written is not protected when it alone is over the limit.
    RollingStore tiny(dir.path(), RetentionPolicy{10, 0});
    // After this append B holds 400 bytes and C a little over 300; deleting B still leaves C above
    // 10 bytes, so C goes too and no stream file remains.
    ASSERT_TRUE(tiny.append_trade(trade("C", "x")));
    std::vector<FileMeta> left;
    ASSERT_TRUE(tiny.collect_stream_files(left));
    EXPECT_TRUE(left.empty());
}

TEST(RollingStore, AgeLimitCountsWholeSecondsAndSparesFutureFiles) {
    qx_test::ScratchDir dir;
    // A fixed clock passed to prune_at, so ages are exact whenever the test runs.
    const std::uint64_t now = 1'800'000'000ULL * kSec;
    // Exactly 60 s old reaches the 60-second limit, so it is deleted.
    make_file(dir / "v/exactly60/trades.jsonl", 10, now - 60 * kSec);
    // One nanosecond younger: 59.999... s truncates to 59 whole seconds, below the limit.
    make_file(dir / "v/almost60/trades.jsonl", 10, now - 60 * kSec + 1);
    make_file(dir / "v/ancient/book.jsonl", 10, kSec);
    // An hour in the future: it is not treated as old, so it is kept.
    make_file(dir / "v/future/book.jsonl", 10, now + 3600 * kSec);

    RollingStore store(dir.path(), RetentionPolicy{0, 60});
    ASSERT_TRUE(store.prune_at(now));
    EXPECT_FALSE(stdfs::exists(dir / "v/exactly60/trades.jsonl"));
    EXPECT_FALSE(stdfs::exists(dir / "v/ancient/book.jsonl"));
    EXPECT_TRUE(stdfs::exists(dir / "v/almost60/trades.jsonl")) << "59.999 s is 59 whole seconds";
    EXPECT_TRUE(stdfs::exists(dir / "v/future/book.jsonl"));

    // Age first, then size over what is left.
    RollingStore both(dir.path(), RetentionPolicy{15, 60});
    // One second later almost60 reaches 60 whole seconds and goes by age; only the 10-byte future
    // file is left, under the 15-byte limit, so size deletes nothing.
    ASSERT_TRUE(both.prune_at(now + kSec));
    EXPECT_FALSE(stdfs::exists(dir / "v/almost60/trades.jsonl"));
    EXPECT_TRUE(stdfs::exists(dir / "v/future/book.jsonl"));
}

TEST(RollingStore, ZeroLimitsOrNoPolicyDeleteNothing) {
    qx_test::ScratchDir dir;
    // At 5000 bytes and 1 s after the epoch, any nonzero limit would remove it.
    make_file(dir / "v/s/trades.jsonl", 5000, kSec);
    RollingStore zeros(dir.path(), RetentionPolicy{0, 0});
    ASSERT_TRUE(zeros.append_trade(trade("v", "t")));
    RollingStore none(dir.path(), std::nullopt);
    ASSERT_TRUE(none.append_trade(trade("v", "t")));
    EXPECT_TRUE(stdfs::exists(dir / "v/s/trades.jsonl"));
}

// Only regular files named trades.jsonl or book.jsonl exactly two directories below the root count
// as the store's own; these cases sit around that rule.
TEST(RollingStore, PruningTouchesOnlyTheStoresOwnStreamFiles) {
    qx_test::ScratchDir dir;
    qx_test::ScratchDir outside;
    const std::string root = dir / "data";
    const std::vector<std::string> foreign = {
        root + "/notes.txt",              // at the root
        root + "/v/trades.jsonl",         // one level too shallow
        root + "/v/s/other.jsonl",        // not a stream name
        root + "/v/s/deeper/book.jsonl",  // one level too deep
        root + "/wal/segment-1.qxmw",
    };
    for (const std::string& f : foreign) {
        // At 100000 bytes and 1 s old, each would fall to either limit if pruning counted it.
        make_file(f, 100000, kSec);  // huge and ancient
    }
    make_file(outside / "x/trades.jsonl", 100000, kSec);
    stdfs::create_directories(root + "/linked");
    // Links standing in for a symbol directory, a venue's child and a stream file; none is
    // followed.
    stdfs::create_directory_symlink(outside.path(), root + "/linked/s");
    stdfs::create_directory_symlink(outside / "x", root + "/v/linked");
    // An empty, fresh book.jsonl is a real stream file: listed, but neither size nor age removes
    // it.
    std::ofstream(root + "/v/s/book.jsonl") << "";
    stdfs::create_symlink(outside / "x/trades.jsonl", root + "/v/s/trades.jsonl");

    // Two trade rows fit under 200 bytes only if no foreign or linked bytes are counted.
    RollingStore store(root, RetentionPolicy{200, 60});
    ASSERT_TRUE(store.append_trade(trade("v", "t")));
    ASSERT_TRUE(store.append_trade(trade("v", "t")));
    for (const std::string& f : foreign) {
        EXPECT_TRUE(stdfs::exists(f)) << f;
    }
    EXPECT_TRUE(stdfs::exists(outside / "x/trades.jsonl")) << "links are never followed";
    EXPECT_TRUE(stdfs::exists(root + "/v/t/trades.jsonl"))
        << "foreign files do not count toward the size limit";

    std::vector<FileMeta> own;
    ASSERT_TRUE(store.collect_stream_files(own));
    std::vector<std::string> paths;
    for (const FileMeta& m : own) {
        paths.push_back(m.path);
    }
    // The listing is in path order and leaves out the linked trades.jsonl.
    EXPECT_EQ(paths,
              (std::vector<std::string>{root + "/v/s/book.jsonl", root + "/v/t/trades.jsonl"}));
}

// collect_files walks the tree recursively, keeps regular files only and returns them in path
// order, not creation order.
TEST(CollectFiles, ListsEveryRegularFileAndSkipsLinks) {
    qx_test::ScratchDir dir;
    make_file(dir / "b/2.txt", 2, 20 * kSec);
    make_file(dir / "a.txt", 1, 10 * kSec);
    make_file(dir / "b/c/3.txt", 3, 30 * kSec);
    stdfs::create_symlink(dir / "a.txt", dir / "b/link.txt");
    std::vector<FileMeta> files;
    ASSERT_TRUE(collect_files(dir.path(), files));
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files[0].path, dir / "a.txt");
    EXPECT_EQ(files[0].size, 1u);
    EXPECT_EQ(files[0].modified_ns, 10 * kSec);
    EXPECT_EQ(files[1].path, dir / "b/2.txt");
    EXPECT_EQ(files[2].path, dir / "b/c/3.txt");

    files.clear();
    // A missing root is not an error; it yields an empty list.
    ASSERT_TRUE(collect_files(dir / "missing", files));
    EXPECT_TRUE(files.empty());
}

// Plain names such as the first three stay as they are; any other text, including "", "." and
// "..", becomes a '%' marker followed by the text with each byte outside the plain set written as
// %XX in uppercase hex, '%' included.
TEST(PathComponent, OrdinaryNamesStayAndEverythingElseIsEscaped) {
    struct Case {
        std::string text;
        std::string name;
    };
    const Case cases[] = {
        {"CME", "CME"},
        {"ES.Z5-x_1", "ES.Z5-x_1"},
        {"...", "..."},
        {"", "%"},
        {".", "%."},
        {"..", "%.."},
        {"BTC/USD", "%BTC%2FUSD"},
        {"../../etc", "%..%2F..%2Fetc"},
        {"a b", "%a%20b"},
        {"50%", "%50%25"},
        {"%41", "%%2541"},
        {"\xc3\xa9", "%%C3%A9"},
        {std::string("a\0b", 3), "%a%00b"},
    };
    // Collected to prove no two texts share a name, which would merge two instruments' files.
    std::set<std::string> names;
    for (const Case& c : cases) {
        const std::string name = encode_path_component(c.text);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(decode_path_component(name), c.text) << name;
        EXPECT_EQ(name.find('/'), std::string::npos);
        names.insert(name);
    }
    EXPECT_EQ(names.size(), std::size(cases)) << "distinct texts give distinct names";
    // Each is a name encode never returns (a needless marker, lowercase hex, a bare dot or empty
    // name, a slash), so decode refuses it and every accepted name maps back to one text.
    for (const char* bad : {"%2F", "%A", "%zz", "%41", "%a%2fb", ".", "", "a/b"}) {
        EXPECT_FALSE(decode_path_component(bad)) << bad;
    }
}

// 300 'A' becomes "%~", the first 220 bytes, "~" and a 32-character suffix: 2 + 220 + 1 + 32 = 255
// bytes.
TEST(PathComponent, OverLongNamesAreShortenedStablyAndDistinctly) {
    // The exact names are pinned: directories written by earlier runs must be found again.
    EXPECT_EQ(encode_path_component(std::string(300, 'A')),
              "%~" + std::string(220, 'A') + "~897e20255ebda78054d145995b25a2d4");
    std::string slashes = "%~";
    for (int i = 0; i < 73; ++i) {
        // The kept prefix takes at most 220 bytes; 73 escapes are 219, and a 74th would need 222,
        // so the cut falls between escapes.
        slashes += "%2F";  // 219 bytes: a 74th escape would be cut in two
    }
    EXPECT_EQ(encode_path_component(std::string(100, '/')),
              slashes + "~ea2a579ff208d39cb57e99834b740937");

    struct Case {
        std::string text;
        bool shortened;
    };
    // Around the 255-byte limit: a name is shortened only when its encoded form would exceed it.
    const Case cases[] = {
        {std::string(255, 'A'), false},  // exactly the limit
        {std::string(256, 'A'), true},
        {std::string(256, 'A') + "B", true},  // same prefix as the one above
        {std::string(84, '/'), false},        // "%" + 84 escapes = 253 bytes
        {std::string(85, '/'), true},         // 256 bytes
        {std::string(254, 'A') + "/", true},  // escaped form is 258 bytes
        {std::string(300, '.') + "\xff", true},
        {std::string(219, 'A') + std::string(40, '\0'), true},
    };
    std::set<std::string> names;
    for (const Case& c : cases) {
        const std::string name = encode_path_component(c.text);
        EXPECT_LE(name.size(), kMaxPathComponentBytes) << c.text.size();
        EXPECT_EQ(name.rfind("%~", 0) == 0, c.shortened) << name;
        EXPECT_EQ(name.find('/'), std::string::npos);
        // Encoding twice must give the same name, or a later run would miss directories an earlier
        // one wrote.
        EXPECT_EQ(encode_path_component(c.text), name) << "the same text, the same name";
        if (c.shortened) {
            // The cut-off bytes are gone, so decode refuses the name.
            EXPECT_FALSE(decode_path_component(name)) << "a shortened name is not reversible";
        } else {
            EXPECT_EQ(decode_path_component(name), c.text);
        }
        names.insert(name);
    }
    // The suffix keeps apart texts sharing a 220-byte prefix, such as the two 256-'A' cases.
    EXPECT_EQ(names.size(), std::size(cases));
}

TEST(RollingStore, LongNamesFindTheirFilesAgainInALaterRun) {
    qx_test::ScratchDir dir;
    const std::string venue(400, 'v');
    const std::string symbol = std::string(200, '/') + "x";
    for (int run = 0; run < 2; ++run) {
        // A new store per run, as after a restart; the second must append to the first run's file,
        // and the wide limits keep it from being pruned.
        RollingStore store(dir.path(), RetentionPolicy{1 << 20, 3600});
        ASSERT_TRUE(store.append_trade(trade(venue.c_str(), symbol.c_str())));
    }
    std::vector<FileMeta> files;
    ASSERT_TRUE(RollingStore(dir.path(), std::nullopt).collect_stream_files(files));
    ASSERT_EQ(files.size(), 1u) << "long names are the store's own files, counted by retention";
    // Rows carry no venue or symbol, so a row built from other names matches byte for byte.
    const std::string row = format_trade_row(trade("v", "s")) + "\n";
    EXPECT_EQ(read_text(files[0].path), row + row);
}

TEST(RollingStore, HostileVenueAndSymbolStayInsideTheRoot) {
    qx_test::ScratchDir dir;
    const std::string root = dir / "data";
    RollingStore store(root, RetentionPolicy{1 << 20, 0});
    // Used raw, each pair would climb out of the root or collide: parent steps, slashes, empty and
    // dot names, an absolute path.
    const std::pair<const char*, const char*> names[] = {
        {"../..", "etc"}, {"a/b", "c"}, {"a", "b/c"}, {"", ""}, {".", ".."}, {"/abs", "x"}};
    for (const auto& [venue, symbol] : names) {
        ASSERT_TRUE(store.append_trade(trade(venue, symbol))) << venue << " " << symbol;
    }
    std::set<std::string> files;
    // Walks the whole scratch directory, not just root, so a file that escaped upward would be
    // found.
    for (const auto& e : stdfs::recursive_directory_iterator(dir.path())) {
        if (e.is_regular_file()) {
            const std::string p = e.path().string();
            EXPECT_EQ(p.rfind(root + "/", 0), 0u) << p;
            files.insert(p);
        }
    }
    EXPECT_EQ(files.size(), std::size(names)) << "no two instruments share a file";
    EXPECT_TRUE(files.count(root + "/%a%2Fb/c/trades.jsonl"));
    EXPECT_TRUE(files.count(root + "/a/%b%2Fc/trades.jsonl"));
    // Empty venue and symbol both encode to "%".
    EXPECT_TRUE(files.count(root + "/%/%/trades.jsonl"));
}

TEST(RollingStore, FailuresAreReturned) {
    qx_test::ScratchDir dir;
    // The root is a regular file, so the store cannot create directories under it.
    std::ofstream(dir / "file") << "not a directory";
    RollingStore store(dir / "file", std::nullopt);
    const auto r = store.append_trade(trade("v", "s"));
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().message.find("os error"), std::string::npos) << r.error().message;
}

}  // namespace
}  // namespace qx::persist
