// A child process journals a stream of orders to a log directory and is killed with SIGKILL at
// a pseudo-random moment; recovery over what it left must succeed and hold every order exactly
// as the engine had acknowledged it by then.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <thread>

#include "../helpers/scratch_dir.h"
#include "durable_journal_workload.h"
#include "execution/in_memory_journal.h"
#include "execution_core/wal_integrity_report.h"
#include "execution_log/durable_journal.h"
#include "execution_log/recovery.h"
#include "execution_log/wal_segments.h"
#include "support/fs.h"

namespace qx::exec {
namespace {

// SIGKILL can stop a write part-way through (the kernel checks for a fatal signal between the
// pages it copies), so the record under way when the child died may be torn at the end of the
// newest segment: that record was never acknowledged. Cuts such a torn tail off, as an operator
// would, and says whether it did; any other damage is left for recovery to refuse.
bool cut_torn_tail(const std::string& root) {
    auto ids = list_segment_ids(root);
    if (!ids || ids->empty()) {
        return false;
    }
    const std::string path = segment_path(root, ids->back());
    const fs::Result<std::string> bytes = fs::read_file(path);
    if (!bytes) {
        return false;
    }
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes->data());
    const WalIntegrityReport report =
        WalIntegrityReport::inspect({data, bytes->size()}, /*verify_sequence=*/false);
    if (!report.truncated || report.checksum_mismatches != 0 || report.sequence_errors != 0) {
        return false;
    }
    return ::truncate(path.c_str(), static_cast<off_t>(report.valid_bytes)) == 0;
}

[[noreturn]] void run_child(const std::string& root, std::uint64_t seed, int ack_fd) {
    WalLogWriterOptions options;
    options.sync = SyncMode::EveryRecord;
    options.segment_target_bytes = 16 * 1024;  // many rotations in a short run
    auto journal = DurableJournal::open(root, options);
    if (!journal) {
        _exit(3);
    }
    ExecutionEngine engine = qx_test::workload_engine(*std::move(journal));
    qx_test::Workload workload(seed);
    for (std::uint32_t done = 1;; ++done) {
        workload.step(engine);
        // The operation has returned: everything it journaled is on disk.
        if (::write(ack_fd, &done, sizeof done) != sizeof done) {
            _exit(4);
        }
    }
}

TEST(DurableJournalCrash, RecoveryAfterSigkillHoldsEveryAcknowledgedOrder) {
    for (std::uint64_t round = 0; round < 10; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        qx_test::ScratchDir dir;
        const std::string root = dir / "log";
        const std::uint64_t seed = 7000 + round;
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            run_child(root, seed, fds[1]);
        }
        ::close(fds[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(3000 + (round * 7919) % 40000));
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped on its own: " << status;
        std::uint32_t acknowledged = 0;
        std::uint32_t value = 0;
        while (::read(fds[0], &value, sizeof value) == sizeof value) {
            acknowledged = value;
        }
        ::close(fds[0]);

        // The same operations in memory: the state after the acknowledged ones, and the orders
        // the one that may have been under way when the child died names.
        ExecutionEngine model = qx_test::workload_engine(std::make_unique<InMemoryJournal>());
        qx_test::Workload workload(seed);
        for (std::uint32_t i = 0; i < acknowledged; ++i) {
            workload.step(model);
        }
        const auto before = qx_test::orders_of(model);
        workload.step(model);

        if (!fs::exists(root)) {
            EXPECT_EQ(acknowledged, 0u);
            continue;
        }
        auto recovered = recover_execution_state(root, std::nullopt, false);
        if (!recovered && cut_torn_tail(root)) {
            recovered = recover_execution_state(root, std::nullopt, false);
        }
        ASSERT_TRUE(recovered) << log_message(recovered.error()) << " after " << acknowledged;
        const auto got = qx_test::orders_of(recovered->state.orders);

        // Only the orders the operation under way named may differ from the acknowledged
        // state: the log may hold any prefix of its records (a cancel or amend, for one, is
        // logged as pending before the venue answers).
        const std::set<std::string> in_flight(workload.touched().begin(), workload.touched().end());
        qx_test::expect_acknowledged_orders_kept(before, got, in_flight);
    }
}

}  // namespace
}  // namespace qx::exec
