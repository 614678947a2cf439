// The caller-buffer contract of the per-instrument queries, checked on every call the C-interface
// driver makes: a NULL buffer gives 1 and leaves *len alone; a capacity of 0 gives 1 and the
// needed size; a buffer one byte too small gives 1, the needed size and not one byte written; a
// buffer of exactly the needed size gives 0 and is filled, and asking again gives the same text.
// Buffers are heap blocks of exactly the capacity passed, so a write past them is caught.
//
// A document that depends on the wall clock (the pattern snapshot) may change length between two
// calls. For those the check is the same without assuming two calls agree: every refusal still
// reports a size larger than the capacity and writes nothing, and every success fits.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "common/check.h"
#include "qx/qx.h"

namespace qx_fuzz::c_api {

using Call = std::function<qx_status_t(void* buf, std::uint32_t* len)>;

enum class Stability { Stable, ClockDependent };

namespace detail {

constexpr unsigned char kFill = 0xA5;

// One call with a fresh heap block of `cap` (> 0) bytes. On 1 the block must be untouched and
// the reported size larger than `cap`; on 0 the text must fit. Returns the status; `len` gets
// the size reported.
inline qx_status_t call_with_capacity(const Call& call, std::uint32_t cap, std::uint32_t& len,
                                      std::unique_ptr<unsigned char[]>& block) {
    block.reset(new unsigned char[cap]);
    std::memset(block.get(), kFill, cap);
    len = cap;
    const qx_status_t s = call(block.get(), &len);
    if (s == QX_STATUS_OK) {
        FUZZ_CHECK(len <= cap);
    } else {
        FUZZ_CHECK(s == QX_STATUS_INVALID_ARGUMENT && len > cap);
        for (std::uint32_t i = 0; i < cap; ++i) {
            FUZZ_CHECK(block[i] == kFill);
        }
    }
    return s;
}

}  // namespace detail

inline void check_buffer_contract(const Call& call, Stability stability = Stability::Stable) {
    std::uint32_t len = 7;
    FUZZ_CHECK(call(nullptr, &len) == QX_STATUS_INVALID_ARGUMENT && len == 7);

    char probe = 'p';
    len = 0;
    FUZZ_CHECK(call(&probe, &len) == QX_STATUS_INVALID_ARGUMENT);
    FUZZ_CHECK(probe == 'p');
    const std::uint32_t needed = len;
    if (needed == 0) {
        // Refused before any text was built (an invalid symbol reference): so it stays.
        std::vector<char> big(4096, 'p');
        len = static_cast<std::uint32_t>(big.size());
        FUZZ_CHECK(call(big.data(), &len) == QX_STATUS_INVALID_ARGUMENT);
        FUZZ_CHECK(len == big.size());
        return;
    }

    std::unique_ptr<unsigned char[]> block;
    if (stability == Stability::ClockDependent) {
        if (needed > 1) {
            detail::call_with_capacity(call, needed - 1, len, block);
        }
        // The text may grow between calls; a few rounds of asking for what was reported last
        // must end in a success.
        std::uint32_t cap = needed;
        for (int round = 0;; ++round) {
            FUZZ_CHECK(round < 8);
            if (detail::call_with_capacity(call, cap, len, block) == QX_STATUS_OK) {
                break;
            }
            cap = len;
        }
        return;
    }

    if (needed > 1) {
        FUZZ_CHECK(detail::call_with_capacity(call, needed - 1, len, block) ==
                       QX_STATUS_INVALID_ARGUMENT &&
                   len == needed);
    }
    std::unique_ptr<unsigned char[]> exact;
    FUZZ_CHECK(detail::call_with_capacity(call, needed, len, exact) == QX_STATUS_OK &&
               len == needed);
    // A query changes nothing, so asking again gives the same text.
    std::unique_ptr<unsigned char[]> again;
    FUZZ_CHECK(detail::call_with_capacity(call, needed, len, again) == QX_STATUS_OK &&
               len == needed);
    FUZZ_CHECK(std::memcmp(exact.get(), again.get(), needed) == 0);
}

}  // namespace qx_fuzz::c_api
