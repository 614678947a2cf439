// Instruments a C-interface program names by slot: ordinary ones, empty texts, texts that need
// escaping, a token the audit log redacts, and references the interface must refuse.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qx/qx.h"

namespace qx_fuzz::c_api {

inline constexpr qx_symbol_ref_t kSymbols[] = {
    {"V", "S", 0},
    {"V", "T", 10},
    {"", "", 0},
    {"Q\"\\", "\xC3\xA9\n\t", 3},
    {"\ttoken", "secret", 1},
    {"X", "\xFF\xFE", 0},  // not UTF-8: refused
    {"X", nullptr, 0},     // no symbol: refused
    {nullptr, "S", 0},     // no venue: refused
};
inline constexpr std::size_t kValidSymbols = 5;  // the first five are accepted
// One more slot than references: the last stands for a NULL reference.
inline constexpr std::size_t kSymbolSlots = sizeof kSymbols / sizeof kSymbols[0] + 1;

inline std::uint8_t symbol_slot(std::uint8_t byte) {
    return static_cast<std::uint8_t>(byte % kSymbolSlots);
}
inline const qx_symbol_ref_t* symbol_ref(std::uint8_t slot) {
    return slot + 1u == kSymbolSlots ? nullptr : &kSymbols[slot];
}
inline bool symbol_valid(std::uint8_t slot) {
    return slot < kValidSymbols;
}

}  // namespace qx_fuzz::c_api
