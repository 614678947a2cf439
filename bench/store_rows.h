// Rows of the JSON-lines store for the replay-reader benchmark and driver: written by the
// store's own row formatter, with sample-like values from a fixed-seed generator, so every run
// reads the same text.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/market_data.h"
#include "persist/rolling_store.h"

namespace qx_bench {

// `n` book rows (`trades` false) or trade rows, around a mid of 600000 ticks with receive
// times in the 2026 range, as a busy instrument's files hold them.
inline std::vector<std::string> store_rows(std::size_t n, bool trades) {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return state >> 33;
    };
    std::vector<std::string> rows;
    rows.reserve(n);
    std::uint64_t ts = 1767225600000000000ull;
    for (std::size_t i = 0; i < n; ++i) {
        ts += 1000 + next() % 5'000'000;
        const auto price = static_cast<std::int64_t>(600000 + next() % 40) - 20;
        const auto size = static_cast<std::int64_t>(1 + next() % 200);
        const auto side = next() % 2 == 0 ? qx::Side::Bid : qx::Side::Ask;
        if (trades) {
            qx::TradePrint t;
            t.price = price;
            t.size = size;
            t.aggressor = side;
            t.sequence = i + 1;
            t.ts_exchange_ns = ts;
            t.ts_recv_ns = ts + 15000;
            rows.push_back(qx::persist::format_trade_row(t));
        } else {
            qx::BookUpdate u;
            u.side = side;
            u.level = static_cast<std::uint16_t>(next() % 10);
            u.price = price;
            u.size = next() % 8 == 0 ? 0 : size;
            u.action = u.size == 0 ? qx::BookAction::Delete : qx::BookAction::Upsert;
            u.sequence = i + 1;
            u.ts_exchange_ns = ts;
            u.ts_recv_ns = ts + 15000;
            rows.push_back(qx::persist::format_book_row(u));
        }
    }
    return rows;
}

}  // namespace qx_bench
