// Deterministic driver for counting the instructions of qx-replay's row reader under
// callgrind (bench/row_parse_cost.sh): reads N store rows of one kind with one reader, or
// ("stream") writes them to a file and reads it back as the streaming replay does: buffered
// reads, lines, rows, the reorder window and the merge.
// Usage: qx_row_parse_driver fast|general|stream book|trade N
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "replay/event_merge.h"
#include "replay/jsonl_row.h"
#include "replay/jsonl_stream.h"
#include "store_rows.h"

namespace {

// Reads the rows back from a file through a stream and the merge; returns the events read.
std::uint64_t read_as_stream(const std::vector<std::string>& rows, replay::RowShape shape,
                             std::uint64_t& sum) {
    char path[] = "/tmp/qx-row-parse-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) {
        return 0;
    }
    ::close(fd);
    {
        std::FILE* out = std::fopen(path, "wb");
        for (const std::string& line : rows) {
            std::fwrite(line.data(), 1, line.size(), out);
            std::fputc('\n', out);
        }
        std::fclose(out);
    }
    replay::Input input;
    replay::ReadContext context{input, {}, 0, 0, std::nullopt};
    replay::Streams streams;
    std::uint64_t events = 0;
    const std::uint32_t instrument = input.instrument("V", "S");
    if (auto stream = replay::JsonlStream::open(context, path, shape, instrument)) {
        streams.push_back(std::move(stream));
        replay::EventMerge merge(streams, context);
        replay::ReplayEvent e;
        if (merge.start()) {
            while (merge.next(e)) {
                ++events;
                sum += static_cast<std::uint64_t>(e.price) + e.ts_recv_ns;
            }
        }
    }
    std::remove(path);
    return events;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s fast|general book|trade N\n", argv[0]);
        return 2;
    }
    const bool general = std::strcmp(argv[1], "general") == 0;
    const bool stream = std::strcmp(argv[1], "stream") == 0;
    const bool trades = std::strcmp(argv[2], "trade") == 0;
    const std::size_t n = std::strtoull(argv[3], nullptr, 10);
    auto rows = qx_bench::store_rows(n, trades);
    const auto shape = trades ? replay::RowShape::StoreTrade : replay::RowShape::StoreBook;
    std::uint64_t sum = 0;
    std::uint64_t bad = 0;
    if (stream) {
        bad = rows.size() - read_as_stream(rows, shape, sum);
        rows.clear();
    }
    for (const std::string& line : rows) {
        replay::JsonlRow row;
        const std::string why = general ? replay::parse_jsonl_row_strict(line, shape, row)
                                        : replay::parse_jsonl_row(line, shape, row);
        bad += !why.empty();
        sum += static_cast<std::uint64_t>(row.event.price) + row.event.ts_recv_ns;
    }
    std::printf("%zu rows, %llu bad, checksum %llu\n", n, static_cast<unsigned long long>(bad),
                static_cast<unsigned long long>(sum));
    return bad == 0 ? 0 : 1;
}
