// The fixed text of each status code, as qx_status_string returns it.
#pragma once

#include <cstdint>

namespace qx::ffi {

// "ok", "invalid argument", "refused", "i/o failure", "capacity exceeded", "risk rejected",
// "undeliverable"; "unknown status" for any other value. Static storage, never NULL.
const char* status_text(std::int32_t status) noexcept;

}  // namespace qx::ffi
