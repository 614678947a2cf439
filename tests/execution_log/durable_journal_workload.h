// A deterministic mix of submits (some refused by risk), cancels, amends and polls against an
// engine over a simulated venue that fills half of each order, shared by the durable-journal
// tests and the crash test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "../execution/execution_test_support.h"
#include "execution/execution_engine.h"
#include "execution/risk_gate.h"
#include "execution/sim_execution_adapter.h"
#include "execution_log/recovered_order_list.h"

namespace qx_test {

using namespace qx;
using namespace qx::exec;

inline RouteConfig workload_route() {
    RouteConfig r = route();
    r.max_order_qty = 90;  // larger submits are refused by risk
    return r;
}

inline ExecutionEngine workload_engine(std::unique_ptr<ExecutionJournal> journal) {
    auto adapter = std::make_unique<SimExecutionAdapter>();
    adapter->set_partial_fills(true);  // orders stay open, so cancels and amends have work
    ExecutionEngine engine(std::move(adapter), std::make_unique<AllowAllRiskGate>(),
                           std::move(journal), {workload_route()});
    (void)engine.start();
    return engine;
}

// Runs operation `index` of the stream seeded by `seed`. The stream depends only on the seed
// and the index, so a second engine given the same operations reaches the same state.
class Workload {
  public:
    explicit Workload(std::uint64_t seed) : rng_(seed) {}

    void step(ExecutionEngine& engine) {
        touched_.clear();
        ExecutionEventBuffer out(64);
        const std::uint64_t r = rng_();
        const std::uint64_t ts = 1000 + 10 * step_++;
        const auto pick = [&]() { return ids_[(r >> 8) % ids_.size()]; };
        switch (ids_.empty() ? 0 : r % 10) {
            case 5:
            case 6: {
                CancelRequest c = cancel_of(pick(), "c-" + std::to_string(step_));
                touched_ = {std::string(c.orig_client_order_id.text())};
                c.ts_ns = ts;
                (void)engine.cancel(c, out);
                break;
            }
            case 7:
            case 8: {
                const std::string old_id = pick();
                const std::string new_id = "a-" + std::to_string(step_);
                touched_ = {old_id, new_id};
                AmendRequest a =
                    amend_of(old_id, new_id, 2 + static_cast<std::int64_t>(r >> 40) % 80);
                a.ts_ns = ts;
                if (engine.amend(a, out)) {
                    rename(old_id, new_id);
                }
                break;
            }
            case 9:
                (void)engine.poll(out);
                break;
            default: {
                const std::string id = "o-" + std::to_string(step_);
                touched_ = {id};
                OrderRequest o = limit_order(id, 2 + static_cast<std::int64_t>(r >> 16) % 100);
                o.ts_ns = ts;
                if (engine.submit(o, out)) {
                    ids_.push_back(id);
                }
                break;
            }
        }
    }

    // The orders the last step named: the submitted one, or the target of a cancel or amend
    // with the amend's new identifier.
    const std::vector<std::string>& touched() const noexcept { return touched_; }

  private:
    void rename(const std::string& from, const std::string& to) {
        for (std::string& id : ids_) {
            if (id == from) {
                id = to;
            }
        }
    }

    std::mt19937_64 rng_;
    std::uint64_t step_ = 0;
    std::vector<std::string> ids_;
    std::vector<std::string> touched_;
};

// The engine's orders keyed by their current identifier.
inline std::map<std::string, OrderState> orders_of(const ExecutionEngine& engine) {
    std::map<std::string, OrderState> out;
    engine.ledger().for_each([&](const ClientOrderId&, const OrderState& s) {
        out[std::string(s.client_order_id.text())] = s;
    });
    return out;
}

inline std::map<std::string, OrderState> orders_of(const RecoveredOrderList& orders) {
    std::map<std::string, OrderState> out;
    for (const OrderState& s : orders.to_vector()) {
        out[std::string(s.client_order_id.text())] = s;
    }
    return out;
}

// Recovery kept every order the engine had acknowledged (`before`) exactly as it was and added
// none it did not know; only the orders of the call under way (`in_flight`) may differ.
inline void expect_acknowledged_orders_kept(const std::map<std::string, OrderState>& before,
                                            const std::map<std::string, OrderState>& got,
                                            const std::set<std::string>& in_flight) {
    for (const auto& [id, state] : before) {
        if (in_flight.contains(id)) {
            continue;
        }
        const auto it = got.find(id);
        ASSERT_NE(it, got.end()) << "acknowledged order lost: " << id;
        EXPECT_EQ(it->second, state) << id;
    }
    for (const auto& [id, state] : got) {
        EXPECT_TRUE(before.contains(id) || in_flight.contains(id)) << "unknown order " << id;
    }
}

}  // namespace qx_test
