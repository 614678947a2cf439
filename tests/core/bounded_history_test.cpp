#include <gtest/gtest.h>

#include <vector>

#include "core/bounded_history.h"

namespace qx {
namespace {

std::vector<int> contents(const BoundedHistory<int>& h) {
    std::vector<int> out;
    h.for_each([&](int v) { out.push_back(v); });
    return out;
}

// A full history drops its oldest entry on every push, and indexing, iteration and the newest
// subset agree across the wrap.
TEST(BoundedHistory, DropsTheOldestOnceFull) {
    BoundedHistory<int> h(3);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_TRUE(h.push(i));
    }
    EXPECT_EQ(contents(h), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(h[0], 3);
    EXPECT_EQ(h.back(), 5);
    EXPECT_TRUE(h.full());
    std::vector<int> newest;
    h.for_each_newest(2, [&](int v) { newest.push_back(v); });
    EXPECT_EQ(newest, (std::vector<int>{4, 5}));
}

TEST(BoundedHistory, WindowZeroKeepsNothing) {
    BoundedHistory<int> h(0);
    EXPECT_FALSE(h.push(1));
    EXPECT_TRUE(h.empty());
    EXPECT_FALSE(h.full());
}

// Storage follows the entries, not the window: a million-entry window holding 100 entries
// takes room for about 100.
TEST(BoundedHistory, StorageGrowsWithTheData) {
    BoundedHistory<double> h(1000000);
    EXPECT_EQ(h.storage_bytes(), 0u);
    for (int i = 0; i < 100; ++i) {
        h.push(i);
    }
    EXPECT_LE(h.storage_bytes(), 125 * sizeof(double));
    BoundedHistory<double> small(10);
    for (int i = 0; i < 50; ++i) {
        small.push(i);
    }
    EXPECT_EQ(small.storage_bytes(), 10 * sizeof(double));
}

}  // namespace
}  // namespace qx

namespace qx {
namespace {

// After a clear the history fills again from empty, oldest first, on the storage it had.
TEST(BoundedHistory, ClearRestartsOnTheSameStorage) {
    BoundedHistory<int> h(3);
    for (int i = 1; i <= 5; ++i) {
        h.push(i);
    }
    const std::size_t bytes = h.storage_bytes();
    h.clear();
    EXPECT_TRUE(h.empty());
    h.push(7);
    h.push(8);
    EXPECT_EQ(contents(h), (std::vector<int>{7, 8}));
    EXPECT_EQ(h.storage_bytes(), bytes);
}

}  // namespace
}  // namespace qx
