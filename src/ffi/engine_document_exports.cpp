// Engine-wide documents returned as strings: metrics, adapter status, signal explanation and
// signal metrics.
#include <string>

#include "ffi/support/delivery.h"
#include "ffi/support/engine_handle.h"
#include "ffi/support/guard.h"
#include "ffi/support/status_mapping.h"
#include "ffi/support/text_args.h"
#include "qx/qx.h"
#include "runtime/engine/engine_documents.h"

namespace {

using qx::ffi::invalid_argument;

// This is the shared body of the exports that need only an engine. It checks the engine, then the
// output pointers, and only then calls `build`, so `build` never sees a null handle. The checks
// run inside qx::ffi::guarded like every other export here.
template <typename Build>
qx_status_t returned(const qx_engine_t* engine, char** out_json, uint32_t* out_len, Build&& build) {
    return qx::ffi::guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return invalid_argument("engine is NULL");
        }
        if (const qx_status_t out = qx::ffi::check_string_out(out_json, out_len);
            out != QX_STATUS_OK) {
            return out;
        }
        // `build` receives the engine as a const reference, and its string goes straight to
        // delivery.
        return qx::ffi::deliver_string(build(*engine->engine), out_json, out_len);
    });
}

}  // namespace

extern "C" {

QX_API qx_status_t qx_get_metrics_json(qx_engine_t* engine, char** out_json, uint32_t* out_len) {
    return returned(engine, out_json, out_len,
                    [](const qx::Engine& e) { return qx::metrics_json(e); });
}

QX_API qx_status_t qx_get_active_adapter_status_json(qx_engine_t* engine, char** out_json,
                                                     uint32_t* out_len) {
    return returned(engine, out_json, out_len,
                    [](const qx::Engine& e) { return qx::adapter_status_json(e); });
}

QX_API qx_status_t qx_get_signal_metrics_json(const qx_engine_t* engine, char** out_json,
                                              uint32_t* out_len) {
    return returned(engine, out_json, out_len,
                    [](const qx::Engine& e) { return qx::signal_metrics_json(e); });
}

QX_API qx_status_t qx_get_signal_explanation_json(const qx_engine_t* engine,
                                                  const qx_symbol_ref_t* symbol, char** out_json,
                                                  uint32_t* out_len) {
    // The checks run in a fixed order: engine, symbol pointer, output pointers, then the symbol's
    // texts. A call with several faults therefore reports the first one in that order.
    return qx::ffi::guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return invalid_argument("engine is NULL");
        }
        if (symbol == nullptr) {
            return invalid_argument("symbol is NULL");
        }
        if (const qx_status_t out = qx::ffi::check_string_out(out_json, out_len);
            out != QX_STATUS_OK) {
            return out;
        }
        // Only a view of the symbol is needed, because it is used just for the lookup below.
        const auto view = qx::ffi::symbol_view_from_ffi_ref(symbol);
        if (!view) {
            return invalid_argument("symbol.venue or symbol.symbol is NULL or not valid UTF-8");
        }
        const qx::InstrumentState* state = engine->engine->find(view->id);
        // An unknown instrument and an instrument without an explanation both succeed with the
        // empty JSON object "{}" rather than a failure.
        if (state == nullptr || !state->explanation) {
            return qx::ffi::deliver_string("{}", out_json, out_len);
        }
        return qx::ffi::deliver_string(state->explanation->to_json(), out_json, out_len);
    });
}

}  // extern "C"
