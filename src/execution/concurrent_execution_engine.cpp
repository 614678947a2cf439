/*
 * Runs the simulated execution engine on a dedicated worker thread. spawn builds both channels and
 * the Worker, hands the Worker to the thread, and blocks on a one-shot reply until the engine has
 * started or failed. The worker then executes commands one at a time and sends one report per
 * command. It clears a reused event buffer before each command and runs until Stop, a closed
 * command queue or a refused report ends it. The destructor stops, closes and joins the worker,
 * while ExecutionCommandSender numbers commands from a shared atomic counter.
 */
#include "execution/concurrent_execution_engine.h"

#include <optional>
#include <utility>

#include "execution/execution_engine.h"
#include "execution/execution_event_buffer.h"
#include "support/one_shot_reply.h"
#include "support/thread_cancellation.h"
#include "support/thread_name.h"

namespace qx::exec {
namespace {

// The start-up answer: nullopt once the engine has started, else its error.
using StartupResult = std::optional<ExecutionError>;

Expected<void, ExecutionError> execute(ExecutionEngine& engine, const WorkerCommand& command,
                                       ExecutionEventBuffer& events) {
    // Dispatch relies on the payload matching the kind; std::get throws std::bad_variant_access
    // otherwise, and catch(...) in spawn's thread body then ends the worker.
    switch (command.kind) {
        case WorkerCommandKind::Submit:
            return engine.submit(std::get<OrderRequest>(command.payload), events);
        case WorkerCommandKind::Cancel:
            return engine.cancel(std::get<CancelRequest>(command.payload), events);
        case WorkerCommandKind::Amend:
            return engine.amend(std::get<AmendRequest>(command.payload), events);
        case WorkerCommandKind::Poll:
            // Poll's success value is dropped; only its error reaches the report.
            if (auto polled = engine.poll(events); !polled) {
                return Unexpected(std::move(polled).error());
            }
            return {};
        // Stop changes nothing in the engine; run acts on it after its report is built.
        case WorkerCommandKind::Stop:
            break;
    }
    return {};
}

struct Worker {
    ExecutionEngine engine;
    ChannelReceiver<WorkerCommand> commands;
    ChannelSender<ExecutionCommandReport> reports;
    ReplySender<StartupResult> startup;
    std::uint32_t event_capacity;

    void run() {
        set_current_thread_name(ConcurrentExecutionEngine::kWorkerOsThreadName);
        refuse_thread_cancellation();
        // A start failure is sent back and the worker returns at once, which lets spawn join it.
        StartupResult started;
        if (auto ok = engine.start(); !ok) {
            started = ok.error();
        }
        const bool ready = !started.has_value();
        (void)startup.send(started);
        if (!ready) {
            return;
        }
        // One buffer sized by event_capacity serves every command; clearing it first keeps a
        // report from carrying an earlier command's events.
        ExecutionEventBuffer events(event_capacity);
        while (true) {
            auto command = commands.recv();
            if (!command) {
                return;  // the host closed the queue
            }
            events.clear();
            ExecutionCommandReport report;
            report.command_id = command->command_id;
            report.kind = command->kind;
            report.result = execute(engine, *command, events);
            report.events.assign(events.events().begin(), events.events().end());
            if (command->kind == WorkerCommandKind::Stop) {
                // Nothing behind Stop runs; once its report is taken the host sees the worker
                // gone on both queues.
                commands.close();
                (void)reports.send_last(report);
                return;
            }
            if (!reports.send(report)) {
                return;  // the host no longer takes reports
            }
        }
    }
};

}  // namespace

Expected<std::uint64_t, QueueError> ExecutionCommandSender::try_send(WorkerCommand command) {
    // Relaxed ordering is enough because only the uniqueness that fetch_add gives is needed.
    command.command_id = next_id_.fetch_add(1, std::memory_order_relaxed);
    if (auto sent = sender_.try_send(command); !sent) {
        // Full maps to QueueFull; any other send error means the receiving worker is gone.
        return Unexpected(sent.error() == ChannelSendError::Full ? QueueError::QueueFull
                                                                 : QueueError::WorkerGone);
    }
    return command.command_id;
}

Expected<std::uint64_t, QueueError> ExecutionCommandSender::send_waiting(WorkerCommand command) {
    command.command_id = next_id_.fetch_add(1, std::memory_order_relaxed);
    if (auto sent = sender_.send(command); !sent) {
        return Unexpected(QueueError::WorkerGone);
    }
    return command.command_id;
}

ConcurrentExecutionEngine::ConcurrentExecutionEngine(
    ChannelSender<WorkerCommand> commands, ChannelReceiver<ExecutionCommandReport> reports,
    std::thread worker) noexcept
    : commands_(std::move(commands)), reports_(std::move(reports)), worker_(std::move(worker)) {}

Expected<std::unique_ptr<ConcurrentExecutionEngine>, SpawnError> ConcurrentExecutionEngine::spawn(
    std::vector<RouteConfig> routes, WorkerCapacities capacities) {
    auto commands = make_bounded_channel<WorkerCommand>(capacities.command_capacity);
    auto reports = make_bounded_channel<ExecutionCommandReport>(capacities.report_capacity);
    if (!commands || !reports) {
        return Unexpected(SpawnError{SpawnError::Kind::QueueStorage, {}});
    }

    auto [startup_sender, startup_receiver] = make_one_shot_reply<StartupResult>();
    // The Worker is moved into the thread's closure, so it lives on the worker thread and is
    // destroyed when that thread's function ends. If std::thread construction throws, the closure
    // and the Worker are released with it.
    auto worker = std::make_unique<Worker>(
        Worker{ExecutionEngine::simulated_engine_with_routes(std::move(routes)),
               std::move(commands->receiver), std::move(reports->sender), std::move(startup_sender),
               capacities.event_capacity});
    std::thread thread;
    try {
        thread = std::thread([w = std::move(worker)]() noexcept {
            try {
                w->run();
            } catch (...) {
                // Memory exhausted on the worker: it ends, and the host sees it gone.
            }
        });
    } catch (...) {
        return Unexpected(SpawnError{SpawnError::Kind::ThreadStart, {}});
    }

    // Both failure paths join before returning, since destroying a joinable std::thread calls
    // std::terminate and the worker has ended or is about to.
    auto started = startup_receiver.recv();
    if (!started || started->has_value()) {
        thread.join();
        // No reply at all means the worker ended before sending one, for example through an
        // exception.
        if (!started) {
            return Unexpected(SpawnError{SpawnError::Kind::WorkerEnded, {}});
        }
        return Unexpected(SpawnError{SpawnError::Kind::Startup, **started});
    }
    return std::unique_ptr<ConcurrentExecutionEngine>(new ConcurrentExecutionEngine(
        std::move(commands->sender), std::move(reports->receiver), std::move(thread)));
}

ConcurrentExecutionEngine::~ConcurrentExecutionEngine() {
    (void)commands_.try_send(WorkerCommand::stop());
    commands_.close();
    reports_.close();
    if (worker_.joinable()) {
        worker_.join();
    }
}

Expected<ExecutionCommandReport, QueueError> ConcurrentExecutionEngine::try_recv_report() {
    auto report = reports_.try_recv();
    if (!report) {
        // Empty means the worker is alive with nothing pending; any other receive error means it
        // has ended and every report has been taken.
        return Unexpected(report.error() == ChannelRecvError::Empty ? QueueError::NoReport
                                                                    : QueueError::WorkerGone);
    }
    return std::move(*report);
}

}  // namespace qx::exec
