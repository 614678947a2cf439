// A deterministic driver for counting instructions per event under
// `valgrind --tool=callgrind` (see bench/event_cost.sh): one engine, a 10-level book per side on
// each instrument, default analytics configuration, no callbacks, no persistence.
//
//   qx_event_cost_driver MODE COUNT [INSTRUMENTS]
//
// Before counting starts, every instrument takes one trade (so all its trackers are live) and the
// instruments share 70,000 book updates, enough to fill a book-event history of the default
// capacity, so the figures are those of steady state. MODE "trade" then pushes COUNT trades at
// the touch, "book" pushes COUNT book updates that move sizes and prices of the ten levels,
// "mixed" alternates the two. Running it twice
// with different counts and dividing the difference of the totals by the difference of the
// counts gives the cost of one event without the set-up.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qx/qx.h"
#include "temp_engine.h"

namespace {

// A fixed-seed generator so every run pushes the same events.
struct Lcg {
    std::uint64_t s = 0x9E3779B97F4A7C15ull;
    std::uint64_t next() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return s >> 33;
    }
};

struct Instrument {
    std::string symbol;
    std::int64_t mid = 100000;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s trade|book|mixed COUNT [INSTRUMENTS]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const long count = std::atol(argv[2]);
    const long instruments = argc > 3 ? std::atol(argv[3]) : 1;
    if (count < 0 || instruments < 1 || (mode != "trade" && mode != "book" && mode != "mixed")) {
        std::fprintf(stderr, "bad arguments\n");
        return 2;
    }

    const qx_bench::TempEngine temp;
    qx_engine_t* engine = temp.get();
    if (engine == nullptr) {
        std::fprintf(stderr, "engine creation failed\n");
        return 1;
    }

    std::vector<Instrument> list(static_cast<std::size_t>(instruments));
    for (long i = 0; i < instruments; ++i) {
        list[static_cast<std::size_t>(i)].symbol = "SYM" + std::to_string(i);
    }
    std::uint64_t ts = 1'700'000'000'000'000'000ull;
    auto book = [&](const Instrument& in, std::uint32_t side, std::uint16_t level,
                    std::int64_t size) {
        const std::int64_t price = side == 0 ? in.mid - 1 - level : in.mid + 1 + level;
        const qx_book_update_t u{
            {"BENCH", in.symbol.c_str(), 0}, side, level, price, size, 0, 0, ts, ts + 1000};
        qx_ingest_book(engine, &u, 0);
    };
    for (const Instrument& in : list) {
        for (std::uint16_t level = 0; level < 10; ++level) {
            book(in, 0, level, 50 + level);
            book(in, 1, level, 50 + level);
        }
    }

    Lcg rng;
    auto random_book_update = [&](Instrument& in) {
        const std::uint64_t r = rng.next();
        if (r % 64 == 0) {  // now and then the mid moves a tick
            in.mid += (r & 64) ? 1 : -1;
        }
        book(in, static_cast<std::uint32_t>(r & 1), static_cast<std::uint16_t>((r >> 1) % 10),
             static_cast<std::int64_t>(10 + (r >> 5) % 200));
    };
    for (const Instrument& in : list) {
        const qx_trade_t t{{"BENCH", in.symbol.c_str(), 0}, in.mid + 1, 1, 1, 0, ts, ts + 1000};
        qx_ingest_trade(engine, &t, 0);
    }
    for (long i = 0; i < 70000; ++i) {
        ts += 1000;
        random_book_update(list[static_cast<std::size_t>(i % instruments)]);
    }

    for (long i = 0; i < count; ++i) {
        Instrument& in = list[static_cast<std::size_t>(i % instruments)];
        ts += 1000 + rng.next() % 100000;  // 1 to 101 microseconds apart
        const bool trade = mode == "trade" || (mode == "mixed" && i % 2 == 1);
        if (trade) {
            const std::uint64_t r = rng.next();
            const std::uint32_t aggressor = static_cast<std::uint32_t>(r & 1);
            const std::int64_t price = aggressor == 1 ? in.mid + 1 : in.mid - 1;
            const qx_trade_t t{{"BENCH", in.symbol.c_str(), 0},
                               price,
                               static_cast<std::int64_t>(1 + (r >> 1) % 40),
                               aggressor,
                               0,
                               ts,
                               ts + 1000};
            qx_ingest_trade(engine, &t, 0);
        } else {
            random_book_update(in);
        }
    }

    return 0;
}
