// The worker-thread execution engine through its C entry points: creation and capacities,
// command ids, report order and copying, stop semantics and destruction.
#include <gtest/gtest.h>

#include <dirent.h>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "qx/qx.h"

namespace {

using namespace std::chrono_literals;

// Builds a route record for account "acct" on CME ESZ6 with the kill switch in the sixth field.
// ReportsFollowQueueOrderWithOutcomes sets it to 1 to get rejected submits. CreateChecksArguments
// passes nullptr as the route id to get a record that creation refuses.
qx_route_config_t c_route(const char* route = "r1", uint8_t kill_switch = 0) {
    return {route, "acct", "CME", "ESZ6", 1, kill_switch, 0, 0, 0, 0, 0};
}

// Builds a buy limit DAY order of quantity 10 at 4500 for account "acct" on CME ESZ6. On an open
// route each such submit reports two events, NEW then a TRADE at 4500, so only the client id and
// the route need to vary between calls.
qx_order_request_t c_order(const char* id, const char* route = "r1") {
    return {id,         "acct", route, "tag", "CME", "ESZ6", QX_ORDER_SIDE_BUY, QX_ORDER_TYPE_LIMIT,
            QX_TIF_DAY, 10,     4500,  0,     7,     1000};
}

// Owns one engine for the length of a test. Creation is checked with EXPECT rather than ASSERT, so
// a failed create leaves h as nullptr and the test goes on. The destructor then hands nullptr to
// destroy, which CreateChecksArguments shows is accepted. With no config the engine takes its
// default capacities.
struct Handle {
    qx_concurrent_execution_engine_t* h = nullptr;
    explicit Handle(std::vector<qx_route_config_t> routes = {c_route()},
                    const qx_concurrent_engine_config_t* config = nullptr) {
        EXPECT_EQ(qx_execution_concurrent_engine_create_multi(
                      routes.data(), static_cast<uint32_t>(routes.size()), config, &h),
                  QX_STATUS_OK);
    }
    ~Handle() { qx_execution_concurrent_engine_destroy(h); }
};

// The outcome of one attempt to take a report. status starts as CAPACITY, the code try_recv_report
// gives when nothing is waiting. events ends up holding only the events that were copied out.
struct Received {
    qx_status_t status = QX_STATUS_CAPACITY;
    qx_execution_command_report_t report{};
    std::vector<qx_execution_event_t> events;
};

// Waits (up to a generous limit) for the next report, offering room for `capacity` events.
Received next_report(qx_concurrent_execution_engine_t* h, uint32_t capacity = 8) {
    // events is sized to capacity up front so its data() gives the call room for that many events.
    // A capacity of 0 leaves an empty vector, which is used for reports without events.
    Received r;
    r.events.resize(capacity);
    // Twenty seconds gives a slow worker time; the loop returns as soon as a report arrives.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        uint32_t count = capacity;
        // CAPACITY means either that no report was waiting or that one was taken whose events did
        // not fit. Filling the report with 0x5a bytes before each try tells the two apart: a
        // command_id still equal to 0x5a5a5a5a5a5a5a5a means nothing was written, so the loop
        // tries again.
        std::memset(&r.report, 0x5a, sizeof r.report);
        r.status = qx_execution_concurrent_try_recv_report(h, &r.report, r.events.data(), &count);
        if (r.status != QX_STATUS_CAPACITY || r.report.command_id != 0x5a5a5a5a5a5a5a5aULL) {
            // count comes back as the number of events the report holds. When that is more than
            // capacity, those events are not kept and events is emptied. Example: capacity 1 and a
            // two-event submit give count 2, status CAPACITY and an empty events vector, while
            // report still names the command.
            r.events.resize(count <= capacity ? count : 0);
            return r;
        }
        // Yielding between tries lets the worker run instead of this loop holding a core.
        std::this_thread::yield();
    }
    // After a timeout, status is still CAPACITY and report still holds the 0x5a fill, so later
    // checks on command_id fail as well.
    ADD_FAILURE() << "no report arrived";
    return r;
}

// Queues submits until the queue stays full: returns the ids of those accepted.
std::vector<uint64_t> fill_until_full(qx_concurrent_execution_engine_t* h,
                                      const std::string& prefix) {
    // Keeps submitting until 100 tries in a row are refused, about 100 ms of steady refusal with
    // the 1 ms sleeps. Returns the command ids of the accepted submits in the order they were
    // given. A success resets the count, so the result is taken only once the queues have stopped
    // taking anything. Refused tries still use up command ids.
    std::vector<uint64_t> accepted;
    int refusals_in_a_row = 0;
    while (refusals_in_a_row < 100) {
        // The client id is built from the accepted count. A refused try is therefore retried with
        // the same id, and each accepted order carries a different one: prefix0, prefix1 and so
        // on.
        const std::string id = prefix + std::to_string(accepted.size());
        const qx_order_request_t order = c_order(id.c_str());
        uint64_t command_id = 0;
        const qx_status_t st = qx_execution_concurrent_submit_order(h, &order, &command_id);
        if (st == QX_STATUS_OK) {
            accepted.push_back(command_id);
            refusals_in_a_row = 0;
        } else {
            // A refusal other than CAPACITY fails the test but still counts toward the 100, so a
            // different error cannot keep the loop running.
            EXPECT_EQ(st, QX_STATUS_CAPACITY);
            ++refusals_in_a_row;
            std::this_thread::sleep_for(1ms);  // let the worker settle on the full report queue
        }
    }
    return accepted;
}

// Creation refuses a NULL route array, a route count of 0, a NULL output pointer, and an array
// whose second record has no route id, each with INVALID_ARGUMENT.
TEST(ConcurrentExports, CreateChecksArguments) {
    qx_route_config_t route = c_route();
    qx_concurrent_execution_engine_t* sentinel =
        reinterpret_cast<qx_concurrent_execution_engine_t*>(0x1);
    qx_concurrent_execution_engine_t* out = sentinel;
    EXPECT_EQ(qx_execution_concurrent_engine_create_multi(nullptr, 1, nullptr, &out),
              QX_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(qx_execution_concurrent_engine_create_multi(&route, 0, nullptr, &out),
              QX_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(qx_execution_concurrent_engine_create_multi(&route, 1, nullptr, nullptr),
              QX_STATUS_INVALID_ARGUMENT);
    // Only the second record is bad, so creation checks past the first record.
    qx_route_config_t bad[2] = {c_route(), c_route(nullptr)};
    EXPECT_EQ(qx_execution_concurrent_engine_create_multi(bad, 2, nullptr, &out),
              QX_STATUS_INVALID_ARGUMENT);
    // Capacities whose storage cannot be reserved fail creation; they never end the process.
    const uint32_t huge = std::numeric_limits<uint32_t>::max();
    // In CapacitiesFromTheRecordOrDefaults the sum 3 + 1 + 4 follows its comment's order. So the
    // first field sizes the command queue, the second the report queue and the third the event
    // buffer. The maximum value in either queue field makes creation fail.
    for (const qx_concurrent_engine_config_t& config :
         {qx_concurrent_engine_config_t{huge, 0, 0}, qx_concurrent_engine_config_t{0, huge, 0},
          qx_concurrent_engine_config_t{huge, huge, huge}}) {
        EXPECT_EQ(qx_execution_concurrent_engine_create_multi(&route, 1, &config, &out),
                  QX_STATUS_INVALID_ARGUMENT);
    }
    // None of the refused creates above wrote the output pointer.
    EXPECT_EQ(out, sentinel);
    // A huge event capacity alone is fine: the event buffer grows on demand.
    const qx_concurrent_engine_config_t events_only{0, 0, huge};
    ASSERT_EQ(qx_execution_concurrent_engine_create_multi(&route, 1, &events_only, &out),
              QX_STATUS_OK);
    qx_execution_concurrent_engine_destroy(out);
    // Destroying nullptr is allowed, which Handle's destructor relies on after a failed create.
    qx_execution_concurrent_engine_destroy(nullptr);
}

// Each entry point refuses a NULL handle with INVALID_ARGUMENT. Each also refuses NULL for the
// record, report or count pointer it needs.
TEST(ConcurrentExports, NullArgumentsGiveOne) {
    Handle e;
    const qx_order_request_t order = c_order("o-1");
    const qx_amend_request_t amend = {"o-2", "o-1", nullptr, "acct", "r1", "CME", "ESZ6", 10, 1, 0};
    const qx_cancel_request_t cancel = {"c-1", "o-1", nullptr, "acct", "r1", "CME", "ESZ6", 0};
    uint64_t id = 0;
    EXPECT_EQ(qx_execution_concurrent_submit_order(nullptr, &order, &id),
              QX_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(qx_execution_concurrent_submit_order(e.h, nullptr, &id), QX_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(qx_execution_concurrent_amend_order(nullptr, &amend, &id),
              QX_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(qx_execution_concurrent_amend_order(e.h, nullptr, &id), QX_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(qx_execution_concurrent_cancel_order(nullptr, &cancel, &id),
              QX_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(qx_execution_concurrent_cancel_order(e.h, nullptr, &id), QX_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(qx_execution_concurrent_poll(nullptr, &id), QX_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(qx_execution_concurrent_stop(nullptr, &id), QX_STATUS_INVALID_ARGUMENT);
    qx_execution_command_report_t report;
    qx_execution_event_t events[2];
    uint32_t count = 2;
    EXPECT_EQ(qx_execution_concurrent_try_recv_report(nullptr, &report, events, &count),
              QX_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(qx_execution_concurrent_try_recv_report(e.h, nullptr, events, &count),
              QX_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(qx_execution_concurrent_try_recv_report(e.h, &report, events, nullptr),
              QX_STATUS_INVALID_ARGUMENT);
    // None of the refused calls wrote the command id.
    EXPECT_EQ(id, 0u);
    // Nothing was queued, so nothing is waiting and the first id is still 1.
    EXPECT_EQ(qx_execution_concurrent_try_recv_report(e.h, &report, events, &count),
              QX_STATUS_CAPACITY);
    ASSERT_EQ(qx_execution_concurrent_poll(e.h, &id), QX_STATUS_OK);
    EXPECT_EQ(id, 1u);
}

TEST(ConcurrentExports, IdsCountFromOneAndSkipRefusedCommands) {
    // Capacities 1 and 1: with the worker stuck on a full report queue, queuing is refused.
    const qx_concurrent_engine_config_t config{1, 1, 0};
    Handle e({c_route()}, &config);
    uint64_t id = 0;
    const qx_order_request_t o1 = c_order("o-1");
    ASSERT_EQ(qx_execution_concurrent_submit_order(e.h, &o1, &id), QX_STATUS_OK);
    EXPECT_EQ(id, 1u);
    // Taking the first report empties both queues, so the fill below starts from nothing.
    EXPECT_EQ(next_report(e.h).report.command_id, 1u);
    // An invalid record takes no id and leaves *command_id alone.
    qx_order_request_t invalid = c_order("o-x");
    // Side 3 is outside the accepted values, so the record fails conversion before an id is taken.
    invalid.side = 3;
    id = 99;
    EXPECT_EQ(qx_execution_concurrent_submit_order(e.h, &invalid, &id), QX_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(id, 99u);
    // Accepted until full: one report waiting, one command held by the worker, one queued.
    const std::vector<uint64_t> accepted = fill_until_full(e.h, "fill-");
    ASSERT_EQ(accepted.size(), 3u);
    // The first accepted fill gets id 2, right after the first submit, which shows the invalid
    // submit took no id.
    EXPECT_EQ(accepted[0], 2u);
    // Reports come back in submit order, one for each accepted id.
    for (uint64_t want : accepted) {
        Received r = next_report(e.h);
        ASSERT_EQ(r.status, QX_STATUS_OK);
        EXPECT_EQ(r.report.command_id, want);
    }
    // Every refused attempt took an id; the next queued command shows the gap.
    ASSERT_EQ(qx_execution_concurrent_poll(e.h, &id), QX_STATUS_OK);
    // Example: if the fills got 2, 3 and 4, the closing run of 100 refusals took ids 5 to 104, so
    // the poll gets at least 105.
    EXPECT_GE(id, accepted.back() + 101u);  // at least 100 refusals after the last accepted
    Received last = next_report(e.h);
    EXPECT_EQ(last.report.command_id, id);
    // The poll is the only command still queued, so its report is the next one.
    EXPECT_EQ(last.report.kind, QX_COMMAND_POLL);
}

TEST(ConcurrentExports, CapacitiesFromTheRecordOrDefaults) {
    // Accepted before the queue stays full: the report queue, the worker's command, the
    // command queue.
    const qx_concurrent_engine_config_t small{4, 3, 0};
    {
        Handle e({c_route()}, &small);
        uint64_t id;
        // The poll takes one place before the fill, hence the + 1 on the accepted count.
        ASSERT_EQ(qx_execution_concurrent_poll(e.h, &id), QX_STATUS_OK);
        EXPECT_EQ(fill_until_full(e.h, "a-").size() + 1, 3u + 1u + 4u);
    }
    const qx_concurrent_engine_config_t zeros{0, 0, 0};
    // A record of zeros and a NULL record both give the defaults, 1024 commands and 1024 reports,
    // so 2049 submits fit.
    for (const qx_concurrent_engine_config_t* config :
         std::initializer_list<const qx_concurrent_engine_config_t*>{&zeros, nullptr}) {
        Handle e({c_route()}, config);
        EXPECT_EQ(fill_until_full(e.h, "b-").size(), 1024u + 1u + 1024u);
    }
    // event_capacity 1: a submit's two events overflow the worker's buffer (status 5), and the
    // report keeps the event produced before the failure.
    const qx_concurrent_engine_config_t one_event{0, 0, 1};
    Handle e({c_route()}, &one_event);
    const qx_order_request_t order = c_order("o-1");
    // command_id may be NULL when the caller does not need the id.
    ASSERT_EQ(qx_execution_concurrent_submit_order(e.h, &order, nullptr), QX_STATUS_OK);
    Received r = next_report(e.h);
    // Taking the report succeeds, while the report itself carries the worker's CAPACITY failure as
    // a uint32_t.
    EXPECT_EQ(r.status, QX_STATUS_OK);
    EXPECT_EQ(r.report.status, static_cast<uint32_t>(QX_STATUS_CAPACITY));
    // Only the NEW event fit the one-slot buffer before the TRADE overflowed it.
    EXPECT_EQ(r.report.event_count, 1u);
    EXPECT_EQ(r.events.at(0).kind, QX_EXEC_NEW);
}

TEST(ConcurrentExports, ReportsFollowQueueOrderWithOutcomes) {
    // The second route has its kill switch on, so submits to "halted" are rejected with one
    // REJECTED event.
    Handle e({c_route(), c_route("halted", 1)});
    struct Expect {
        uint32_t kind, status, events;
    };
    std::vector<uint64_t> ids;
    std::vector<Expect> want;
    uint64_t id = 0;
    // Records the id the call just wrote, together with the outcome its report should have. A
    // failed ASSERT inside returns from the lambda only.
    const auto queued = [&](qx_status_t st, Expect w) {
        ASSERT_EQ(st, QX_STATUS_OK);
        ids.push_back(id);
        want.push_back(w);
    };
    const qx_order_request_t o1 = c_order("o-1");
    const qx_order_request_t halted = c_order("o-2", "halted");
    const qx_order_request_t unknown = c_order("o-3", "nowhere");
    const qx_amend_request_t amend = {"o-1b", "o-1",  nullptr, "acct", "r1",
                                      "CME",  "ESZ6", 5,       4600,   0};
    const qx_cancel_request_t cancel = {"c-1", "o-1", nullptr, "acct", "r1", "CME", "ESZ6", 0};
    const qx_cancel_request_t cancel_unknown = {"c-2", "zz",  nullptr, "acct",
                                                "r1",  "CME", "ESZ6",  0};
    queued(qx_execution_concurrent_submit_order(e.h, &o1, &id), {QX_COMMAND_SUBMIT, 0, 2});
    queued(qx_execution_concurrent_submit_order(e.h, &halted, &id),
           {QX_COMMAND_SUBMIT, 7, 1});  // kill switch
    // A route the engine does not know gives status 2 and no events.
    queued(qx_execution_concurrent_submit_order(e.h, &unknown, &id), {QX_COMMAND_SUBMIT, 2, 0});
    queued(qx_execution_concurrent_poll(e.h, &id), {QX_COMMAND_POLL, 0, 0});
    // The simulated venue's outcomes: an amend without PendingReplace and a cancel of a
    // filled order are invalid transitions.
    queued(qx_execution_concurrent_amend_order(e.h, &amend, &id), {QX_COMMAND_AMEND, 1, 0});
    queued(qx_execution_concurrent_cancel_order(e.h, &cancel, &id), {QX_COMMAND_CANCEL, 1, 0});
    queued(qx_execution_concurrent_cancel_order(e.h, &cancel_unknown, &id),
           {QX_COMMAND_CANCEL, 2, 0});
    queued(qx_execution_concurrent_submit_order(e.h, &o1, &id),
           {QX_COMMAND_SUBMIT, 7, 1});  // duplicate id
    // One host thread queued all eight, so ids run 1 to 8 and reports arrive in that order.
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(ids[i], i + 1);
        Received r = next_report(e.h);
        ASSERT_EQ(r.status, QX_STATUS_OK) << i;
        EXPECT_EQ(r.report.command_id, ids[i]);
        EXPECT_EQ(r.report.kind, want[i].kind) << i;
        EXPECT_EQ(r.report.status, want[i].status) << i;
        EXPECT_EQ(r.report.event_count, want[i].events) << i;
        ASSERT_EQ(r.events.size(), want[i].events) << i;
        if (i == 0) {
            EXPECT_EQ(r.events[0].kind, QX_EXEC_NEW);
            // A fresh engine's simulated venue numbers its order ids from SIM-1 and its execution
            // ids from SIMX-1.
            EXPECT_EQ(std::string(r.events[0].venue_order_id), "SIM-1");
            EXPECT_EQ(r.events[1].kind, QX_EXEC_TRADE);
            EXPECT_EQ(std::string(r.events[1].execution_id), "SIMX-1");
            EXPECT_EQ(r.events[1].last_price, 4500);
        }
        if (i == 1) {
            EXPECT_EQ(r.events[0].kind, QX_EXEC_REJECTED);
            EXPECT_EQ(r.events[0].status, QX_ORDER_STATUS_REJECTED);
            EXPECT_EQ(r.events[0].reject_reason, QX_REJECT_KILL_SWITCH);
        }
    }
    // All eight reports have been taken, so the queue is empty. With count 0 the events array may
    // be NULL.
    qx_execution_command_report_t report;
    uint32_t count = 0;
    EXPECT_EQ(qx_execution_concurrent_try_recv_report(e.h, &report, nullptr, &count),
              QX_STATUS_CAPACITY);
}

TEST(ConcurrentExports, EventsThatDoNotFitAreLostWithTheReport) {
    Handle e;
    const qx_order_request_t o1 = c_order("o-1");
    const qx_order_request_t o2 = c_order("o-2");
    uint64_t id1 = 0, id2 = 0;
    ASSERT_EQ(qx_execution_concurrent_submit_order(e.h, &o1, &id1), QX_STATUS_OK);
    ASSERT_EQ(qx_execution_concurrent_submit_order(e.h, &o2, &id2), QX_STATUS_OK);
    // All three commands are queued before any report is read, so the reads below meet them in
    // queue order.
    ASSERT_EQ(qx_execution_concurrent_poll(e.h, nullptr), QX_STATUS_OK);

    // One slot for a two-event report: the call returns CAPACITY yet fills the header with the
    // command id and event_count 2. The report then leaves the queue, since the next read returns
    // the second submit.
    Received small = next_report(e.h, 1);
    EXPECT_EQ(small.status, QX_STATUS_CAPACITY);
    EXPECT_EQ(small.report.command_id, id1);
    EXPECT_EQ(small.report.event_count, 2u);
    EXPECT_EQ(small.report.status, 0u);
    // A NULL array: same outcome for the next report.
    qx_execution_command_report_t report;
    uint32_t count = 4;
    qx_status_t st;
    // An empty queue returns CAPACITY and leaves count at 4, so the loop waits until count
    // changes. A report whose events do not fit sets count to the 2 it needed.
    while ((st = qx_execution_concurrent_try_recv_report(e.h, &report, nullptr, &count)) ==
               QX_STATUS_CAPACITY &&
           count == 4) {
        std::this_thread::yield();
    }
    EXPECT_EQ(st, QX_STATUS_CAPACITY);
    EXPECT_EQ(report.command_id, id2);
    EXPECT_EQ(count, 2u);
    // A report without events needs no array.
    Received poll = next_report(e.h, 0);
    EXPECT_EQ(poll.status, QX_STATUS_OK);
    EXPECT_EQ(poll.report.kind, QX_COMMAND_POLL);
    EXPECT_EQ(poll.report.event_count, 0u);
}

TEST(ConcurrentExports, StopEndsTheWorkerAfterEarlierCommands) {
    Handle e;
    const qx_order_request_t o1 = c_order("o-1");
    uint64_t submit_id = 0, stop_id = 0;
    ASSERT_EQ(qx_execution_concurrent_submit_order(e.h, &o1, &submit_id), QX_STATUS_OK);
    ASSERT_EQ(qx_execution_concurrent_stop(e.h, &stop_id), QX_STATUS_OK);
    // Stop takes the next id like any other command.
    EXPECT_EQ(stop_id, submit_id + 1);
    // Queued behind the stop (0) or refused once it ran (2): never executed either way.
    const qx_order_request_t late = c_order("late");
    const qx_status_t late_status = qx_execution_concurrent_submit_order(e.h, &late, nullptr);
    EXPECT_TRUE(late_status == QX_STATUS_OK || late_status == QX_STATUS_REFUSED);

    // The submit queued before the stop still runs and reports its two events.
    Received first = next_report(e.h);
    EXPECT_EQ(first.report.command_id, submit_id);
    EXPECT_EQ(first.report.event_count, 2u);
    // Even if the late submit was queued, it produces no report: the stop's report follows the
    // first one directly.
    Received stop = next_report(e.h);
    ASSERT_EQ(stop.status, QX_STATUS_OK);
    EXPECT_EQ(stop.report.command_id, stop_id);
    EXPECT_EQ(stop.report.kind, QX_COMMAND_STOP);
    EXPECT_EQ(stop.report.status, 0u);
    EXPECT_EQ(stop.report.event_count, 0u);
    // The stop's report was the last: the worker is gone for every entry point.
    qx_execution_command_report_t report;
    uint32_t count = 0;
    // Once the stop's report has been taken, try_recv_report answers REFUSED instead of CAPACITY.
    EXPECT_EQ(qx_execution_concurrent_try_recv_report(e.h, &report, nullptr, &count),
              QX_STATUS_REFUSED);
    EXPECT_EQ(qx_execution_concurrent_submit_order(e.h, &late, nullptr), QX_STATUS_REFUSED);
    EXPECT_EQ(qx_execution_concurrent_poll(e.h, nullptr), QX_STATUS_REFUSED);
    EXPECT_EQ(qx_execution_concurrent_stop(e.h, nullptr), QX_STATUS_REFUSED);
}

TEST(ConcurrentExports, StopWaitsForRoomInTheCommandQueue) {
    // Both queues full: stop waits until reports are taken on another thread and the worker
    // frees room in the command queue.
    const qx_concurrent_engine_config_t config{2, 2, 0};
    Handle e({c_route()}, &config);
    // Capacities 2 and 2 give five accepted submits: two reports waiting, one command held by the
    // worker and two queued.
    ASSERT_EQ(fill_until_full(e.h, "f-").size(), 5u);
    std::vector<Received> taken;
    std::thread drain([&] {
        // The 20 ms delay gives the main thread time to enter stop while both queues are still
        // full.
        std::this_thread::sleep_for(20ms);
        // Reports are taken until the stop's own report arrives or a take fails.
        do {
            taken.push_back(next_report(e.h));
        } while (taken.back().status == QX_STATUS_OK &&
                 taken.back().report.kind != QX_COMMAND_STOP);
    });
    uint64_t stop_id = 0;
    // A submit meeting a full queue gets CAPACITY, but stop waits here and then returns OK.
    EXPECT_EQ(qx_execution_concurrent_stop(e.h, &stop_id), QX_STATUS_OK);
    // taken is written only by the drain thread and read here only after the join.
    drain.join();
    ASSERT_EQ(taken.size(), 6u);  // the five submits, then the stop
    EXPECT_EQ(taken.back().report.command_id, stop_id);
    EXPECT_EQ(taken.back().report.kind, QX_COMMAND_STOP);
}

TEST(ConcurrentExports, DestroyCompletesWithReportsNeverTaken) {
    // Both queues full and the worker waiting for room to report.
    const qx_concurrent_engine_config_t config{2, 2, 0};
    qx_route_config_t route = c_route();
    qx_concurrent_execution_engine_t* h = nullptr;
    ASSERT_EQ(qx_execution_concurrent_engine_create_multi(&route, 1, &config, &h), QX_STATUS_OK);
    EXPECT_EQ(fill_until_full(h, "x-").size(), 5u);
    // Destroy has to return even though five reports are never read.
    qx_execution_concurrent_engine_destroy(h);
    // Right after creation, and after a stop.
    ASSERT_EQ(qx_execution_concurrent_engine_create_multi(&route, 1, nullptr, &h), QX_STATUS_OK);
    qx_execution_concurrent_engine_destroy(h);
    ASSERT_EQ(qx_execution_concurrent_engine_create_multi(&route, 1, nullptr, &h), QX_STATUS_OK);
    // The stop's report is left unread before destroy.
    ASSERT_EQ(qx_execution_concurrent_stop(h, nullptr), QX_STATUS_OK);
    qx_execution_concurrent_engine_destroy(h);
}

TEST(ConcurrentExports, HostThreadsGetDistinctIdsAndEveryReport) {
    Handle e;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 200;
    std::vector<std::vector<uint64_t>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // Each thread submits 200 orders with ids tN-i, retrying on CAPACITY until each is queued.
        // A failed ASSERT ends only that thread's lambda.
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i) {
                const std::string id = "t" + std::to_string(t) + "-" + std::to_string(i);
                const qx_order_request_t order = c_order(id.c_str());
                uint64_t command_id = 0;
                qx_status_t st;
                while ((st = qx_execution_concurrent_submit_order(e.h, &order, &command_id)) ==
                       QX_STATUS_CAPACITY) {
                    std::this_thread::yield();
                }
                ASSERT_EQ(st, QX_STATUS_OK);
                ids[t].push_back(command_id);
            }
        });
    }
    // Reports are taken on this thread meanwhile. Ids are taken before queuing, so across
    // threads the queue order may differ from id order; each thread's own commands stay in
    // order.
    std::vector<uint64_t> reported;
    // One report is expected for each of the 800 submits, each a plain fill with status 0 and two
    // events.
    while (reported.size() < kThreads * kPerThread) {
        Received r = next_report(e.h);
        ASSERT_EQ(r.status, QX_STATUS_OK);
        EXPECT_EQ(r.report.status, 0u);
        EXPECT_EQ(r.report.event_count, 2u);
        reported.push_back(r.report.command_id);
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // emplace returns false for a key already present, so an id handed to two threads fails here.
    std::map<uint64_t, int> thread_of;
    for (int t = 0; t < kThreads; ++t) {
        for (uint64_t id : ids[t]) {
            EXPECT_TRUE(thread_of.emplace(id, t).second) << "id " << id << " given twice";
        }
    }
    std::vector<std::vector<uint64_t>> reported_per_thread(kThreads);
    for (uint64_t id : reported) {
        // Every reported id must be one that a submit returned.
        ASSERT_EQ(thread_of.count(id), 1u) << "report for an id never returned: " << id;
        reported_per_thread[thread_of[id]].push_back(id);
    }
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(reported_per_thread[t], ids[t]);  // all reported, in that thread's order
    }
}

TEST(ConcurrentExports, WorkerThreadCarriesItsName) {
    Handle e;
    bool found = false;
    // Linux lists each thread of the process under /proc/self/task, with the thread's name in its
    // comm file.
    DIR* dir = opendir("/proc/self/task");
    ASSERT_NE(dir, nullptr);
    // The "." and ".." entries have no comm file, so getline fails for them and they are skipped.
    while (dirent* entry = readdir(dir)) {
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        // The expected name is 15 characters, the most a Linux thread name holds.
        if (std::getline(comm, name) && name == "quorix-exec-wkr") {
            found = true;
        }
    }
    closedir(dir);
    EXPECT_TRUE(found);
}

}  // namespace
