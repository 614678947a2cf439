#include "replay/jsonl_row.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <utility>

#include "replay/store_row_reader.h"

namespace replay {
namespace {

using nlohmann::json;

// A value as it appears in a message: its JSON text, cut after 40 bytes.
std::string shown(const json& v) {
    std::string text = v.dump(-1, ' ', false, json::error_handler_t::replace);
    if (text.size() > 40) {
        std::size_t cut = 40;
        while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
            --cut;  // not inside a UTF-8 sequence
        }
        text.resize(cut);
        text += "...";
    }
    return text;
}

std::string quoted(const char* key) {
    return std::string("\"") + key + "\"";
}

// Reads the enumeration `key`, one of two texts, as 0 or 1; returns why not otherwise.
std::string choice(const json& row, const char* key, const char* zero, const char* one,
                   std::uint32_t& out) {
    const auto it = row.find(key);
    if (it == row.end()) {
        return "missing " + quoted(key);
    }
    if (it->is_string()) {
        const auto& s = it->get_ref<const std::string&>();
        if (s == zero || s == one) {
            out = s == zero ? 0 : 1;
            return {};
        }
    }
    return "unknown " + quoted(key) + " " + shown(*it) + " (" + zero + " or " + one + ")";
}

template <typename T>
std::string out_of_range(const char* key) {
    return quoted(key) + " is out of range (" + std::to_string(std::numeric_limits<T>::min()) +
           " to " + std::to_string(std::numeric_limits<T>::max()) + ")";
}

// Reads the integer `key` into `out`, whose type is the engine's type for the field; a value
// outside that type's range makes the row bad (it is never wrapped into another value).
template <typename T>
std::string number(const json& row, const char* key, T& out) {
    const auto it = row.find(key);
    if (it == row.end()) {
        return "missing " + quoted(key);
    }
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        if (!std::in_range<T>(v)) {
            return out_of_range<T>(key);
        }
        out = static_cast<T>(v);
        return {};
    }
    if (it->is_number_integer()) {
        const auto v = it->get<std::int64_t>();
        if (!std::in_range<T>(v)) {
            return out_of_range<T>(key);
        }
        out = static_cast<T>(v);
        return {};
    }
    if (it->is_number_float()) {
        // The parser keeps integers beyond 64 bits as floating point.
        const double v = it->get<double>();
        if (v >= 0x1p64 || v <= -0x1p63) {
            return out_of_range<T>(key);
        }
    }
    return quoted(key) + " is not an integer: " + shown(*it);
}

// Fills `e` from a store row; `trade` selects the row shape.
std::string parse_row(const json& row, bool trade, ReplayEvent& e) {
    e.is_trade = trade;
    if (const auto schema = row.find("schema"); schema != row.end() && *schema != 1) {
        return "unknown " + quoted("schema") + " " + shown(*schema) + " (1)";
    }
    std::string why;
    if (!(why = number(row, "seq", e.sequence)).empty() ||
        !(why = number(row, "price", e.price)).empty() ||
        !(why = number(row, "size", e.size)).empty() ||
        !(why = number(row, "ts_exchange_ns", e.ts_exchange_ns)).empty() ||
        !(why = number(row, "ts_recv_ns", e.ts_recv_ns)).empty()) {
        return why;
    }
    if (trade) {
        return choice(row, "aggressor", "Bid", "Ask", e.side);
    }
    if (!(why = choice(row, "side", "Bid", "Ask", e.side)).empty() ||
        !(why = number(row, "level", e.level)).empty()) {
        return why;
    }
    return choice(row, "action", "Upsert", "Delete", e.action);
}

// The parser's own account of why `line` is not JSON, without its error-number prefix.
std::string syntax_error(std::string_view line) {
    try {
        const json parsed = json::parse(line);
        return parsed.is_object() ? "not valid JSON" : "not a JSON object";
    } catch (const json::exception& e) {
        std::string text = e.what();
        if (const auto end = text.find("] "); text.starts_with("[json.") && end != text.npos) {
            text.erase(0, end + 2);
        }
        if (const auto at = text.find("at line 1, column "); at != text.npos) {
            text.replace(at, 18, "at column ");
        }
        return "not valid JSON: " + text;
    }
}

}  // namespace

std::string parse_jsonl_row_strict(std::string_view line, RowShape shape, JsonlRow& out) {
    const json row = json::parse(line, nullptr, false);
    if (row.is_discarded()) {
        return syntax_error(line);
    }
    if (!row.is_object()) {
        return "not a JSON object";
    }
    bool trade = shape == RowShape::StoreTrade;
    if (shape == RowShape::Combined) {
        for (const char* key : {"venue", "symbol"}) {
            const auto it = row.find(key);
            if (it == row.end()) {
                return "missing " + quoted(key);
            }
            if (!it->is_string()) {
                return quoted(key) + " is not a string: " + shown(*it);
            }
        }
        trade = row.contains("aggressor");
        out.venue = row["venue"].get<std::string>();
        out.symbol = row["symbol"].get<std::string>();
    }
    return parse_row(row, trade, out.event);
}

std::string parse_jsonl_row(std::string_view line, RowShape shape, JsonlRow& row) {
    if (read_store_row_fast(line, shape, row)) {
        return {};
    }
    return parse_jsonl_row_strict(line, shape, row);
}

}  // namespace replay
