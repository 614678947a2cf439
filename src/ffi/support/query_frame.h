// The frame every per-instrument query with a caller buffer follows: check the pointers,
// resolve the symbol without copying it, look the instrument up (nullptr when the engine has
// never seen it), build the text, and deliver it into the host's buffer.
#pragma once

#include <string>

#include "ffi/support/delivery.h"
#include "ffi/support/engine_handle.h"
#include "ffi/support/guard.h"
#include "ffi/support/text_args.h"
#include "qx/qx.h"

namespace qx::ffi {

// `build(const InstrumentState* state, SymbolView id, std::string& out)` writes the document.
template <typename Build>
qx_status_t query(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf,
                  uint32_t* len, Build&& build) {
    return guarded([&]() -> qx_status_t {
        if (engine == nullptr || symbol == nullptr) {
            return QX_STATUS_INVALID_ARGUMENT;
        }
        const auto view = symbol_view_from_ffi_ref(symbol);
        if (!view) {
            return QX_STATUS_INVALID_ARGUMENT;
        }
        if (buf == nullptr || len == nullptr) {
            return QX_STATUS_INVALID_ARGUMENT;
        }
        std::string text;
        build(engine->engine->find(view->id), view->id, text);
        return deliver_to_buffer(text, buf, len);
    });
}

}  // namespace qx::ffi
