// Shortening a thread name for the system: at most 15 bytes, never half a UTF-8 character,
// nothing after a NUL; and the name the system then reports for the thread.
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <string_view>
#include <thread>

#include "support/thread_name.h"

namespace {

using namespace std::string_view_literals;

struct NameCase {
    const char* what;
    std::string_view name;
    std::string_view os_name;
};

// "é" is 2 bytes (C3 A9), "€" 3 (E2 82 AC), "😀" 4 (F0 9F 98 80).
const NameCase kCases[] = {
    {"short ASCII", "qx-replay-read", "qx-replay-read"},
    {"empty", "", ""},
    {"exactly 15 bytes", "exactly15bytes!", "exactly15bytes!"},
    {"16 ASCII bytes", "sixteen-bytes-xy", "sixteen-bytes-x"},
    {"long ASCII", "quorix-market-data-wal", "quorix-market-d"},
    {"NUL inside", "ab\0cd"sv, "ab"},
    {"2-byte character straddling byte 15",
     "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
     "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
    {"2-byte character ending at byte 15",
     "a\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9z",
     "a\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
    {"3-byte character over bytes 14..16", "abcdefghijklm\xE2\x82\xAC", "abcdefghijklm"},
    {"3-byte character over bytes 15..17", "abcdefghijklmn\xE2\x82\xAC", "abcdefghijklmn"},
    {"3-byte character ending at byte 15",
     "abcdefghijkl\xE2\x82\xAC"
     "xyz",
     "abcdefghijkl\xE2\x82\xAC"},
    {"4-byte character over bytes 13..16", "abcdefghijkl\xF0\x9F\x98\x80", "abcdefghijkl"},
    {"4-byte character over bytes 15..18", "abcdefghijklmn\xF0\x9F\x98\x80", "abcdefghijklmn"},
    {"only multi-byte characters",
     "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC",
     "\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC"},
};

TEST(ThreadName, ShortenedForTheSystemAtACharacterBoundary) {
    for (const NameCase& c : kCases) {
        const std::string_view got = qx::os_thread_name(c.name);
        EXPECT_EQ(got, c.os_name) << c.what;
        EXPECT_LE(got.size(), qx::kMaxOsThreadNameBytes) << c.what;
    }
}

TEST(ThreadName, TheSystemReportsTheShortenedName) {
    for (const NameCase& c : kCases) {
        std::string seen;
        std::thread named([&] {
            qx::set_current_thread_name(c.name);
            char buf[qx::kMaxOsThreadNameBytes + 1] = {};
            ASSERT_EQ(pthread_getname_np(pthread_self(), buf, sizeof buf), 0);
            seen = buf;
        });
        named.join();
        if (c.os_name.empty()) {
            continue;  // the system may keep an empty name or the inherited one
        }
        EXPECT_EQ(seen, c.os_name) << c.what;
    }
}

}  // namespace
