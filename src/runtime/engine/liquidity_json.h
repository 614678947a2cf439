// JSON documents of the liquidity, spread and price-impact trackers, one per query. A null
// tracker (an instrument the engine has not fed) prints the document with every value 0.
#pragma once

#include <cstdint>
#include <string>

#include "core/almgren_chriss.h"
#include "core/hasbrouck_var.h"
#include "core/kyle_lambda_tracker.h"
#include "core/resiliency_tracker.h"
#include "core/spread_decomposition.h"
#include "core/spread_tracker.h"

namespace qx {

// bps: last_effective_spread_bps()
void append_effective_spread_json(std::string& out, const SpreadTracker* tracker);
// bps: realised_spread_bps(lag)
void append_realised_spread_json(std::string& out, const SpreadTracker* tracker, std::uint32_t lag);
// bps: average_half_spread_cost_bps(count)
void append_half_spread_cost_json(std::string& out, const SpreadTracker* tracker,
                                  std::uint32_t count);
// recovery_time_ms, depth_elasticity (4 decimals)
void append_resiliency_json(std::string& out, const ResiliencyTracker* tracker);
// lambda_bps, r_squared, average_lambda_bps (4 decimals), sample_count
void append_kyle_lambda_json(std::string& out, const KyleLambdaTracker* tracker);
// amihud_ratio, average_illiquidity (10 decimals), bar_count: no event feeds an Amihud
// tracker, so the document is always zeros.
void append_amihud_json(std::string& out);
// permanent_impact, temporary_impact (6 decimals), information_share (4 decimals)
void append_hasbrouck_json(std::string& out, const HasbrouckVAR* tracker);
// permanent_impact_coef, temporary_impact_coef (6 decimals)
void append_almgren_chriss_json(std::string& out, const AlmgrenChriss* tracker);
// adverse_selection, order_processing_cost, inventory_component (6 decimals), pin (4 decimals)
void append_spread_decomposition_json(std::string& out, const SpreadDecomposition* tracker);

}  // namespace qx
