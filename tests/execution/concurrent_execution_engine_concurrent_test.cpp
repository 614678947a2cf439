// The worker-thread engine against the engine run directly: the same commands give the same
// outcomes and the same events, in queue order.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "execution/concurrent_execution_engine.h"
#include "execution_test_support.h"

namespace {

using namespace qx::exec;
using namespace qx_test;
using qx::Expected;
using qx::Unexpected;

// Polls the worker for a report, yielding between tries, for up to 20 seconds; NoReport is the
// only error expected while waiting. On timeout it records a failure and returns an empty report,
// which then fails the caller's comparisons.
ExecutionCommandReport wait_report(ConcurrentExecutionEngine& engine) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        auto report = engine.try_recv_report();
        if (report) {
            return std::move(*report);
        }
        EXPECT_EQ(report.error(), QueueError::NoReport);
        std::this_thread::yield();
    }
    ADD_FAILURE() << "no report arrived";
    return {};
}

// All eight commands are queued before any report is read. Each report is then compared with what
// the directly run SimEngine gives for the same command, in the same order.
TEST(ConcurrentExecutionEngine, MatchesTheEngineRunDirectly) {
    // A second route with its kill switch set, used by o-2, so both engines take that path.
    RouteConfig halted = route("halted");
    halted.kill_switch = true;
    const std::vector<RouteConfig> routes = {route(), halted};
    std::vector<WorkerCommand> commands = {
        WorkerCommand::submit(limit_order("o-1")),
        WorkerCommand::submit(limit_order("o-2", 5, 101, "halted")),
        WorkerCommand::poll(),
        WorkerCommand::amend(amend_of("o-1", "o-1b")),
        WorkerCommand::cancel(cancel_of("o-1")),
        WorkerCommand::submit(limit_order("o-3", 0)),  // quantity not positive
        WorkerCommand::cancel(cancel_of("unknown")),
        WorkerCommand::submit(limit_order("o-4", 7, 99)),
    };

    // Built from the same routes as the worker, so the two engines start in the same state.
    SimEngine direct(routes);
    auto spawned = ConcurrentExecutionEngine::spawn(routes, WorkerCapacities{});
    ASSERT_TRUE(spawned);
    ConcurrentExecutionEngine& worker = **spawned;
    EXPECT_EQ(worker.worker_thread_name(), "quorix-execution-worker");
    std::vector<std::uint64_t> ids;
    for (const WorkerCommand& c : commands) {
        auto id = worker.try_send(c);
        ASSERT_TRUE(id);
        ids.push_back(*id);
    }
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const WorkerCommand& c = commands[i];
        // A default Expected<void> is success. Only the poll case may leave it unset, and it turns
        // a failed poll into an error.
        Expected<void, ExecutionError> want;
        switch (c.kind) {
            case WorkerCommandKind::Submit:
                want = direct.submit(std::get<OrderRequest>(c.payload));
                break;
            case WorkerCommandKind::Cancel:
                want = direct.cancel(std::get<CancelRequest>(c.payload));
                break;
            case WorkerCommandKind::Amend:
                want = direct.amend(std::get<AmendRequest>(c.payload));
                break;
            default:
                // Covers Poll. A successful poll's value is not compared; only its error is.
                if (auto polled = direct.poll(); !polled) {
                    want = Unexpected(polled.error());
                }
                break;
        }
        const ExecutionCommandReport report = wait_report(worker);
        EXPECT_EQ(report.command_id, ids[i]);
        // Command ids start at 1 and rise by one per command sent.
        EXPECT_EQ(report.command_id, i + 1);
        EXPECT_EQ(report.kind, c.kind);
        ASSERT_EQ(report.result.has_value(), want.has_value()) << "command " << i;
        if (!want) {
            EXPECT_EQ(report.result.error(), want.error()) << "command " << i;
        }
        // The report's events must equal what the direct engine's output holds after the same
        // command.
        const std::vector<ExecutionEvent> want_events(direct.out.events().begin(),
                                                      direct.out.events().end());
        EXPECT_EQ(report.events, want_events) << "command " << i;
    }
    // Stop is itself a command: its report carries the id request_stop returned.
    auto stop = worker.request_stop();
    ASSERT_TRUE(stop);
    const ExecutionCommandReport stopped = wait_report(worker);
    EXPECT_EQ(stopped.command_id, *stop);
    EXPECT_EQ(stopped.kind, WorkerCommandKind::Stop);
    EXPECT_TRUE(stopped.result);
    // After the stop report, receiving, sending and stopping again each give WorkerGone.
    EXPECT_EQ(worker.try_recv_report().error(), QueueError::WorkerGone);
    EXPECT_EQ(worker.try_send(WorkerCommand::poll()).error(), QueueError::WorkerGone);
    EXPECT_EQ(worker.request_stop().error(), QueueError::WorkerGone);
}

// Spawn fails with QueueStorage both for a zero report capacity and for a command capacity of
// 0xffffffff. The report capacity is set back to 1024 first, so only the command queue's size can
// cause the second failure.
TEST(ConcurrentExecutionEngine, QueueStorageThatCannotBeReservedFailsSpawn) {
    WorkerCapacities capacities;
    capacities.report_capacity = 0;
    auto zero = ConcurrentExecutionEngine::spawn({route()}, capacities);
    ASSERT_FALSE(zero);
    EXPECT_EQ(zero.error().kind, SpawnError::Kind::QueueStorage);
    capacities.report_capacity = 1024;
    capacities.command_capacity = 0xffffffffu;
    auto huge = ConcurrentExecutionEngine::spawn({route()}, capacities);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().kind, SpawnError::Kind::QueueStorage);
}

}  // namespace
