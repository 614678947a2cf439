/*
 * Tests how WAL segment files are named and listed. The formatter and parser must round-trip ids,
 * and the parser's accepted spellings are pinned case by case. Listing a directory must return the
 * sorted ids of the names that parse. The listing tests run in a scratch directory on disk and
 * cover a missing root, an empty root and a root that is a plain file.
 */
#include "execution_log/wal_segments.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "execution_log/log_test_support.h"

namespace qx::exec {
namespace {

TEST(WalSegments, FileNamesArePaddedToTwelveDigitsAndParseBack) {
    struct Case {
        WalSegmentId id;
        const char* name;
    };
    // Ids below 10^12 are zero-padded to twelve digits; larger ids, up to the uint64 maximum, are
    // written in full, and each name parses back to its id.
    const Case cases[] = {
        {0, "wal-000000000000.qxwal"},
        {1, "wal-000000000001.qxwal"},
        {999999999999ull, "wal-999999999999.qxwal"},
        {1000000000000ull, "wal-1000000000000.qxwal"},
        {18446744073709551615ull, "wal-18446744073709551615.qxwal"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(segment_file_name(c.id), c.name);
        EXPECT_EQ(parse_segment_file_name(c.name), c.id) << c.name;
    }
    // segment_path joins root and name with one slash whether or not the root already ends in one.
    EXPECT_EQ(segment_path("/logs/oms", 3), "/logs/oms/wal-000000000003.qxwal");
    EXPECT_EQ(segment_path("/logs/oms/", 3), "/logs/oms/wal-000000000003.qxwal");
}

TEST(WalSegments, NameParsingAcceptsAnyDecimalSpellingAndNothingElse) {
    struct Case {
        std::string name;
        std::optional<WalSegmentId> id;
    };
    // A run of ASCII decimal digits is accepted, with an optional single leading '+' and any
    // number of leading zeros, as long as the value fits in 64 bits. The "wal-" prefix and
    // ".qxwal" suffix must match exactly in lower case. A minus or a doubled or trailing sign,
    // spaces, hex, extra text and non-ASCII bytes are rejected.
    const Case cases[] = {
        {"wal-000000000001.qxwal", 1},
        {"wal-1.qxwal", 1},
        {"wal-7.qxwal", 7},
        {"wal-+5.qxwal", 5},
        {"wal-0000000000000000000000000042.qxwal", 42},  // padding beyond 20 digits
        {"wal-18446744073709551615.qxwal", 18446744073709551615ull},
        {"wal-.qxwal", std::nullopt},
        {"wal-+.qxwal", std::nullopt},
        {"wal--1.qxwal", std::nullopt},
        {"wal-++1.qxwal", std::nullopt},
        {"wal-1+.qxwal", std::nullopt},
        {"wal- 1.qxwal", std::nullopt},
        {"wal-1a.qxwal", std::nullopt},
        {"wal-0x1.qxwal", std::nullopt},
        {"wal-18446744073709551616.qxwal", std::nullopt},   // one past the largest
        {"wal-99999999999999999999.qxwal", std::nullopt},   // overflow in the last digit
        {"wal-184467440737095516150.qxwal", std::nullopt},  // overflow by a digit too many
        {"WAL-1.qxwal", std::nullopt},
        {"wal-1.QXWAL", std::nullopt},
        {"wal-1.qxwal.tmp", std::nullopt},
        {"wal-1.qxwl", std::nullopt},
        {"xwal-1.qxwal", std::nullopt},
        {"wal-.qxwa", std::nullopt},
        {"wal-qxwal", std::nullopt},
        {"wal-", std::nullopt},
        {"", std::nullopt},
        {"writer.lock", std::nullopt},
        {std::string("wal-1\xff.qxwal"), std::nullopt},     // not UTF-8
        {std::string("wal-\xd9\xa1.qxwal"), std::nullopt},  // a non-ASCII digit
        {std::string("wal-1\0.qxwal", 12), std::nullopt},   // embedded NUL
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_segment_file_name(c.name), c.id) << c.name;
    }
}

TEST(WalSegments, ListingSortsIdsKeepsDuplicatesAndSkipsOtherNames) {
    qx_test::ScratchDir dir;
    // "wal-2" and "wal-000000000002" parse to the same id and "wal-+3" is a valid spelling, so
    // these names exercise duplicates and the sign in listing; the other names must be skipped.
    for (const char* name :
         {"wal-000000000010.qxwal", "wal-2.qxwal", "wal-000000000002.qxwal", "wal-+3.qxwal",
          "writer.lock", "wal-x.qxwal", "notes.txt", "WAL-4.qxwal", "wal-5.qxwal.tmp"}) {
        qx_test::write_file_bytes(dir / name, {});
    }
    // Whether an entry is a file is not looked at.
    ASSERT_EQ(::mkdir((dir / "wal-000000000007.qxwal").c_str(), 0755), 0);

    // Expected: numeric ascending order, so 10 comes after 7; the duplicate 2 is kept, and the
    // directory with a segment name is included.
    auto ids = list_segment_ids(dir.path());
    ASSERT_TRUE(ids) << log_message(ids.error());
    EXPECT_EQ(*ids, (std::vector<WalSegmentId>{2, 2, 3, 7, 10}));
}

TEST(WalSegments, ListingOfAMissingRootIsEmptyAndOfAFileIsAnError) {
    qx_test::ScratchDir dir;
    // A root that does not exist lists as an empty success, not as an error.
    auto missing = list_segment_ids(dir / "absent");
    ASSERT_TRUE(missing);
    EXPECT_TRUE(missing->empty());

    auto empty = list_segment_ids(dir.path());
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());

    qx_test::write_file_bytes(dir / "plain", {});
    // A path that names a regular file fails as a JournalError whose message is the system text
    // for ENOTDIR.
    auto not_dir = list_segment_ids(dir / "plain");
    ASSERT_FALSE(not_dir);
    EXPECT_EQ(not_dir.error().kind, ExecutionError::Kind::JournalError);
    EXPECT_EQ(log_message(not_dir.error()), fs::errno_text(ENOTDIR));
}

}  // namespace
}  // namespace qx::exec
