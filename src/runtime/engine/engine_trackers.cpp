// Feeding the microstructure trackers from the event pipeline: what each tracker receives, at
// which step, and when it is created.
#include <algorithm>

#include "core/spread_bps.h"
#include "core/trade_inputs.h"
#include "runtime/engine/engine.h"
#include "support/wrapping.h"

namespace qx {

// Trackers are allocated on the first event that needs them, whether a book update or a trade.
InstrumentTrackers& Engine::trackers_for(InstrumentState& state) {
    if (!state.trackers) {
        state.trackers = std::make_unique<InstrumentTrackers>();
    }
    return *state.trackers;
}

// Every book update goes to the event tracker, created with the configured capacity.
void Engine::feed_book_trackers(const BookUpdate& update, InstrumentState& state) {
    InstrumentTrackers& t = trackers_for(state);
    get_or_create(t.book_events, analytics_config_.book_event_capacity)
        .on_book_update(update.side, update.action, update.size, update.ts_exchange_ns);
    // The depth after a trade is the book's state at the first update that follows it.
    if (t.resiliency && t.resiliency->has_samples()) {
        t.resiliency->on_book_after_trade(state.book->total_bid_size(),
                                          state.book->total_ask_size(), update.ts_exchange_ns);
    }
    // The pattern detector exists only after a trade with a book. It is stamped with the event's
    // clock reading during the pipeline, otherwise with the current time.
    if (t.pattern) {
        t.pattern->on_book_update(update.side, update.price, update.size,
                                  event_clock_ns_ ? *event_clock_ns_ : now_ns());
    }
}

// Callers call this only when state.book is set; the function reads the book directly.
void Engine::feed_trade_trackers(const TradePrint& trade, InstrumentState& state) {
    const BookState& book = *state.book;
    const std::int64_t best_bid = book.best_bid();
    const std::int64_t best_ask = book.best_ask();
    const AnalyticsConfig& cfg = analytics_config_;
    InstrumentTrackers& t = trackers_for(state);

    // The mid is kept only when both sides are positive. Division truncates: bids of 100 and 102
    // give 101, while 100 and 101 give 100.
    if (best_bid > 0 && best_ask > 0) {
        // Both positive, so the sum fits in 128 bits and the halved value in 64.
        const auto mid = static_cast<std::int64_t>(
            (static_cast<__int128>(best_bid) + static_cast<__int128>(best_ask)) / 2);
        get_or_create(t.spread, cfg.spread_window).on_trade(trade.price, mid, trade.ts_exchange_ns);
    }

    // The classifier is made on the instrument's first trade with a book.
    if (!state.classifier) {
        state.classifier.emplace();
    }
    const TradeDirection direction =
        state.classifier->classify(trade.price, trade.size, best_bid, best_ask);
    // Read before the accumulator takes this trade.
    const TradeInputs in =
        derive_trade_inputs(direction, trade.price, trade.size, state.accumulator.get());

    get_or_create(t.vpin, cfg.vpin_bucket_volume, cfg.vpin_window)
        .on_trade(in.buy_qty, in.sell_qty);
    get_or_create(t.kyle, cfg.kyle_window).on_trade(in.signed_size, in.price_change);
    get_or_create(t.cvd, cfg.cvd_window).on_bar(in.trade_delta, trade.size, trade.price);

    if (!t.pattern) {
        t.pattern = std::make_unique<PatternDetector>();
    }
    // Adds this trade's delta by hand, because the accumulator has not taken the trade yet. The
    // sum wraps on overflow.
    const std::int64_t cumulative_delta =
        wrapping_add(state.accumulator ? state.accumulator->cumulative_delta() : 0, in.trade_delta);
    t.pattern->on_trade(trade.price, trade.size, trade.aggressor, trade.ts_exchange_ns,
                        cumulative_delta, in.buy_qty, in.sell_qty);

    // A two-point bar from the previous price to this one, e.g. previous 100 and trade 98 give
    // high 100 and low 98.
    const std::int64_t high = std::max(in.prev_price, trade.price);
    const std::int64_t low = std::min(in.prev_price, trade.price);
    get_or_create(t.volatility, cfg.volatility_window)
        .on_bar(static_cast<double>(in.prev_price), static_cast<double>(high),
                static_cast<double>(low), static_cast<double>(trade.price));
    get_or_create(t.noise, cfg.noise_window).on_trade(trade.price, trade.size);
    get_or_create(t.hasbrouck, cfg.hasbrouck_window)
        .on_trade(in.log_return, static_cast<double>(in.signed_size));
    get_or_create(t.almgren_chriss, cfg.almgren_chriss_window)
        .on_trade(static_cast<double>(in.price_change), static_cast<double>(in.signed_size));
    // Gets the previous trade's exchange time, 0 on the first trade. The stored time is updated
    // only afterwards.
    get_or_create(t.acd, cfg.acd_window)
        .on_trade(trade.ts_exchange_ns, t.last_trade_ts.value_or(0));
    t.last_trade_ts = trade.ts_exchange_ns;
    get_or_create(t.vol_signature, cfg.vol_signature_window).on_return(in.log_return);

    // Without a book event tracker, the cancel and arrival rates are the default BidRates.
    const BidRates rates =
        t.book_events ? t.book_events->bid_rates(cfg.book_event_window_ns) : BidRates{};
    get_or_create(t.agent_type, cfg.agent_type_window)
        .on_event(trade.size, rates.cancel_rate, rates.arrival_rate);

    // Only sizes strictly above the minimum count. The trade is treated as buying when buy
    // quantity exceeds sell quantity.
    if (trade.size > cfg.institutional_min_size) {
        get_or_create(t.institutional, cfg.institutional_window)
            .on_trade(trade.size, in.buy_qty > in.sell_qty);
    }
    // Records the depth before the trade. The next book update supplies the depth after it.
    get_or_create(t.resiliency, cfg.resiliency_window)
        .on_trade_pre(book.total_bid_size(), book.total_ask_size());
}

// Runs after the signal is stored and feeds the regime tracker from the spread, volatility and
// VPIN trackers.
void Engine::feed_post_signal_trackers(InstrumentState& state) {
    const AnalyticsConfig& cfg = analytics_config_;
    InstrumentTrackers& t = trackers_for(state);
    double spread_bps = 0;
    if (t.spread) {
        const std::int64_t eff = t.spread->last_effective_spread_bps();
        const std::int64_t real = t.spread->realised_spread_bps(10);
        spread_bps = static_cast<double>(eff);
        // The decomposition is fed only when the effective or realised spread is positive. The
        // quoted spread is 0 without a book.
        if (eff > 0 || real > 0) {
            const double quoted =
                state.book ? quoted_spread_bps(state.book->best_bid(), state.book->best_ask())
                           : 0.0;
            get_or_create(t.spread_decomposition, cfg.spread_decomposition_window)
                .on_spread(static_cast<double>(eff), static_cast<double>(real), quoted);
        }
    }
    // A tracker that is missing contributes 0 to the regime inputs.
    const double volatility = t.volatility ? t.volatility->classic_rv() : 0.0;
    const double vpin = t.vpin ? t.vpin->latest_vpin() : 0.0;
    get_or_create(t.regime, cfg.regime_window).on_metrics(spread_bps, volatility, vpin);
}

}  // namespace qx
