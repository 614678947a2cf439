// Market-data write-ahead log: writer throughput against the two bounds of the same frames, a
// plain sequential write of their bytes to the same directory and a checksum-only pass over
// them (the frame's FNV-1a chain is byte-serial, so it bounds one writer), and the cost of
// admitting one record. Each throughput run writes QX_BENCH_WAL_RECORDS records (default
// 3,000,000; the test suite's smoke run asks for fewer).
//
// All data goes to a scratch directory under /tmp and is deleted after each run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "../tests/helpers/scratch_dir.h"
#include "persist/market_data_writer/writer.h"
#include "persist/wal_frame.h"
#include "support/fnv.h"
#include "support/fs.h"
#include "support/little_endian.h"

namespace qx::persist::wal {
namespace {

using Clock = std::chrono::steady_clock;

struct Scratch : qx_test::ScratchDir {
    Scratch() : qx_test::ScratchDir("qx-wal-bench-") {}
};

NormalizedMarketDataRecord record(std::uint64_t n) {
    NormalizedMarketDataRecord r;
    r.kind = NormalizedMarketDataKind::Trade;
    r.venue = "CME";
    r.symbol = "ESZ5";  // 43-byte record, 107-byte frame
    r.price = 500000 + static_cast<std::int64_t>(n % 1000);
    r.size = 1 + static_cast<std::int64_t>(n % 7);
    r.sequence = n;
    r.ts_exchange_ns = 1'700'000'000'000'000'000ull + n;
    r.ts_recv_ns = r.ts_exchange_ns + 100;
    r.side = n % 2 ? Side::Ask : Side::Bid;
    return r;
}

std::uint64_t directory_bytes(const std::string& dir) {
    std::uint64_t total = 0;
    fs::Result<std::vector<fs::DirEntry>> entries = fs::list_dir(dir);
    for (const fs::DirEntry& e : entries ? *entries : std::vector<fs::DirEntry>{}) {
        if (e.name.ends_with(".qxmw")) {
            total += fs::metadata(fs::join(dir, e.name))->size;
        }
    }
    return total;
}

// Writes `bytes` sequentially in 1 MiB pieces, with an fdatasync every `sync_every` bytes (0:
// none) and one at the end, as the writer's shutdown does. Returns seconds.
double plain_write(const std::string& path, std::uint64_t bytes, std::uint64_t sync_every) {
    std::vector<char> chunk(1 << 20, 'x');
    const auto start = Clock::now();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    std::uint64_t done = 0;
    std::uint64_t since_sync = 0;
    while (fd >= 0 && done < bytes) {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), bytes - done));
        if (::write(fd, chunk.data(), n) != static_cast<ssize_t>(n)) {
            break;
        }
        done += n;
        since_sync += n;
        if (sync_every != 0 && since_sync >= sync_every) {
            ::fdatasync(fd);
            since_sync = 0;
        }
    }
    if (fd >= 0) {
        ::fdatasync(fd);
        ::close(fd);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The frames the writer makes of records 1..n, n at most `window`, back to back and unchained.
std::vector<std::uint8_t> frame_window(std::uint64_t window) {
    std::vector<std::uint8_t> out;
    for (std::uint64_t n = 1; n <= window; ++n) {
        const NormalizedMarketDataRecord r = record(n);
        const std::size_t start = out.size();
        out.resize(start + kHeaderBytes + r.encoded_size());
        const FrameHeader h{kTradeKind, n, n, n, r.ts_exchange_ns, r.ts_recv_ns, 0};
        put_frame_header(out.data() + start, h, static_cast<std::uint32_t>(r.encoded_size()));
        r.input().write_encoded(out.data() + start + kHeaderBytes);
    }
    return out;
}

// Frames per checksum window: about the writer's 256 KiB write buffer.
constexpr std::uint64_t kChecksumWindow = 2450;

// Chains the checksums of `records` frames, kChecksumWindow at a time over the same window, the
// way the writer does (`ahead`: the independent part of every frame hashed ahead) or one frame
// after the other over every byte. Returns seconds.
double checksum_pass(std::uint64_t records, bool ahead, std::uint32_t& chain) {
    std::vector<std::uint8_t> window = frame_window(kChecksumWindow);
    const std::size_t frame_bytes = window.size() / kChecksumWindow;
    const auto start = Clock::now();
    for (std::uint64_t done = 0; done < records;) {
        const std::uint64_t n = std::min(records - done, kChecksumWindow);
        if (ahead) {
            chain = chain_frames(window.data(), n * frame_bytes, chain);
        } else {
            for (std::uint64_t i = 0; i < n; ++i) {
                std::uint8_t* f = window.data() + i * frame_bytes;
                le::put<std::uint32_t>(f + 56, chain);
                le::put<std::uint32_t>(f + 52, 0);
                chain = fnv1a32(f, frame_bytes);
                le::put<std::uint32_t>(f + 52, chain);
            }
        }
        benchmark::DoNotOptimize(window.data());
        benchmark::ClobberMemory();
        done += n;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Records per throughput run, read when the benchmarks are registered so the name shows it.
std::int64_t throughput_records() {
    const char* n = std::getenv("QX_BENCH_WAL_RECORDS");
    const long long v = n != nullptr ? std::strtoll(n, nullptr, 10) : 0;
    return v > 0 ? v : 3'000'000;
}

// One producer admits `records` as fast as the queue takes them; the run ends when shutdown
// has written and synced everything. After each run the same bytes are written plainly and
// the same frames checksummed alone (the writer's way and byte-serially), so each iteration
// compares the writer with its bounds under the same conditions.
void BM_WriterThroughput(benchmark::State& state) {
    const bool on_seal = state.range(0) == 1;
    const std::uint64_t records = static_cast<std::uint64_t>(state.range(1));
    constexpr std::uint64_t kSegment = 64ull << 20;
    for (auto _ : state) {
        Scratch dir;
        SegmentedMarketDataWalConfig lc;
        lc.segment_root = fs::join(dir.path(), "wal");
        lc.segment_byte_target = kSegment;
        lc.sync_policy =
            on_seal ? MarketDataWalSyncPolicy::on_segment_end() : MarketDataWalSyncPolicy::never();
        auto writer = BoundedMarketDataWalWriter::start(lc, {});
        if (!writer) {
            state.SkipWithError(writer.error().message.c_str());
            return;
        }
        MarketDataWalProducer p = writer->producer();
        std::uint64_t full = 0;
        const auto start = Clock::now();
        for (std::uint64_t n = 1; n <= records; ++n) {
            NormalizedMarketDataRecord r = record(n);
            for (;;) {
                Admission a = p.try_append_normalized_owned(std::move(r));
                if (a) {
                    break;
                }
                ++full;
                r = std::move(a.error().record);
                std::this_thread::yield();  // a real producer drops or backs off
            }
        }
        ShutdownResult m = writer->shutdown();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!m || m->written_records != records) {
            state.SkipWithError("writer did not write every record");
            return;
        }
        const std::uint64_t bytes = directory_bytes(lc.segment_root);
        const double plain =
            plain_write(fs::join(dir.path(), "plain.bin"), bytes, on_seal ? kSegment : 0);
        std::uint32_t chain = 0;
        const double checksum = checksum_pass(records, true, chain);
        const double serial_checksum = checksum_pass(records, false, chain);
        benchmark::DoNotOptimize(chain);
        state.SetIterationTime(seconds);
        const double mib = static_cast<double>(bytes) / (1 << 20);
        state.counters["records_per_s"] = static_cast<double>(records) / seconds;
        state.counters["MiB_per_s"] = mib / seconds;
        state.counters["plain_MiB_per_s"] = mib / plain;
        state.counters["vs_plain_pct"] = 100.0 * plain / seconds;
        state.counters["checksum_records_per_s"] = static_cast<double>(records) / checksum;
        state.counters["vs_checksum_pct"] = 100.0 * checksum / seconds;
        // Against the byte-serial pass (one frame after the other over every byte), and against
        // one thread that must both checksum the frames and write them: the two bounds added.
        state.counters["vs_serial_checksum_pct"] = 100.0 * serial_checksum / seconds;
        state.counters["vs_checksum_and_write_pct"] = 100.0 * (checksum + plain) / seconds;
        state.counters["MiB"] = mib;
        state.counters["admission_retries"] = static_cast<double>(full);
    }
}
BENCHMARK(BM_WriterThroughput)
    ->ArgNames({"on_seal", "records"})
    ->Args({0, throughput_records()})
    ->Args({1, throughput_records()})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The checksum-only pass alone over the frames of the throughput runs: chained the writer's
// way (ahead 1) and one frame after the other over every byte (ahead 0).
void BM_ChecksumPass(benchmark::State& state) {
    const bool ahead = state.range(0) == 1;
    const std::uint64_t records = static_cast<std::uint64_t>(state.range(1));
    std::uint32_t chain = 0;
    for (auto _ : state) {
        state.SetIterationTime(checksum_pass(records, ahead, chain));
    }
    benchmark::DoNotOptimize(chain);
    state.counters["records_per_s"] = benchmark::Counter(
        static_cast<double>(records), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["MiB_per_s"] = benchmark::Counter(
        static_cast<double>(records * (kHeaderBytes + record(1).encoded_size())) / (1 << 20),
        benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ChecksumPass)
    ->ArgNames({"ahead", "records"})
    ->Args({0, throughput_records()})
    ->Args({1, throughput_records()})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Per-call admission time with the worker draining the queue: bursts of 2048 admissions, each
// timed on its own, with a flush between bursts so the queue never fills.
void BM_AdmissionLatency(benchmark::State& state) {
    Scratch dir;
    SegmentedMarketDataWalConfig lc;
    lc.segment_root = fs::join(dir.path(), "wal");
    lc.segment_byte_target = 64ull << 20;
    lc.sync_policy = MarketDataWalSyncPolicy::never();
    auto writer = BoundedMarketDataWalWriter::start(lc, {});
    if (!writer) {
        state.SkipWithError(writer.error().message.c_str());
        return;
    }
    MarketDataWalProducer p = writer->producer();
    constexpr std::size_t kBurst = 2048;
    std::vector<NormalizedMarketDataRecord> batch(kBurst);
    std::vector<double> samples;
    samples.reserve(1 << 20);
    // The cost of reading the clock twice, taken off every sample.
    double clock_cost = 1e9;
    for (int i = 0; i < 1000; ++i) {
        const auto a = Clock::now();
        const auto b = Clock::now();
        clock_cost = std::min(clock_cost, std::chrono::duration<double, std::nano>(b - a).count());
    }
    std::uint64_t n = 0;
    std::uint64_t refused = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (NormalizedMarketDataRecord& r : batch) {
            r = record(++n);
        }
        state.ResumeTiming();
        for (NormalizedMarketDataRecord& r : batch) {
            const auto a = Clock::now();
            Admission ok = p.try_append_normalized_owned(std::move(r));
            const auto b = Clock::now();
            refused += ok ? 0 : 1;
            if (samples.size() < samples.capacity()) {
                samples.push_back(std::chrono::duration<double, std::nano>(b - a).count() -
                                  clock_cost);
            }
        }
        state.PauseTiming();
        (void)writer->flush();
        state.ResumeTiming();
    }
    std::sort(samples.begin(), samples.end());
    const auto pct = [&](double q) {
        return samples.empty() ? 0.0 : samples[static_cast<std::size_t>(q * (samples.size() - 1))];
    };
    state.counters["p50_ns"] = pct(0.5);
    state.counters["p99_ns"] = pct(0.99);
    state.counters["p999_ns"] = pct(0.999);
    state.counters["max_ns"] = samples.empty() ? 0.0 : samples.back();
    state.counters["refused"] = static_cast<double>(refused);
    state.SetItemsProcessed(static_cast<std::int64_t>(n));
    (void)writer->shutdown();
}
BENCHMARK(BM_AdmissionLatency)->Iterations(200)->Repetitions(3)->ReportAggregatesOnly(true);

// Admission while the worker is stuck inside a write (the manifest's temporary file is a FIFO
// nobody reads) and the queue is full: every call must come straight back with QueueFull.
void BM_AdmissionWhenFull(benchmark::State& state) {
    Scratch dir;
    SegmentedMarketDataWalConfig lc;
    lc.segment_root = fs::join(dir.path(), "wal");
    lc.segment_byte_target = 128;
    BoundedMarketDataWriterConfig wc;
    wc.queue_capacity = 8;
    auto writer = BoundedMarketDataWalWriter::start(lc, wc);
    if (!writer) {
        state.SkipWithError(writer.error().message.c_str());
        return;
    }
    MarketDataWalProducer p = writer->producer();
    const std::string fifo = fs::join(lc.segment_root, "manifest.qxmm.tmp");
    (void)p.try_append_normalized_owned(record(1));
    while (p.metrics().written_records < 1) {
        std::this_thread::yield();
    }
    ::mkfifo(fifo.c_str(), 0600);
    for (std::uint64_t n = 2; n < 20; ++n) {
        (void)p.try_append_normalized_owned(record(n));
    }
    NormalizedMarketDataRecord r = record(99);
    std::uint64_t full = 0;
    for (auto _ : state) {
        Admission a = p.try_append_normalized_owned(std::move(r));
        if (!a) {
            full += a.error().kind == TryErrorKind::QueueFull;
            r = std::move(a.error().record);
        }
    }
    state.counters["queue_full_pct"] =
        100.0 * static_cast<double>(full) / static_cast<double>(state.iterations());
    // Let the worker through and stop it.
    const int fd = ::open(fifo.c_str(), O_RDONLY);
    char buf[4096];
    while (fd >= 0 && ::read(fd, buf, sizeof buf) > 0) {
    }
    ::close(fd);
    (void)writer->shutdown();
}
BENCHMARK(BM_AdmissionWhenFull)->Repetitions(3)->ReportAggregatesOnly(true);

}  // namespace
}  // namespace qx::persist::wal
