// What the engine keeps when its adapter, journal or risk gate fails or refuses.
#include <gtest/gtest.h>

#include <memory>

#include "execution_test_support.h"

namespace qx::exec {
namespace {

using namespace qx_test;
using Kind = ExecutionError::Kind;

// A venue that refuses submits, or that answers with the simulated venue's events.
class ScriptedAdapter final : public ExecutionAdapter {
  public:
    // When set, submit returns an adapter error without calling the simulated venue, so no events
    // are produced.
    bool fail_submit = false;
    Expected<void, ExecutionError> connect() override { return sim_.connect(); }
    Expected<void, ExecutionError> submit(const OrderRequest& o,
                                          ExecutionEventBuffer& events) override {
        if (fail_submit) {
            return Unexpected(ExecutionError::adapter_error("venue down"));
        }
        // Otherwise every call goes to the wrapped simulated venue, so results match those seen in
        // the SimEngine tests.
        return sim_.submit(o, events);
    }
    Expected<void, ExecutionError> amend(const AmendRequest& a,
                                         ExecutionEventBuffer& events) override {
        return sim_.amend(a, events);
    }
    Expected<void, ExecutionError> cancel(const CancelRequest& c,
                                          ExecutionEventBuffer& events) override {
        return sim_.cancel(c, events);
    }
    Expected<std::size_t, ExecutionError> poll(ExecutionEventBuffer& events) override {
        return sim_.poll(events);
    }
    AdapterHealth health() const override { return sim_.health(); }

  private:
    SimExecutionAdapter sim_;
};

// A journal that fails commands or events on request and counts what it accepted.
class ScriptedJournal final : public ExecutionJournal {
  public:
    bool fail_commands = false;
    // The count of events to accept before refusing one. With 1, the first event is recorded and
    // the second refused. -1 never equals the count, so events then never fail.
    int events_before_failure = -1;  // -1: never fail events
    int commands = 0, events = 0;
    Expected<void, ExecutionError> record_command(JournalCommandKind, const ClientOrderId&,
                                                  std::uint64_t) override {
        if (fail_commands) {
            return Unexpected(ExecutionError::journal_error("disk full"));
        }
        // Incremented only on success, so a refused command leaves the count unchanged.
        ++commands;
        return {};
    }
    Expected<void, ExecutionError> record_event(const ExecutionEvent&) override {
        if (events_before_failure == events) {
            return Unexpected(ExecutionError::journal_error("disk full"));
        }
        ++events;
        return {};
    }
};

// Rejects every new order with PriceBand and every amend with SymbolDisabled. The new-order text
// is checked on the rejection event the caller receives.
class RefusingGate final : public RiskGate {
  public:
    RiskDecision check_new(const OrderRequest&, const RouteConfig&, const RiskContext&) override {
        return RiskDecision::reject(RiskRejectReason::PriceBand,
                                    EventText::literal("gate says no"));
    }
    RiskDecision check_amend(const AmendRequest&, const RouteConfig&, const RiskContext&) override {
        return RiskDecision::reject(RiskRejectReason::SymbolDisabled, EventText{});
    }
};

// Like SimEngine, but with the scripted adapter and journal and a gate chosen by the test. The raw
// pointers stay usable while the engine that owns their objects lives.
struct Rig {
    ScriptedAdapter* adapter;
    ScriptedJournal* journal;
    std::unique_ptr<ExecutionEngine> engine;
    ExecutionEventBuffer out{32};

    explicit Rig(std::unique_ptr<RiskGate> gate = std::make_unique<AllowAllRiskGate>()) {
        auto a = std::make_unique<ScriptedAdapter>();
        auto j = std::make_unique<ScriptedJournal>();
        // The pointers are taken before the unique_ptrs are moved into the engine; afterwards a
        // and j are empty.
        adapter = a.get();
        journal = j.get();
        engine = std::make_unique<ExecutionEngine>(std::move(a), std::move(gate), std::move(j),
                                                   std::vector<RouteConfig>{route()});
        (void)engine->start();
    }
};

// The venue refuses the submit, so the order is left recorded as PendingNew and keeps its
// identifier.
TEST(ExecutionEngineFailures, AVenueFailureLeavesTheOrderPendingNew) {
    Rig rig;
    rig.adapter->fail_submit = true;
    const auto r = rig.engine->submit(limit_order("o-1"), rig.out);
    EXPECT_EQ(r.error(), ExecutionError::adapter_error("venue down"));
    EXPECT_EQ(r.error().message(), "execution adapter error: venue down");
    ASSERT_NE(rig.engine->order_state(id<40>("o-1")), std::nullopt);
    EXPECT_EQ(rig.engine->order_state(id<40>("o-1"))->status, OrderStatus::PendingNew);
    // The submit command was journaled before the adapter call failed.
    EXPECT_EQ(rig.journal->commands, 1);
    // orders_submitted counts only submits that the venue accepted.
    EXPECT_EQ(rig.engine->metrics().orders_submitted, 0u);
    // The identifier is taken now.
    rig.adapter->fail_submit = false;
    // Rather than a retry, the second submit is refused as a duplicate of the PendingNew order.
    EXPECT_EQ(rig.engine->submit(limit_order("o-1"), rig.out).error(),
              ExecutionError::risk_rejected(RiskRejectReason::DuplicateClientOrderId));
}

TEST(ExecutionEngineFailures, JournalFailures) {
    Rig commands;
    commands.journal->fail_commands = true;
    const auto r = commands.engine->submit(limit_order("o-1"), commands.out);
    EXPECT_EQ(r.error().message(), "execution journal error: disk full");
    // A refused command record stops the submit before any order state exists.
    EXPECT_EQ(commands.engine->order_state(id<40>("o-1")), std::nullopt) << "not recorded";

    // An event the journal refuses is already applied but neither counted nor delivered.
    Rig events;
    // With 1, the New ack is recorded and the Trade that follows it is refused.
    events.journal->events_before_failure = 1;
    EXPECT_EQ(events.engine->submit(limit_order("o-1"), events.out).error().kind,
              Kind::JournalError);
    // Only the ack reached the caller.
    ASSERT_EQ(events.out.size(), 1u);
    // Filled shows that the refused Trade was still applied to the order.
    EXPECT_EQ(events.engine->order_state(id<40>("o-1"))->status, OrderStatus::Filled);
    // The count stays at 1, covering only the ack, although two events were applied.
    EXPECT_EQ(events.engine->metrics().events_applied, 1u);
}

TEST(ExecutionEngineFailures, TheRiskGateRunsAfterTheRouteChecks) {
    Rig rig(std::make_unique<RefusingGate>());
    // r1 exists and is enabled, so the gate is reached and its PriceBand reason comes back.
    EXPECT_EQ(rig.engine->submit(limit_order("o-1"), rig.out).error(),
              ExecutionError::risk_rejected(RiskRejectReason::PriceBand));
    // The gate's refusal still yields one Rejected event, which carries the gate's own text.
    ASSERT_EQ(rig.out.size(), 1u);
    EXPECT_EQ(rig.out[0].text.text(), "gate says no");
    // Refusals by a custom gate count the same as built-in ones.
    EXPECT_EQ(rig.engine->metrics().risk_rejects, 1u);
}

}  // namespace
}  // namespace qx::exec
