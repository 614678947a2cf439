// Memory per instrument with every tracker live: INSTRUMENTS instruments each get a 10-level
// book per side (20 updates) and then 80 events alternating trades and book updates, 100
// events in all. Prints the heap bytes in use per instrument (malloc's own count) and the
// process's resident size.
//
//   qx_instrument_memory_driver [INSTRUMENTS]
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "qx/qx.h"
#include "temp_engine.h"

namespace {

// Reads /proc/self/statm, whose first field is the total program pages and whose second is the
// resident pages. It returns resident pages times the page size; if the file cannot be read, both
// stay 0.
std::uint64_t resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    std::uint64_t resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

}  // namespace

int main(int argc, char** argv) {
    const long instruments = argc > 1 ? std::atol(argv[1]) : 1000;
    if (instruments < 1) {
        return 2;
    }
    const qx_bench::TempEngine temp;
    qx_engine_t* engine = temp.get();
    if (engine == nullptr) {
        return 1;
    }
    // The baselines come after the engine exists, so the engine's fixed set-up is left out of the
    // per-instrument figures; uordblks is the bytes malloc has handed out and not freed.
    const std::size_t heap_before = mallinfo2().uordblks;
    const std::uint64_t rss_before = resident_bytes();

    std::uint64_t ts = 1'700'000'000'000'000'000ull;
    // The same linear congruential step as the event-cost driver's generator, but seeded with
    // 12345; only the top 31 bits (`rng >> 33`) are used.
    std::uint64_t rng = 12345;
    for (long i = 0; i < instruments; ++i) {
        const std::string symbol = "SYM" + std::to_string(i);
        const std::int64_t mid = 100000;
        // Twenty updates of size 50 lay out the book around a mid of 100000. For example, level 3
        // puts the bid at 100000 - 1 - 3 = 99996 and the ask at 100000 + 1 + 3 = 100004.
        for (std::uint16_t level = 0; level < 10; ++level) {
            for (std::uint32_t side = 0; side < 2; ++side) {
                const std::int64_t price = side == 0 ? mid - 1 - level : mid + 1 + level;
                const qx_book_update_t u{
                    {"BENCH", symbol.c_str(), 0}, side, level, price, 50, 0, 0, ts, ts};
                qx_ingest_book(engine, &u, 0);
            }
        }
        // Odd e pushes a trade and even e a book update, 40 of each, with timestamps 50
        // microseconds apart.
        for (int e = 0; e < 80; ++e) {
            ts += 50'000;
            rng = rng * 6364136223846793005ull + 1442695040888963407ull;
            const std::uint64_t r = rng >> 33;
            if (e % 2 == 1) {
                // An aggressor of 1 trades at mid + 1, the best ask; otherwise the trade is at mid
                // - 1, the best bid. The size runs from 1 to 40.
                const std::uint32_t aggressor = static_cast<std::uint32_t>(r & 1);
                const qx_trade_t t{{"BENCH", symbol.c_str(), 0},
                                   aggressor == 1 ? mid + 1 : mid - 1,
                                   static_cast<std::int64_t>(1 + (r >> 1) % 40),
                                   aggressor,
                                   0,
                                   ts,
                                   ts};
                qx_ingest_trade(engine, &t, 0);
            } else {
                // The update targets a random side and level but keeps that level's original
                // price, so only its size changes, to somewhere from 10 to 209.
                const std::uint32_t side = static_cast<std::uint32_t>(r & 1);
                const auto level = static_cast<std::uint16_t>((r >> 1) % 10);
                const std::int64_t price = side == 0 ? mid - 1 - level : mid + 1 + level;
                const qx_book_update_t u{{"BENCH", symbol.c_str(), 0},
                                         side,
                                         level,
                                         price,
                                         static_cast<std::int64_t>(10 + (r >> 5) % 200),
                                         0,
                                         0,
                                         ts,
                                         ts};
                qx_ingest_book(engine, &u, 0);
            }
        }
    }
    const std::size_t heap_after = mallinfo2().uordblks;
    const std::uint64_t rss_after = resident_bytes();
    // The heap growth is divided by the instrument count. The resident size is shown as a total in
    // MiB, and its growth since the baseline is also shown per instrument.
    std::printf(
        "instruments %ld: heap %.1f bytes per instrument, resident %.1f MiB in all "
        "(%.1f bytes per instrument)\n",
        instruments, static_cast<double>(heap_after - heap_before) / instruments,
        static_cast<double>(rss_after) / (1024.0 * 1024.0),
        static_cast<double>(rss_after - rss_before) / instruments);
    return 0;
}
