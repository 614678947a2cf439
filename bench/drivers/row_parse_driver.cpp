// Deterministic driver for counting the instructions of qx-replay's row reader under
// callgrind (bench/row_parse_cost.sh): reads N store rows of one kind with one reader.
// Usage: qx_row_parse_driver fast|general book|trade N
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "replay/jsonl_input.h"
#include "store_rows.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s fast|general book|trade N\n", argv[0]);
        return 2;
    }
    const bool general = std::strcmp(argv[1], "general") == 0;
    const bool trades = std::strcmp(argv[2], "trade") == 0;
    const std::size_t n = std::strtoull(argv[3], nullptr, 10);
    const auto rows = qx_bench::store_rows(n, trades);
    const auto shape = trades ? replay::RowShape::StoreTrade : replay::RowShape::StoreBook;
    std::uint64_t sum = 0;
    std::uint64_t bad = 0;
    for (const std::string& line : rows) {
        replay::JsonlRow row;
        const std::string why = general ? replay::parse_jsonl_row_strict(line, shape, row)
                                        : replay::parse_jsonl_row(line, shape, row);
        bad += !why.empty();
        sum += static_cast<std::uint64_t>(row.event.price) + row.event.ts_recv_ns;
    }
    std::printf("%zu rows, %llu bad, checksum %llu\n", rows.size(),
                static_cast<unsigned long long>(bad), static_cast<unsigned long long>(sum));
    return bad == 0 ? 0 : 1;
}
