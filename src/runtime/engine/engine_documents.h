// The documents built from an engine's state, for the callbacks and the queries.
#pragma once

#include <string>

#include "core/market_data.h"
#include "runtime/engine/engine.h"

namespace qx {

// Per-instrument documents, appended to `out` ("{}" where the instrument lacks the state they
// need).
void append_analytics_json(const Engine& e, SymbolView symbol, std::string& out);
void append_derived_analytics_json(const Engine& e, SymbolView symbol, std::string& out);
void append_signal_json(const Engine& e, SymbolView symbol, std::string& out);
void append_book_snapshot_json(const Engine& e, SymbolView symbol, std::string& out);

// The engine-wide documents.
void append_health_json(const Engine& e, std::string& out);
std::string health_json(const Engine& e);
std::string metrics_json(const Engine& e);
std::string adapter_status_json(const Engine& e);
std::string signal_metrics_json(const Engine& e);
// The market-data persistence document (its fixed disabled form while none is set up).
std::string market_data_persistence_json(const Engine& e);

}  // namespace qx
