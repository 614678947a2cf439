// Every per-instrument query of the C interface as a driver call: the book and trade-flow
// queries and the microstructure tracker queries, with their extra arguments (levels, quantity,
// window, lag, count) taken from the input. The driver runs each under the buffer contract.
#pragma once

#include <cstdint>
#include <limits>

#include "c_api/buffer_contract.h"
#include "c_api/fuzzed_values.h"
#include "common/byte_reader.h"
#include "qx/qx.h"

namespace qx_fuzz::c_api {

using PlainQuery = qx_status_t (*)(const qx_engine_t*, const qx_symbol_ref_t*, void*,
                                   std::uint32_t*);

// The queries whose only arguments are the engine, the instrument and the buffer.
inline constexpr PlainQuery kPlainQueries[] = {
    qx_get_mid_price,
    qx_get_book_snapshot,
    qx_get_book_analytics_snapshot,
    qx_get_analytics_snapshot,
    qx_get_derived_analytics_snapshot,
    qx_get_session_candle_snapshot,
    qx_get_signal_snapshot,
    qx_get_effective_spread_bps,
    qx_get_resiliency_snapshot,
    qx_get_kyle_lambda_snapshot,
    qx_get_amihud_snapshot,
    qx_get_hasbrouck_snapshot,
    qx_get_almgren_chriss_snapshot,
    qx_get_spread_decomp_snapshot,
    qx_get_vpin_snapshot,
    qx_get_volatility_snapshot,
    qx_get_vol_signature_snapshot,
    qx_get_noise_snapshot,
    qx_get_acd_snapshot,
    qx_get_cvd_enhancement_snapshot,
    qx_get_regime_snapshot,
    qx_get_agent_type_snapshot,
    qx_get_institutional_flow_snapshot,
    qx_get_kinetic_energy_snapshot,
    qx_get_dark_pool_snapshot,
    qx_get_dark_lit_correlation_snapshot,
    qx_get_options_flow_snapshot,
    qx_get_oi_analysis_snapshot,
    qx_get_futures_snapshot,
};
inline constexpr unsigned kPlainCount = sizeof kPlainQueries / sizeof kPlainQueries[0];

// The queries with extra arguments, numbered after the plain ones.
enum ExtraQuery : unsigned {
    kLobFeatures = kPlainCount,
    kDepthSlope,
    kWeightedAveragePrice,
    kIntervalCandle,
    kRealisedSpread,
    kHalfSpreadCost,
    kBookEventAnalytics,
    kPatternSnapshot,  // depends on the wall clock
    kQueryCount,
};

struct Query {
    Call call;
    Stability stability = Stability::Stable;
};

// The query `which` (modulo the number of queries) on `sym`, its extra arguments read from `in`.
inline Query make_query(ByteReader& in, unsigned which, const qx_engine_t* e,
                        const qx_symbol_ref_t* sym) {
    which %= kQueryCount;
    if (which < kPlainCount) {
        const PlainQuery q = kPlainQueries[which];
        return {[=](void* b, std::uint32_t* l) { return q(e, sym, b, l); }};
    }
    switch (which) {
        case kLobFeatures: {
            const double a = static_cast<double>(static_cast<std::int32_t>(in.u32())) / 7.0;
            const double c = static_cast<double>(in.u16()) / 3.0;
            const double r = (in.u8() & 1) != 0 ? std::numeric_limits<double>::infinity() : -0.5;
            return {[=](void* b, std::uint32_t* l) {
                return qx_compute_lob_features(e, sym, b, l, a, c, r);
            }};
        }
        case kDepthSlope: {
            const std::uint32_t levels = fuzzed_u32(in);
            return {[=](void* b, std::uint32_t* l) {
                return qx_compute_depth_slope(e, sym, levels, b, l);
            }};
        }
        case kWeightedAveragePrice: {
            const std::int64_t qty = fuzzed_i64(in);
            return {[=](void* b, std::uint32_t* l) {
                return qx_compute_weighted_average_price(e, sym, qty, b, l);
            }};
        }
        case kIntervalCandle: {
            const std::uint64_t window = fuzzed_u64(in);
            return {[=](void* b, std::uint32_t* l) {
                return qx_get_interval_candle_snapshot(e, sym, window, b, l);
            }};
        }
        case kRealisedSpread: {
            const std::uint32_t lag = fuzzed_u32(in);
            return {[=](void* b, std::uint32_t* l) {
                return qx_get_realised_spread_bps(e, sym, lag, b, l);
            }};
        }
        case kHalfSpreadCost: {
            const std::uint32_t count = fuzzed_u32(in);
            return {[=](void* b, std::uint32_t* l) {
                return qx_get_half_spread_cost_bps(e, sym, count, b, l);
            }};
        }
        case kBookEventAnalytics: {
            const std::uint64_t window = fuzzed_u64(in);
            return {[=](void* b, std::uint32_t* l) {
                return qx_get_book_event_analytics(e, sym, window, b, l);
            }};
        }
        default:
            return {
                [=](void* b, std::uint32_t* l) { return qx_get_pattern_snapshot(e, sym, b, l); },
                Stability::ClockDependent};
    }
}

}  // namespace qx_fuzz::c_api
