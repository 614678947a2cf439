// What a callback may do to its own engine while dispatch is walking the registrations and the
// event batch: change subscriptions (safe, the walk never holds a reference into the list),
// read the engine (allowed), push or poll events and drive the external-feed health (refused
// with status 2), destroy the engine (deferred until the delivering call returns).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "adapters/mock_adapter.h"
#include "engine_fixture.h"

namespace qx_test {
namespace {

// Longer than any short-string buffer, so a stale view of a moved or freed record shows up
// under the address sanitizer instead of reading a copy that happens to survive.
constexpr const char* kVenue = "VENUE-WITH-A-NAME-LONGER-THAN-SSO";

// A callback that runs `action` on its calls and counts them.
struct Acting {
    // May be left empty; the callback then only counts its calls.
    std::function<void(const qx_callback_event_t&)> action;
    int calls = 0;
    // Has the qx_callback_fn shape; `user` is the Acting pointer that was given at subscribe time.
    static void on_event(const qx_callback_event_t* e, void* user) {
        auto* self = static_cast<Acting*>(user);
        // The count goes up before the action runs, so an action sees calls == 1 on its first
        // delivery and can use that to act only once.
        ++self->calls;
        if (self->action) {
            self->action(*e);
        }
    }
};

class CallbackReentrancy : public EngineFixture {
  protected:
    bool on_mock() const override { return true; }
    // Releases every handle still listed in subs_ before the fixture tears the engine down. A test
    // that lets a handle be released elsewhere removes it from subs_, so no handle is released
    // twice.
    void TearDown() override {
        for (qx_subscription_t* s : subs_) {
            qx_unsubscribe(s);
        }
        EngineFixture::TearDown();
    }

    qx_subscription_t* subscribe_to(qx_engine_t* engine, const char* symbol, int32_t kind,
                                    qx_callback_fn fn, void* user) {
        const qx_symbol_ref_t ref{kVenue, symbol, 0};
        qx_subscription_t* sub = nullptr;
        // EXPECT, not ASSERT, because the helper returns a value; a failed subscribe still pushes
        // the null handle.
        EXPECT_EQ(qx_subscribe(engine, &ref, kind, fn, user, &sub), QX_STATUS_OK);
        subs_.push_back(sub);
        return sub;
    }
    qx_subscription_t* acting(const char* symbol, int32_t kind, Acting* a) {
        return subscribe_to(engine_, symbol, kind, Acting::on_event, a);
    }
    qx_subscription_t* recording(const char* symbol, int32_t kind, Received* r) {
        return subscribe_to(engine_, symbol, kind, Received::record, r);
    }

    // Queues `n` trades for `symbol` in the mock adapter (prices 101, 102, ...).
    void queue_trades(const char* symbol, int n) {
        MockAdapter& mock = this->mock();
        // Trade i has price 100 + i, exchange time 10 * i and receive time 10 * i + 1. With n = 3
        // the prices are 101, 102 and 103.
        for (int i = 1; i <= n; ++i) {
            TradePrint t;
            t.symbol = {kVenue, symbol};
            t.price = 100 + i;
            t.size = 1;
            t.aggressor = Side::Ask;
            t.ts_exchange_ns = 10 * i;
            t.ts_recv_ns = 10 * i + 1;
            mock.queue_event(RawEvent::trade(t));
        }
    }

    // Builds a started engine from the same config file. The fixture does not own it, so a test
    // that uses it must destroy it.
    qx_engine_t* second_engine() {
        qx_engine_config_t config{};
        config.config_path = config_path_.c_str();
        qx_engine_t* e = nullptr;
        EXPECT_EQ(qx_engine_create(&config, &e), QX_STATUS_OK);
        EXPECT_EQ(qx_engine_start(e), QX_STATUS_OK);
        return e;
    }

    // Subscription handles that TearDown will release.
    std::vector<qx_subscription_t*> subs_;
};

TEST_F(CallbackReentrancy, SubscribingManyFromACallbackTakesEffectAtTheNextDispatch) {
    // Enough registrations to make the list reallocate several times under the walk.
    std::vector<Received> added(64);
    Acting subscriber;
    subscriber.action = [&](const qx_callback_event_t&) {
        // Acts on the first delivery only, so the later trades of the same batch add no further
        // registrations.
        if (subscriber.calls == 1) {
            for (Received& r : added) {
                recording("A", QX_CALLBACK_TRADE, &r);
            }
        }
    };
    acting("A", QX_CALLBACK_TRADE, &subscriber);
    Received after;
    // Registered after the subscriber, so it is reached later in the same walk and shows that the
    // walk survived the reallocations.
    recording("A", QX_CALLBACK_TRADE, &after);

    queue_trades("A", 3);
    ASSERT_EQ(qx_engine_poll_once(engine_, 0), QX_STATUS_OK);
    EXPECT_EQ(subscriber.calls, 3) << "the subscriber still sees every trade of the batch";
    ASSERT_EQ(after.calls.size(), 3u);
    // The third queued trade has price 100 + 3.
    EXPECT_NE(after.calls[2].json.find("\"price\":103"), std::string::npos);
    for (const Received& r : added) {
        EXPECT_TRUE(r.calls.empty()) << "a registration made during dispatch waits for the next";
    }

    queue_trades("A", 1);
    ASSERT_EQ(qx_engine_poll_once(engine_, 0), QX_STATUS_OK);
    for (const Received& r : added) {
        EXPECT_EQ(r.calls.size(), 1u);
    }
    // 66 = the subscriber + `after` + 64 added registrations.
    EXPECT_EQ(engine_->subscriptions.size(), 66u);
}

TEST_F(CallbackReentrancy, UnsubscribingItselfThenTheSymbolKeepsTheWalkOnTheOthers) {
    Acting remover;
    qx_subscription_t* own = acting("A", QX_CALLBACK_TRADE, &remover);
    // Taken out of subs_ because the callback releases this handle itself.
    subs_.pop_back();  // released by the callback itself
    Received same_symbol, other_symbol, released_by_callback, last;
    recording("A", QX_CALLBACK_TRADE, &same_symbol);
    qx_subscription_t* victim = recording("B", QX_CALLBACK_ANALYTICS, &released_by_callback);
    // `victim` is also released inside the callback.
    subs_.pop_back();
    recording("B", QX_CALLBACK_ANALYTICS, &other_symbol);
    // Registered last, so it checks that the walk still reaches the end of the list.
    recording("C", 9, &last);
    remover.action = [&](const qx_callback_event_t&) {
        if (remover.calls != 1) {
            return;
        }
        // The order is: its own handle, the B registration, then every registration on symbol A,
        // including `same_symbol`, which has not had its turn yet.
        EXPECT_EQ(qx_unsubscribe(own), QX_STATUS_OK);
        EXPECT_EQ(qx_unsubscribe(victim), QX_STATUS_OK);
        const qx_symbol_ref_t ref{kVenue, "A", 0};
        EXPECT_EQ(qx_unsubscribe_symbol(engine_, &ref), QX_STATUS_OK);
    };

    queue_trades("A", 2);
    ASSERT_EQ(qx_engine_poll_once(engine_, 0), QX_STATUS_OK);
    // Two trades were queued, but the second one finds the remover already released.
    EXPECT_EQ(remover.calls, 1) << "nothing after its own unsubscribe";
    EXPECT_TRUE(same_symbol.calls.empty()) << "its instrument was unsubscribed before its turn";
    EXPECT_TRUE(released_by_callback.calls.empty());
    EXPECT_EQ(other_symbol.calls.size(), 1u) << "later registrations are still reached";
    ASSERT_EQ(last.calls.size(), 1u);
    EXPECT_EQ(last.calls[0].json, "{}");
    // Five were registered and three were released in the callback; the two left are other_symbol
    // and last.
    EXPECT_EQ(engine_->subscriptions.size(), 2u) << "the inactive records left after the walk";
}

TEST_F(CallbackReentrancy, CallsThatWouldReplaceTheBatchAreRefusedOthersRun) {
    const qx_trade_t nested_trade{{kVenue, "A", 0}, 999, 9, QX_SIDE_BID, 0, 5, 6};
    const qx_book_update_t nested_book{{kVenue, "A", 0}, QX_SIDE_BID, 0, 99, 1,
                                       QX_BOOK_UPSERT,   0,           5, 6};
    const qx_external_feed_config_t feed{1000, 0};
    const qx_symbol_ref_t ref{kVenue, "A", 0};
    struct Case {
        const char* name;
        std::function<qx_status_t(qx_engine_t*)> call;
        qx_status_t expected;
    };
    const Case cases[] = {
        {"ingest trade", [&](qx_engine_t* e) { return qx_ingest_trade(e, &nested_trade, 0); },
         QX_STATUS_REFUSED},
        {"ingest book", [&](qx_engine_t* e) { return qx_ingest_book(e, &nested_book, 0); },
         QX_STATUS_REFUSED},
        {"poll", [](qx_engine_t* e) { return qx_engine_poll_once(e, 0); }, QX_STATUS_REFUSED},
        {"configure external feed",
         [&](qx_engine_t* e) { return qx_configure_external_feed(e, &feed); }, QX_STATUS_REFUSED},
        {"health tick", [](qx_engine_t* e) { return qx_external_health_tick(e); },
         QX_STATUS_REFUSED},
        {"set reconnecting", [](qx_engine_t* e) { return qx_external_set_reconnecting(e, 1); },
         QX_STATUS_REFUSED},
        {"mid price query",
         [&](qx_engine_t* e) {
             char buf[64];
             // In/out length: the buffer size on the way in.
             uint32_t len = sizeof buf;
             return qx_get_mid_price(e, &ref, buf, &len);
         },
         QX_STATUS_OK},
        {"metrics document",
         [](qx_engine_t* e) {
             char* out = nullptr;
             uint32_t len = 0;
             const qx_status_t s = qx_get_metrics_json(e, &out, &len);
             // Frees the document the call allocated, so the case leaves nothing behind.
             qx_string_free(out);
             return s;
         },
         QX_STATUS_OK},
        {"session reset", [&](qx_engine_t* e) { return qx_reset_symbol_session(e, &ref); },
         QX_STATUS_OK},
        {"analytics configuration",
         [](qx_engine_t* e) { return qx_engine_set_analytics_config(e, nullptr); }, QX_STATUS_OK},
        {"stop and start again",
         [](qx_engine_t* e) {
             const qx_status_t stopped = qx_engine_stop(e);
             // Starts again only when the stop succeeded; otherwise the stop's own status is
             // reported.
             return stopped != QX_STATUS_OK ? stopped : qx_engine_start(e);
         },
         QX_STATUS_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stays 255 if the nested call never ran, so a callback that was never reached cannot pass
        // as the expected status.
        qx_status_t nested = 255;
        Acting caller;
        // Each case gets fresh registrations, so a refused or allowed call in one case cannot
        // affect the next.
        caller.action = [&](const qx_callback_event_t&) { nested = c.call(engine_); };
        qx_subscription_t* sub = acting("A", QX_CALLBACK_TRADE, &caller);
        Received after;
        qx_subscription_t* after_sub = recording("A", QX_CALLBACK_TRADE, &after);

        ASSERT_EQ(trade(kVenue, "A", 101, 5, QX_SIDE_ASK, 0, 0, 4000), QX_STATUS_OK);
        EXPECT_EQ(nested, c.expected);
        ASSERT_EQ(after.calls.size(), 1u);
        // Price 101 rather than 999 shows that a nested ingest did not replace the batch being
        // dispatched.
        EXPECT_NE(after.calls[0].json.find("\"price\":101"), std::string::npos)
            << "the batch under the walk is the one that started it: " << after.calls[0].json;
        EXPECT_EQ(after.calls[0].ts_exchange_ns, 4000u);

        qx_unsubscribe(sub);
        qx_unsubscribe(after_sub);
        // Both handles were just released, so they are dropped from subs_ before TearDown runs.
        subs_.resize(subs_.size() - 2);
    }
    // Outside a callback the same calls work again.
    EXPECT_EQ(qx_ingest_trade(engine_, &nested_trade, 0), QX_STATUS_OK);
    EXPECT_EQ(qx_external_health_tick(engine_), QX_STATUS_OK);
}

TEST_F(CallbackReentrancy, HealthCallbacksMayChangeSubscriptionsButNotNestDispatch) {
    std::vector<Received> added(16);
    qx_status_t nested_tick = 255;
    Acting health;
    // On its first health delivery, adds 16 registrations and then tries to start a nested health
    // dispatch.
    health.action = [&](const qx_callback_event_t&) {
        if (health.calls != 1) {
            return;
        }
        for (Received& r : added) {
            recording("A", QX_CALLBACK_HEALTH, &r);
        }
        nested_tick = qx_external_health_tick(engine_);
    };
    acting("A", QX_CALLBACK_HEALTH, &health);
    Received later;
    recording("A", QX_CALLBACK_HEALTH, &later);

    // Switching to reconnecting delivers one health event to the registrations that existed before
    // it.
    ASSERT_EQ(qx_external_set_reconnecting(engine_, 1), QX_STATUS_OK);
    EXPECT_EQ(health.calls, 1);
    EXPECT_EQ(nested_tick, QX_STATUS_REFUSED);
    // `later` was registered before the dispatch began, so it gets the event even though the
    // nested tick was refused.
    EXPECT_EQ(later.calls.size(), 1u);
    for (const Received& r : added) {
        EXPECT_TRUE(r.calls.empty());
    }
    // Switching back delivers a second health event, which now reaches the registrations added
    // during the first.
    ASSERT_EQ(qx_external_set_reconnecting(engine_, 0), QX_STATUS_OK);
    for (const Received& r : added) {
        EXPECT_EQ(r.calls.size(), 1u);
    }
}

TEST_F(CallbackReentrancy, DestroyFromACallbackIsDeferredUntilTheCallReturns) {
    struct Trigger {
        const char* name;
        int32_t kind;
        std::function<qx_status_t(qx_engine_t*)> deliver;
    };
    const Trigger triggers[] = {
        {"ingest", QX_CALLBACK_TRADE,
         [](qx_engine_t* e) {
             const qx_trade_t t{{kVenue, "A", 0}, 101, 1, QX_SIDE_ASK, 0, 1, 2};
             return qx_ingest_trade(e, &t, 0);
         }},
        {"health", QX_CALLBACK_HEALTH,
         [](qx_engine_t* e) { return qx_external_set_reconnecting(e, 1); }},
    };
    for (const Trigger& t : triggers) {
        SCOPED_TRACE(t.name);
        // A separate engine, so destroying it leaves engine_ and the fixture teardown untouched.
        qx_engine_t* doomed = second_engine();
        Acting destroyer;
        destroyer.action = [&](const qx_callback_event_t&) {
            qx_engine_destroy(doomed);
            qx_engine_destroy(doomed);  // asked twice: still one release
            char buf[64];
            uint32_t len = sizeof buf;
            const qx_symbol_ref_t ref{kVenue, "A", 0};
            // The pointer is still valid here because the release waits until the delivering call
            // returns.
            EXPECT_EQ(qx_get_mid_price(doomed, &ref, buf, &len), QX_STATUS_OK)
                << "the engine stays readable until the delivering call returns";
        };
        subscribe_to(doomed, "A", t.kind, Acting::on_event, &destroyer);
        Received after;
        subscribe_to(doomed, "A", t.kind, Received::record, &after);

        // The delivering call still reports success even though the engine was destroyed during
        // it.
        EXPECT_EQ(t.deliver(doomed), QX_STATUS_OK);
        EXPECT_EQ(destroyer.calls, 1);
        // Registered after the destroyer, so it shows that the walk stops once destruction has
        // been asked for.
        EXPECT_TRUE(after.calls.empty()) << "no delivery once the engine is being destroyed";
        // The handles outlive the engine; the sanitizer build checks that the engine was freed
        // exactly once and nothing leaked.
        for (qx_subscription_t* s : subs_) {
            EXPECT_EQ(qx_unsubscribe(s), QX_STATUS_OK);
        }
        subs_.clear();
    }
}

}  // namespace
}  // namespace qx_test
