#include "replay/jsonl_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "persist/path_component.h"
#include "replay/store_row_reader.h"
#include "support/utf8.h"

namespace replay {
namespace {

namespace fs = std::filesystem;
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

std::string quoted(const char* key) { return std::string("\"") + key + "\""; }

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

std::string os_error_text() { return std::strerror(errno); }

// Reads one file of rows of `shape`; `instrument` is the instrument of a store file.
bool read_file(const fs::path& file, RowShape shape, std::uint32_t instrument,
               const ReadRules& rules, Input& input, ReadError& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = {ReadFailure::Unreadable, "cannot open " + file.string() + ": " + os_error_text()};
        return false;
    }
    std::string line;
    std::uint64_t line_no = 0;
    while (std::getline(in, line)) {
        ++line_no;
        const bool unterminated = in.eof();  // the file ends without a line feed
        if (line.empty()) {
            continue;
        }
        JsonlRow row;
        std::string why = parse_jsonl_row(line, shape, row);
        if (!why.empty()) {
            if (unterminated) {
                // A row cut short at the end: the writer has not finished it yet.
                ++input.incomplete_rows;
                input.note_bad_row({file.string(), line_no, "incomplete last row: " + why});
                continue;
            }
            if (rules.strict) {
                error = {ReadFailure::StrictRow,
                         file.string() + ":" + std::to_string(line_no) + ": " + why};
                return false;
            }
            ++input.skipped_rows;
            input.note_bad_row({file.string(), line_no, std::move(why)});
            continue;
        }
        ReplayEvent& e = row.event;
        e.instrument =
            shape == RowShape::Combined ? input.instrument(row.venue, row.symbol) : instrument;
        Instrument& inst = input.instruments[e.instrument];
        ++(e.is_trade ? inst.trades : inst.book_updates);
        input.events.push_back(e);
    }
    if (in.bad() || (in.fail() && !in.eof())) {
        error = {ReadFailure::Unreadable, "cannot read " + file.string() + ": " + os_error_text()};
        return false;
    }
    return true;
}

// The subdirectories of `dir` in name order; a directory that cannot be listed is an error.
bool list_directories(const fs::path& dir, std::vector<fs::path>& out, ReadError& error) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (it->is_directory(type_ec)) {
            out.push_back(it->path());
        }
    }
    if (ec) {
        error = {ReadFailure::Unreadable, "cannot list " + dir.string() + ": " + ec.message()};
        return false;
    }
    std::sort(out.begin(), out.end());
    return true;
}

// The venue or symbol a store directory stands for, or nullopt when its rows are to be
// skipped (the engine takes only UTF-8 names).
std::optional<std::string> store_name(const fs::path& dir, Input& input) {
    const std::string name = dir.filename().string();
    if (std::optional<std::string> decoded = qx::persist::decode_path_component(name)) {
        if (qx::is_valid_utf8(*decoded)) {
            return decoded;
        }
        input.warn(dir.string() + ": the name decodes to text that is not UTF-8; skipped");
        return std::nullopt;
    }
    if (!qx::is_valid_utf8(name)) {
        input.warn(dir.string() + ": the name is not UTF-8; skipped");
        return std::nullopt;
    }
    input.warn(dir.string() +
               ": not a name the store writes (or a shortened long name, which cannot be "
               "decoded); replayed under the name as it stands");
    return name;
}

// Reads one stream file of a store symbol directory, if there is one.
bool read_stream_file(const fs::path& file, RowShape shape, std::uint32_t instrument,
                      const ReadRules& rules, Input& input, ReadError& error, bool& found) {
    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    if (!fs::exists(st)) {
        return true;
    }
    if (!fs::is_regular_file(st)) {
        error = {ReadFailure::Unreadable, file.string() + " is not a regular file"};
        return false;
    }
    found = true;
    return read_file(file, shape, instrument, rules, input, error);
}

bool read_store(const fs::path& root, const ReadRules& rules, Input& input, ReadError& error) {
    std::vector<fs::path> venues;
    if (!list_directories(root, venues, error)) {
        return false;
    }
    bool found = false;
    for (const fs::path& venue_dir : venues) {
        std::vector<fs::path> symbols;
        if (!list_directories(venue_dir, symbols, error)) {
            return false;
        }
        if (symbols.empty()) {
            continue;
        }
        const std::optional<std::string> venue = store_name(venue_dir, input);
        if (!venue) {
            continue;
        }
        for (const fs::path& symbol_dir : symbols) {
            const std::optional<std::string> symbol = store_name(symbol_dir, input);
            if (!symbol) {
                continue;
            }
            const std::uint32_t idx = input.instrument(*venue, *symbol);
            if (!read_stream_file(symbol_dir / "book.jsonl", RowShape::StoreBook, idx, rules,
                                  input, error, found) ||
                !read_stream_file(symbol_dir / "trades.jsonl", RowShape::StoreTrade, idx, rules,
                                  input, error, found)) {
                return false;
            }
        }
    }
    if (!found) {
        input.warn(root.string() + ": no <venue>/<symbol>/book.jsonl or trades.jsonl found");
    }
    return true;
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

bool read_jsonl_input(const std::string& path, const ReadRules& rules, Input& input,
                      ReadError& error) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (fs::is_regular_file(st)) {
        return read_file(path, RowShape::Combined, 0, rules, input, error);
    }
    if (fs::is_directory(st)) {
        return read_store(path, rules, input, error);
    }
    error = {ReadFailure::Unreadable,
             fs::exists(st) ? path + " is neither a file nor a directory"
                            : "cannot read " + path + ": " +
                                  (ec ? ec.message() : std::string("no such file or directory"))};
    return false;
}

void sort_by_receive_time(Input& input) {
    std::stable_sort(
        input.events.begin(), input.events.end(),
        [](const ReplayEvent& a, const ReplayEvent& b) { return a.ts_recv_ns < b.ts_recv_ns; });
}

}  // namespace replay
