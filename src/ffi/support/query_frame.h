// The frame every per-instrument query with a caller buffer follows: check the pointers,
// resolve the symbol without copying it, look the instrument up (nullptr when the engine has
// never seen it), build the text, and deliver it into the host's buffer.
#pragma once

#include <string>

#include "ffi/support/delivery.h"
#include "ffi/support/engine_handle.h"
#include "ffi/support/guard.h"
#include "ffi/support/status_mapping.h"
#include "ffi/support/text_args.h"
#include "qx/qx.h"

namespace qx::ffi {

// `build(const InstrumentState* state, SymbolView id, std::string& out)` writes the document.
template <typename Build>
qx_status_t query(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf,
                  uint32_t* len, Build&& build) {
    return guarded([&]() -> qx_status_t {
        if (engine == nullptr) {
            return invalid_argument("engine is NULL");
        }
        if (symbol == nullptr) {
            return invalid_argument("symbol is NULL");
        }
        const auto view = symbol_view_from_ffi_ref(symbol);
        if (!view) {
            return invalid_argument("symbol.venue or symbol.symbol is NULL or not valid UTF-8");
        }
        if (buf == nullptr) {
            return invalid_argument("buf is NULL");
        }
        if (len == nullptr) {
            return invalid_argument("len is NULL");
        }
        std::string text;
        build(engine->engine->find(view->id), view->id, text);
        return deliver_to_buffer(text, buf, len);
    });
}

}  // namespace qx::ffi
