// The background writer when persistence fails for real: a write refused by a file-size limit
// with a flush waiting behind it, producers racing a failure (the in-flight fence), an fdatasync
// failing on a real device, and a writer process killed while it writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <sstream>
#include <thread>
#include <vector>

#include "persist/market_data_writer/writer.h"
#include "wal_test_support.h"

namespace qx::persist::wal {
namespace {

using qx_test::ScratchDir;
using TryKind = TryErrorKind;

// The same log configuration as the concurrent tests: a 1 MiB default segment target and a 64 KiB
// payload cap.
SegmentedMarketDataWalConfig log_config(const std::string& root, std::uint64_t target = 1 << 20) {
    SegmentedMarketDataWalConfig c;
    c.segment_root = root;
    c.segment_byte_target = target;
    c.max_payload_bytes = 1 << 16;
    return c;
}

// Waits up to 20 seconds and returns nothing; if the wait times out, the checks made afterward
// fail instead.
void wait_for(const std::function<bool()>& pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!pred() && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Writes one key=value line per metric, with booleans printed as 1 or 0 and an absent sequence as
// 0, which is the form the parent parses.
std::string metrics_text(const MarketDataWalWriterMetrics& m) {
    std::ostringstream o;
    o << "accepted=" << m.accepted_records << "\naccepted_bytes=" << m.accepted_payload_bytes
      << "\nwritten=" << m.written_records << "\nwritten_bytes=" << m.written_payload_bytes
      << "\nabandoned=" << m.abandoned_records << "\nabandoned_bytes=" << m.abandoned_payload_bytes
      << "\ndepth=" << m.queue_depth << "\nqueued_bytes=" << m.queued_payload_bytes
      << "\nwrite_failures=" << m.write_failures << "\nsync_failures=" << m.sync_failures
      << "\nrejected_stopped=" << m.rejected_stopped << "\ndegraded=" << m.degraded
      << "\nstopped=" << m.stopped << "\nlast_written=" << m.last_written_sequence.value_or(0)
      << "\nlast_durable=" << m.last_durable_sequence.value_or(0) << "\n";
    return o.str();
}

// A missing key yields all ones instead of 0, so a child that never reported cannot pass an
// equality check on a zero count.
std::uint64_t num(std::map<std::string, std::string>& kv, const std::string& key) {
    return kv.count(key) ? std::stoull(kv[key]) : ~0ull;
}

// The whole scenario runs in a child that reports only text through `out`; the parent parses it
// and makes every check.
TEST(MarketDataWriterFailure, WriteFailureAnswersThePendingFlushAndAbandonsTheQueue) {
    ScratchDir dir;
    const qx_test::ChildResult child = qx_test::run_in_child([&](int out) {
        auto writer = BoundedMarketDataWalWriter::start(log_config(dir.path(), 128), {});
        if (!writer) {
            return;
        }
        MarketDataWalProducer p = writer->producer();
        // Record 1 and its seal fit under the limit; record 2 alone does not.
        qx_test::limit_file_size(400);
        (void)p.try_append_normalized_owned(qx_test::sample_trade(1, std::string(150, 'a')));
        // Record 1 has a 150-character symbol, so its payload is 36 + 3 + 150 = 189 bytes; its
        // frame and the seal fit under the 400-byte limit.
        wait_for([&] { return p.metrics().written_records == 1; });
        // Hold the worker inside the manifest write of the seal record 2 causes.
        ::mkfifo((dir / "manifest.qxmm.tmp").c_str(), 0600);
        (void)p.try_append_normalized_owned(qx_test::sample_trade(2, std::string(400, 'b')));
        // Once the queue is empty, the worker has taken record 2 and is held in the seal's
        // manifest write, so record 3 queues behind it.
        wait_for([&] { return p.metrics().queue_depth == 0; });
        (void)p.try_append_normalized_owned(qx_test::sample_trade(3));
        // The 300 ms delay lets the flush below be queued behind records 2 and 3 before the
        // manifest write is released.
        std::thread release([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            const int fd = ::open((dir / "manifest.qxmm.tmp").c_str(), O_RDONLY);
            char buf[4096];
            while (fd >= 0 && ::read(fd, buf, sizeof buf) > 0) {
            }
            ::close(fd);
        });
        // This flush cannot succeed before record 2 is attempted; the write of record 2, whose
        // 439-byte payload alone exceeds the 400-byte limit, fails with the file-size error, and
        // that failure answers the flush.
        ControlResult flushed = writer->flush();  // queued behind records 2 and 3
        release.join();
        // Admitted after the failure, so it is refused as stopped and adds one to
        // rejected_stopped.
        Admission later = p.try_append_normalized_owned(qx_test::sample_trade(4));
        wait_for([&] { return p.metrics().stopped; });
        std::ostringstream o;
        o << "flush=" << (flushed ? "ok" : flushed.error().message())
          << "\nlater=" << (later ? "ok" : later.error().message())
          << "\nlast_error=" << p.last_error().value_or("") << "\n"
          << metrics_text(p.metrics()) << "shutdown=" << writer->shutdown().error().message()
          << "\n";
        qx_test::write_text(out, o.str());
    });
    auto kv = qx_test::parse_key_values(child.output);
    ASSERT_FALSE(kv.empty()) << "child status " << child.status;
    EXPECT_EQ(kv["flush"], "market-data WAL persistence failed: File too large (os error 27)");
    EXPECT_EQ(kv["later"], "normalized market-data writer is stopped");
    EXPECT_EQ(kv["last_error"], "File too large (os error 27)");
    EXPECT_EQ(kv["degraded"], "1");
    EXPECT_EQ(kv["stopped"], "1");
    EXPECT_EQ(num(kv, "write_failures"), 1u);
    EXPECT_EQ(num(kv, "accepted"), 3u);
    EXPECT_EQ(num(kv, "written"), 1u);
    EXPECT_EQ(num(kv, "abandoned"), 2u) << "the failed record and the one queued behind it";
    // Record 2's payload is 36 + 3 + 400 = 439 bytes and record 3's is 43, so 482 bytes are
    // abandoned.
    EXPECT_EQ(num(kv, "abandoned_bytes"), (36u + 3 + 400) + (36 + 3 + 4));
    EXPECT_EQ(num(kv, "depth"), 0u);
    EXPECT_EQ(num(kv, "queued_bytes"), 0u);
    EXPECT_EQ(num(kv, "rejected_stopped"), 1u);
    // Shutdown after a failure reports that the worker stopped, not the original persistence
    // error.
    EXPECT_EQ(kv["shutdown"], "market-data WAL worker stopped");
}

TEST(MarketDataWriterFailure, EveryAcceptedRecordIsWrittenOrAbandonedWhenProducersRaceAFailure) {
    ScratchDir dir;
    const qx_test::ChildResult child = qx_test::run_in_child([&](int out) {
        BoundedMarketDataWriterConfig wc;
        wc.queue_capacity = 256;
        // A 64 MiB segment target means no rotation happens before the 1 MiB file-size limit is
        // reached.
        auto writer = BoundedMarketDataWalWriter::start(log_config(dir.path(), 64 << 20), wc);
        if (!writer) {
            return;
        }
        // Several write-outs fit in the one segment, then one fails. The producers stop at the
        // failure, or after far more records than the limit lets through.
        qx_test::limit_file_size(1 << 20);
        // Each producer retries on capacity refusals and returns on its first Stopped refusal, so
        // rejected_stopped counts at least one per producer.
        std::vector<std::thread> producers;
        for (int t = 0; t < 3; ++t) {
            producers.emplace_back([t, p = writer->producer()]() mutable {
                for (std::uint64_t i = 1; i < 100000; ++i) {
                    NormalizedMarketDataRecord r =
                        qx_test::sample_trade(i, "S" + std::to_string(t));
                    for (;;) {
                        Admission a = p.try_append_normalized_owned(std::move(r));
                        if (a) {
                            break;
                        }
                        if (a.error().kind == TryKind::Stopped) {
                            return;
                        }
                        r = std::move(a.error().record);
                    }
                }
            });
        }
        for (std::thread& t : producers) {
            t.join();
        }
        // A fresh producer from the still-open writer handle is used only to read metrics and the
        // last error after the racing producers are gone.
        MarketDataWalProducer p = writer->producer();
        wait_for([&] { return p.metrics().stopped; });
        qx_test::write_text(
            out, metrics_text(p.metrics()) + "last_error=" + p.last_error().value_or("") + "\n");
    });
    auto kv = qx_test::parse_key_values(child.output);
    ASSERT_FALSE(kv.empty()) << "child status " << child.status;
    EXPECT_EQ(kv["last_error"], "File too large (os error 27)");
    EXPECT_EQ(kv["degraded"], "1");
    EXPECT_EQ(kv["stopped"], "1");
    EXPECT_GT(num(kv, "written"), 0u);
    // Every accepted record ends either written or abandoned, in both counts and bytes, even with
    // producers admitting while the failure happens.
    EXPECT_EQ(num(kv, "accepted"), num(kv, "written") + num(kv, "abandoned"));
    EXPECT_EQ(num(kv, "accepted_bytes"), num(kv, "written_bytes") + num(kv, "abandoned_bytes"));
    EXPECT_EQ(num(kv, "depth"), 0u);
    EXPECT_EQ(num(kv, "queued_bytes"), 0u);
    EXPECT_GE(num(kv, "rejected_stopped"), 3u);
    EXPECT_EQ(num(kv, "write_failures"), 1u);

    // The file holds every record counted as written. Complete frames of the write that
    // failed part-way may follow them; the writer could not confirm those and counted them as
    // abandoned.
    const qx_test::LogContents log = qx_test::read_log(dir.path());
    // The read must succeed despite the partial frame the failed write left at the end of the
    // file.
    ASSERT_TRUE(log.ok);
    EXPECT_GE(log.records.size(), num(kv, "written"));
    EXPECT_LE(log.records.size(), num(kv, "accepted"));
    EXPECT_EQ(log.report.integrity_failures, 0u);
    // The write refused at the size limit leaves a partial frame, which reads as a torn tail
    // rather than as an integrity failure.
    EXPECT_TRUE(log.report.truncated_tail);
}

// FailingSyncVolume provides a real filesystem whose fdatasync fails; the test is skipped where it
// cannot be built.
TEST(MarketDataWriterFailure, SyncFailureOnARealDeviceFailsTheFlushAndStopsTheWriter) {
    qx_test::FailingSyncVolume volume;
    if (!volume.ready()) {
        GTEST_SKIP() << "needs root, tmpfs, a loop device and mke2fs";
    }
    // With a never sync policy, nothing is synced until the flush, so the flush is the first call
    // to meet the failing device.
    SegmentedMarketDataWalConfig lc = log_config(volume.path("wal"), 64 << 20);
    lc.sync_policy = MarketDataWalSyncPolicy::never();
    auto writer = BoundedMarketDataWalWriter::start(lc, {});
    ASSERT_TRUE(writer) << writer.error().message;
    MarketDataWalProducer p = writer->producer();
    // Each payload is 36 + 3 + 4000 bytes; 1600 such records all land in the page cache without an
    // error.
    for (std::uint64_t i = 1; i <= 1600; ++i) {
        NormalizedMarketDataRecord r = qx_test::sample_trade(i, std::string(4000, 'x'));
        for (;;) {
            Admission a = p.try_append_normalized_owned(std::move(r));
            if (a) {
                break;
            }
            ASSERT_NE(a.error().kind, TryKind::Stopped);
            r = std::move(a.error().record);
            std::this_thread::yield();
        }
    }
    // The flush is where the device's sync failure surfaces, as a persistence error.
    ControlResult flushed = writer->flush();
    ASSERT_FALSE(flushed);
    EXPECT_EQ(flushed.error().kind, ControlErrorKind::Persistence);
    const std::optional<std::string> last = p.last_error();
    ASSERT_TRUE(last);
    EXPECT_NE(last->find("(os error"), std::string::npos) << *last;
    // The flush's detail must be exactly the recorded last error, showing that the sync's own
    // error is kept as the first cause.
    EXPECT_EQ(flushed.error().detail, *last) << "the sync's own error, kept as the first";
    wait_for([&] { return p.metrics().stopped; });
    const MarketDataWalWriterMetrics m = p.metrics();
    EXPECT_EQ(m.sync_failures, 1u);
    EXPECT_EQ(m.write_failures, 0u);
    EXPECT_TRUE(m.degraded);
    // Every write succeeded, yet no sequence became durable, because the only sync failed.
    EXPECT_EQ(m.written_records, 1600u) << "the page cache took every record";
    EXPECT_FALSE(m.last_durable_sequence) << "none of them is durable";
    EXPECT_EQ(p.try_append_normalized_owned(qx_test::sample_trade(9)).error().kind,
              TryKind::Stopped);
    EXPECT_EQ(writer->flush().error(), MarketDataWriterControlError::stopped());
}

// A child process writes and flushes while the parent reads its durable reports, then kills it
// with SIGKILL mid-write and checks the log on disk.
TEST(MarketDataWriterFailure, KilledWriterKeepsEverythingItReportedDurable) {
    ScratchDir dir;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // After fork, the Reaper below exists in both processes; in the child pid is 0, so its
    // destructor kills nothing there.
    const pid_t pid = ::fork();
    // However this test ends, the writing child does not outlive it.
    struct Reaper {
        pid_t pid;
        ~Reaper() {
            if (pid > 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    } reaper{pid};
    // The exit codes 1, 2 and 3 tell apart a failed start, a failed flush and running out of
    // records before the kill.
    if (pid == 0) {
        ::close(fds[0]);
        SegmentedMarketDataWalConfig lc = log_config(dir.path(), 256 << 10);
        lc.sync_policy = MarketDataWalSyncPolicy::never();
        auto writer = BoundedMarketDataWalWriter::start(lc, {});
        if (!writer) {
            ::_exit(1);
        }
        MarketDataWalProducer p = writer->producer();
        for (std::uint64_t n = 1; n < 5'000'000; ++n) {
            NormalizedMarketDataRecord r = qx_test::sample_trade(n);
            for (;;) {
                Admission a = p.try_append_normalized_owned(std::move(r));
                if (a) {
                    break;
                }
                r = std::move(a.error().record);
                std::this_thread::yield();
            }
            // Every 2000 records the child flushes and reports, through the pipe, the last durable
            // sequence and how many records it has admitted.
            if (n % 2000 == 0) {
                if (!writer->flush()) {
                    ::_exit(2);
                }
                const std::string line =
                    "durable=" + std::to_string(*p.metrics().last_durable_sequence) +
                    " records=" + std::to_string(n) + "\n";
                qx_test::write_text(fds[1], line);
            }
        }
        ::_exit(3);
    }
    ::close(fds[1]);
    // The parent keeps the values from the last complete report read, which are the strongest
    // promise the child made before the kill.
    std::string seen;
    std::uint64_t durable = 0;
    std::uint64_t records = 0;
    int reports = 0;
    char buf[256];
    while (reports < 6) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        ASSERT_GT(n, 0) << "writer child ended early";
        seen.append(buf, static_cast<std::size_t>(n));
        // Handles pipe reads that hold several lines or part of one: each complete line is parsed
        // and then erased, and any partial line waits for the next read.
        for (std::size_t nl; (nl = seen.find('\n')) != std::string::npos; seen.erase(0, nl + 1)) {
            std::sscanf(seen.c_str(), "durable=%lu records=%lu", &durable, &records);
            ++reports;
        }
    }
    // The short sleep lets the child continue writing past its last report, so the kill lands in
    // the middle of further work.
    std::this_thread::sleep_for(std::chrono::microseconds(1500));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The child is already reaped here, so clearing pid stops the Reaper from killing and waiting
    // again.
    reaper.pid = 0;
    ::close(fds[0]);
    ASSERT_TRUE(WIFSIGNALED(status));

    const qx_test::LogContents log = qx_test::read_log(dir.path());
    ASSERT_TRUE(log.ok);
    EXPECT_EQ(log.report.integrity_failures, 0u);
    EXPECT_EQ(log.report.sequence_gaps, 0u);
    EXPECT_EQ(log.undecodable, 0u);
    ASSERT_TRUE(log.report.last_sequence);
    // With a single producer, log sequences match record numbers, so the last sequence must reach
    // the reported durable one.
    EXPECT_GE(*log.report.last_sequence, durable);
    ASSERT_GE(log.records.size(), records) << "every record reported durable is in the log";
    // Records must be sample trades 1, 2, 3 and so on with none missing or reordered; frames
    // written after the last report may be present as well.
    for (std::size_t i = 0; i < log.records.size(); ++i) {
        ASSERT_EQ(log.records[i], qx_test::sample_trade(i + 1)) << "record " << i + 1;
    }
}

}  // namespace
}  // namespace qx::persist::wal
