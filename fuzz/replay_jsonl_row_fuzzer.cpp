// The row reader of qx-replay's JSON-lines input. The first byte picks the file shape (store
// book file, store trade file, combined file); the rest is one line. A row that is read must
// say what the line says: every number it took is the line's number, unchanged. The reader's
// fast path for store rows must change nothing: the general reader alone gives the same reason
// or the same row.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <type_traits>

#include "common/byte_reader.h"
#include "common/check.h"
#include "replay/jsonl_row.h"
#include "replay/store_row_reader.h"

namespace {

using nlohmann::json;

// True when `value` is exactly the integer `v` holds.
template <typename T>
bool same_number(const json& v, T value) {
    if (!v.is_number_integer()) {
        return false;
    }
    if constexpr (std::is_signed_v<T>) {
        if (value < 0) {
            return !v.is_number_unsigned() && v.get<std::int64_t>() == value;
        }
    }
    if (v.is_number_unsigned()) {
        return v.get<std::uint64_t>() == static_cast<std::uint64_t>(value);
    }
    const auto stored = v.get<std::int64_t>();
    return stored >= 0 && static_cast<std::uint64_t>(stored) == static_cast<std::uint64_t>(value);
}

template <typename T>
void check_number(const json& row, const char* key, T value) {
    FUZZ_CHECK(same_number(row.at(key), value));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qx_fuzz::ByteReader in(data, size);
    const replay::RowShape shape = static_cast<replay::RowShape>(in.u8() % 3);
    const std::string line = in.rest();
    replay::JsonlRow row;
    replay::JsonlRow general;
    const std::string why = replay::parse_jsonl_row(line, shape, row);
    FUZZ_CHECK(why == replay::parse_jsonl_row_strict(line, shape, general));
    replay::JsonlRow fast;
    if (replay::read_store_row_fast(line, shape, fast)) {
        FUZZ_CHECK(why.empty());
    }
    if (!why.empty()) {
        return 0;
    }
    const replay::ReplayEvent& g = general.event;
    FUZZ_CHECK(row.event.is_trade == g.is_trade && row.event.sequence == g.sequence &&
               row.event.price == g.price && row.event.size == g.size && row.event.side == g.side &&
               row.event.level == g.level && row.event.action == g.action &&
               row.event.ts_exchange_ns == g.ts_exchange_ns &&
               row.event.ts_recv_ns == g.ts_recv_ns && row.venue == general.venue &&
               row.symbol == general.symbol);
    const json j = json::parse(line);
    const replay::ReplayEvent& e = row.event;
    check_number(j, "seq", e.sequence);
    check_number(j, "price", e.price);
    check_number(j, "size", e.size);
    check_number(j, "ts_exchange_ns", e.ts_exchange_ns);
    check_number(j, "ts_recv_ns", e.ts_recv_ns);
    FUZZ_CHECK(e.side <= 1);
    if (!e.is_trade) {
        check_number(j, "level", e.level);
        FUZZ_CHECK(e.action <= 1);
    }
    if (shape == replay::RowShape::Combined) {
        FUZZ_CHECK(j.at("venue").get<std::string>() == row.venue);
        FUZZ_CHECK(j.at("symbol").get<std::string>() == row.symbol);
    }
    return 0;
}
