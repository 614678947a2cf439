// Deterministic driver for counting the instructions of the market-data WAL writer under
// callgrind (bench/wal_writer_cost.sh): one producer admits N trade records (107-byte frames)
// to a writer whose queue and payload budget hold them all, so no admission is refused, then
// shuts the writer down. The producer is the main thread, the worker the second.
// Usage: qx_wal_writer_driver never|on_seal N
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../tests/helpers/scratch_dir.h"
#include "persist/market_data_writer/writer.h"
#include "support/fs.h"

namespace {

using namespace qx::persist;
using namespace qx::persist::wal;

NormalizedMarketDataRecord record(std::uint64_t n) {
    NormalizedMarketDataRecord r;
    r.kind = NormalizedMarketDataKind::Trade;
    r.venue = "CME";
    r.symbol = "ESZ5";
    r.price = 500000 + static_cast<std::int64_t>(n % 1000);
    r.size = 1 + static_cast<std::int64_t>(n % 7);
    r.sequence = n;
    r.ts_exchange_ns = 1'700'000'000'000'000'000ull + n;
    r.ts_recv_ns = r.ts_exchange_ns + 100;
    r.side = n % 2 ? qx::Side::Ask : qx::Side::Bid;
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::strcmp(argv[1], "never") != 0 && std::strcmp(argv[1], "on_seal") != 0)) {
        std::fprintf(stderr, "usage: %s never|on_seal N\n", argv[0]);
        return 2;
    }
    const std::uint64_t n = std::strtoull(argv[2], nullptr, 10);
    qx_test::ScratchDir dir("qx-wal-driver-");
    SegmentedMarketDataWalConfig lc;
    lc.segment_root = qx::fs::join(dir.path(), "wal");
    lc.segment_byte_target = 1ull << 20;  // a few rollovers even for small N
    lc.sync_policy = std::strcmp(argv[1], "never") == 0 ? MarketDataWalSyncPolicy::never()
                                                        : MarketDataWalSyncPolicy::on_segment_end();
    BoundedMarketDataWriterConfig wc;
    wc.queue_capacity = kMaxQueueCapacity;
    wc.queued_payload_capacity = 1ull << 40;
    auto writer = BoundedMarketDataWalWriter::start(lc, wc);
    if (!writer) {
        std::fprintf(stderr, "%s\n", writer.error().message.c_str());
        return 1;
    }
    MarketDataWalProducer p = writer->producer();
    std::uint64_t refused = 0;
    for (std::uint64_t i = 1; i <= n; ++i) {
        refused += p.try_append_normalized_owned(record(i)) ? 0 : 1;
    }
    ShutdownResult m = writer->shutdown();
    if (!m || m->written_records != n || refused != 0) {
        std::fprintf(stderr, "writer did not write every record\n");
        return 1;
    }
    std::printf("%llu records written\n", static_cast<unsigned long long>(n));
    return 0;
}
