// JSON documents of the book-event, participant-type and institutional-flow trackers, and the
// constant documents of the tracker families the engine never feeds (kinetic energy, dark
// pool, dark/lit correlation, options flow, open interest, futures). A null tracker (an
// instrument that has none) prints the document with every value 0.
#pragma once

#include <cstdint>
#include <string>

#include "core/agent_type_detector.h"
#include "core/book_event_tracker.h"
#include "core/institutional_flow_tracker.h"

namespace qx {

// bid_arrival_rate, ask_arrival_rate, bid_cancel_rate, ask_cancel_rate, change_intensity
// (4 decimals), bid_event_volume, ask_event_volume
void append_book_event_analytics_json(std::string& out, const BookEventTracker* tracker,
                                      std::uint64_t window_ns);
// irp (4 decimals), ipin (6), ivpin (6), hft_reflexivity (4)
void append_agent_type_json(std::string& out, const AgentTypeDetector* detector);
// institutional_buy_ratio, crowding_score (4 decimals)
void append_institutional_flow_json(std::string& out, const InstitutionalFlowTracker* tracker);

// The constant zero documents.
void append_kinetic_energy_json(std::string& out);
void append_dark_pool_json(std::string& out);
void append_dark_lit_correlation_json(std::string& out);
void append_options_flow_json(std::string& out);
void append_oi_analysis_json(std::string& out);
void append_futures_json(std::string& out);

}  // namespace qx
