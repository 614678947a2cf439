/*
 * Builds and checks a CsvMapping from a JSON file and KEY=VALUE settings. Each key passes through
 * known_key and read_key, which dispatches to a typed reader that writes one member or returns a
 * message. load_csv_mapping applies the top-level keys first, then the file's "trades"/"book"
 * sections, then the settings in order, so later sources override earlier ones. It then runs check
 * on the whole mapping. resolve_csv_columns runs later, once per opened file, to turn the column
 * names or positions into field indexes for that file's header.
 */
#include "replay/csv_mapping.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "support/csv.h"
#include "support/decimal.h"
#include "support/fs.h"
#include "support/utf8.h"

namespace replay {
namespace {

using nlohmann::json;

// Indexed by CsvRole, so this order must match the enum's order: read_key, check and
// csv_column_key all rely on entry r naming role r.
constexpr const char* kColumnKeys[kCsvRoles] = {
    "time_column", "recv_time_column", "venue_column", "symbol_column", "price_column",
    "size_column", "side_column",      "level_column", "action_column", "seq_column"};

// Every non-column key read_key handles; known_key must accept each of them before read_key is
// called.
constexpr const char* kOtherKeys[] = {"header", "delimiter",   "time_unit",  "venue",
                                      "symbol", "price_scale", "size_scale", "bid",
                                      "ask",    "upsert",      "delete"};

bool known_key(const std::string& key) {
    return std::find_if(std::begin(kColumnKeys), std::end(kColumnKeys),
                        [&](const char* k) { return key == k; }) != std::end(kColumnKeys) ||
           std::find_if(std::begin(kOtherKeys), std::end(kOtherKeys),
                        [&](const char* k) { return key == k; }) != std::end(kOtherKeys);
}

std::string in_quotes(const std::string& key) {
    return "\"" + key + "\"";
}

// A value as text: a string as it is, a number or a boolean as JSON writes it.
std::optional<std::string> scalar_text(const json& v) {
    if (v.is_string()) {
        return v.get<std::string>();
    }
    // Numbers and booleans become their JSON spelling, e.g. 0.01 gives "0.01", so numeric keys may
    // be written with or without quotes.
    if (v.is_number() || v.is_boolean()) {
        return v.dump();
    }
    return std::nullopt;
}

std::string read_bool(const std::string& key, const json& v, bool& out) {
    if (v.is_boolean()) {
        out = v.get<bool>();
        return {};
    }
    // Accepts the strings too, because command-line settings always arrive as JSON strings.
    if (v.is_string() && (v == "true" || v == "false")) {
        out = v == "true";
        return {};
    }
    return in_quotes(key) + " must be true or false, not " + v.dump();
}

std::string read_text(const std::string& key, const json& v, std::string& out) {
    const std::optional<std::string> text = scalar_text(v);
    if (!text || text->empty() || !qx::is_valid_utf8(*text)) {
        return in_quotes(key) + " must be a non-empty text, not " + v.dump();
    }
    out = *text;
    return {};
}

std::string read_spellings(const std::string& key, const json& v, std::vector<std::string>& out) {
    std::vector<std::string> list;
    if (v.is_string()) {
        // A plain string is split as comma-separated text, which is how bid=B,Buy from --csv
        // yields two spellings; any other JSON type leaves the list empty and fails below.
        list = qx::parse_csv(v.get<std::string>());
    } else if (v.is_array()) {
        for (const json& item : v) {
            if (!item.is_string() || item.get<std::string>().empty()) {
                return in_quotes(key) + " must be a list of non-empty texts, not " + v.dump();
            }
            list.push_back(item.get<std::string>());
        }
    }
    if (list.empty()) {
        return in_quotes(key) + " must be a list of non-empty texts, not " + v.dump();
    }
    out = std::move(list);
    return {};
}

std::string read_scale(const std::string& key, const json& v, Decimal& out) {
    const std::optional<std::string> text = scalar_text(v);
    // Booleans are excluded because scalar_text would turn them into the text "true".
    const std::optional<Decimal> d = text && !v.is_boolean() ? parse_decimal(*text) : std::nullopt;
    // A zero significand or a negative sign is rejected, so the scale is strictly positive.
    if (!d || d->negative || d->digits == 0) {
        return in_quotes(key) + " must be a positive decimal number, not " + v.dump();
    }
    out = *d;
    return {};
}

std::string read_unit(const json& v, TimeUnit& out) {
    static constexpr std::pair<const char*, TimeUnit> kUnits[] = {{"ns", TimeUnit::Ns},
                                                                  {"us", TimeUnit::Us},
                                                                  {"ms", TimeUnit::Ms},
                                                                  {"s", TimeUnit::S},
                                                                  {"iso", TimeUnit::Iso}};
    for (const auto& [name, unit] : kUnits) {
        if (v == name) {
            out = unit;
            return {};
        }
    }
    return "\"time_unit\" must be ns, us, ms, s or iso, not " + v.dump();
}

std::string read_delimiter(const json& v, char& out) {
    // A quote, newline or carriage return cannot be a delimiter: the quote opens quoted fields,
    // and line ends are stripped before splitting.
    if (v == "tab" || v == "\t") {
        out = '\t';
        return {};
    }
    if (v.is_string() && v.get<std::string>().size() == 1 && v.get<std::string>() != "\"" &&
        v.get<std::string>() != "\n" && v.get<std::string>() != "\r") {
        out = v.get<std::string>()[0];
        return {};
    }
    return "\"delimiter\" must be one character (or tab), not " + v.dump();
}

// Precondition: known_key(key) holds, because the final branch treats any key not matched above as
// "delete".
std::string read_key(const std::string& key, const json& v, CsvMapping& m) {
    for (std::size_t r = 0; r < kCsvRoles; ++r) {
        if (key == kColumnKeys[r]) {
            return read_text(key, v, m.columns[r]);
        }
    }
    if (key == "header") {
        return read_bool(key, v, m.header);
    }
    if (key == "delimiter") {
        return read_delimiter(v, m.delimiter);
    }
    if (key == "time_unit") {
        return read_unit(v, m.time_unit);
    }
    if (key == "venue") {
        return read_text(key, v, m.venue);
    }
    if (key == "symbol") {
        return read_text(key, v, m.symbol);
    }
    if (key == "price_scale") {
        return read_scale(key, v, m.price_scale);
    }
    if (key == "size_scale") {
        return read_scale(key, v, m.size_scale);
    }
    if (key == "bid") {
        return read_spellings(key, v, m.bid);
    }
    if (key == "ask") {
        return read_spellings(key, v, m.ask);
    }
    if (key == "upsert") {
        return read_spellings(key, v, m.upsert);
    }
    return read_spellings(key, v, m.del);
}

// The keys of the mapping file, as a JSON object; an empty text or what is wrong.
std::string read_file(const std::string& file, json& keys) {
    qx::fs::Result<std::string> text = qx::fs::read_file(file);
    if (!text) {
        return "cannot read " + file + ": " + text.error();
    }
    // Parses without exceptions; malformed JSON comes back as a discarded value, which the next
    // test reports.
    keys = json::parse(*text, nullptr, false);
    if (keys.is_discarded() || !keys.is_object()) {
        return file + ": not a JSON object";
    }
    return {};
}

bool shared_spelling(const std::vector<std::string>& a, const std::vector<std::string>& b,
                     std::string& which) {
    for (const std::string& s : a) {
        if (std::find(b.begin(), b.end(), s) != b.end()) {
            which = s;
            return true;
        }
    }
    return false;
}

// The checks of the mapping as a whole.
std::string check(const CsvMapping& m) {
    // These four roles are the required columns; a missing one is reported by its key, e.g.
    // "price_column" is required.
    for (const CsvRole role : {CsvRole::Time, CsvRole::Price, CsvRole::Size, CsvRole::Side}) {
        if (m.column(role).empty()) {
            return in_quotes(csv_column_key(role)) + " is required";
        }
    }
    // The two sides being equal means both are given or neither is; either case is rejected.
    if (m.venue.empty() == m.column(CsvRole::Venue).empty()) {
        return "give one of \"venue\" and \"venue_column\"";
    }
    if (m.symbol.empty() == m.column(CsvRole::Symbol).empty()) {
        return "give one of \"symbol\" and \"symbol_column\"";
    }
    if (!m.header) {
        for (std::size_t r = 0; r < kCsvRoles; ++r) {
            // Without a header, columns are 1-based positions, so each must parse as an unsigned
            // number no larger than 100000.
            if (!m.columns[r].empty() && !qx::parse_unsigned_decimal(m.columns[r], 100000)) {
                return in_quotes(kColumnKeys[r]) + " must be a column position (1 for the first) " +
                       "when \"header\" is false, not \"" + m.columns[r] + "\"";
            }
            // Zero passes the number test above but is no position, so it is rejected separately.
            if (m.columns[r] == "0") {
                return in_quotes(kColumnKeys[r]) + " must be a column position from 1 on";
            }
        }
    }
    std::string which;
    // A spelling shared by both sides would make a row ambiguous, since the row parser tests bid
    // before ask and upsert before delete.
    if (shared_spelling(m.bid, m.ask, which)) {
        return "\"" + which + "\" is a spelling of both \"bid\" and \"ask\"";
    }
    if (shared_spelling(m.upsert, m.del, which)) {
        return "\"" + which + "\" is a spelling of both \"upsert\" and \"delete\"";
    }
    return {};
}

// Reads the keys of `object` into `m`; `top` skips the sections "trades" and "book". Messages
// start with `where`.
std::string read_object(const std::string& where, const json& object, bool top, CsvMapping& m) {
    for (const auto& [key, value] : object.items()) {
        // At the top level, the sections are read separately by load_csv_mapping; inside a section
        // they are not skipped, and would fail as unknown keys.
        if (top && (key == "trades" || key == "book")) {
            continue;
        }
        if (!known_key(key)) {
            return where + "unknown key " + in_quotes(key);
        }
        if (std::string why = read_key(key, value, m); !why.empty()) {
            return where + why;
        }
    }
    return {};
}

}  // namespace

const char* csv_column_key(CsvRole role) {
    return kColumnKeys[static_cast<std::size_t>(role)];
}

std::string load_csv_mapping(const std::string& file, const std::vector<std::string>& settings,
                             CsvKind kind, CsvMapping& out) {
    // The section name and settings prefix that apply to this kind of file.
    const std::string own = kind == CsvKind::Trades ? "trades" : "book";
    CsvMapping m;
    if (!file.empty()) {
        json keys;
        if (std::string why = read_file(file, keys); !why.empty()) {
            return why;
        }
        if (std::string why = read_object(file + ": ", keys, true, m); !why.empty()) {
            return why;
        }
        // The keys of one kind of file, over the shared ones; the other kind's are checked too.
        for (const char* section : {"trades", "book"}) {
            const auto it = keys.find(section);
            if (it == keys.end()) {
                continue;
            }
            if (!it->is_object()) {
                return file + ": " + in_quotes(section) + " must be a JSON object of keys";
            }
            CsvMapping other;
            if (std::string why = read_object(file + ": " + section + ".", *it, false,
                                              own == section ? m : other);
                !why.empty()) {
                return why;
            }
        }
    }
    // Settings are applied after the file and in the order given, so a later setting overrides
    // both the file and earlier settings for the same key.
    for (const std::string& setting : settings) {
        const std::size_t eq = setting.find('=');
        if (eq == std::string::npos) {
            return "--csv " + setting + ": not KEY=VALUE";
        }
        std::string key = setting.substr(0, eq);
        bool applies = true;
        // e.g. "trades.price_scale=0.01" while loading for book files: applies becomes false, the
        // prefix is removed, and the value is still validated into a throwaway mapping.
        for (const char* section : {"trades.", "book."}) {
            if (key.starts_with(section)) {
                applies = own + "." == section;
                key.erase(0, std::char_traits<char>::length(section));
            }
        }
        if (!known_key(key)) {
            return "--csv " + setting + ": unknown key " + in_quotes(key);
        }
        CsvMapping other;
        // The value is wrapped as a JSON string, so every reader must accept text (see read_bool
        // and read_spellings).
        if (std::string why = read_key(key, json(setting.substr(eq + 1)), applies ? m : other);
            !why.empty()) {
            return "--csv " + setting + ": " + why;
        }
    }
    // The whole-mapping checks run only after all sources, because a setting may supply a key the
    // file lacks.
    if (std::string why = check(m); !why.empty()) {
        return (file.empty() ? std::string("the CSV mapping") : file) + " (" + own +
               " files): " + why;
    }
    // out is written only on success; on any error it keeps its earlier contents.
    out = std::move(m);
    return {};
}

std::string resolve_csv_columns(const CsvMapping& m, CsvKind kind,
                                const std::vector<std::string>& header, CsvColumns& out) {
    // The level is required only for book files, so this check waits until the file's kind is
    // known.
    if (kind == CsvKind::Book && m.column(CsvRole::Level).empty()) {
        return "a book file needs \"level_column\"";
    }
    std::string missing;
    std::size_t missing_count = 0;
    for (std::size_t r = 0; r < kCsvRoles; ++r) {
        out.field[r] = -1;
        const std::string& column = m.columns[r];
        const auto role = static_cast<CsvRole>(r);
        // Trade files ignore the level and action columns even when the shared mapping names them,
        // leaving their field at -1.
        if (column.empty() ||
            (kind == CsvKind::Trades && (role == CsvRole::Level || role == CsvRole::Action))) {
            continue;
        }
        if (!m.header) {
            // check already validated the text as a number from 1 upward, so the dereference
            // holds; position "3" gives field index 2 and the name "column 3".
            out.field[r] = static_cast<int>(*qx::parse_unsigned_decimal(column)) - 1;
            out.name[r] = "column " + column;
        } else {
            const auto it = std::find(header.begin(), header.end(), column);
            if (it == header.end()) {
                // Missing columns are collected rather than returned at once, so one message lists
                // all of them.
                missing +=
                    (missing.empty() ? "" : ", ") + in_quotes(column) + " (" + kColumnKeys[r] + ")";
                ++missing_count;
                continue;
            }
            // A mapped name that appears twice in the header is rejected, since it cannot be known
            // which field holds the value.
            if (std::find(it + 1, header.end(), column) != header.end()) {
                return "the column " + in_quotes(column) + " (" + kColumnKeys[r] +
                       ") appears twice in the header";
            }
            out.field[r] = static_cast<int>(it - header.begin());
            out.name[r] = in_quotes(column);
        }
        // min_fields becomes the highest mapped index plus one, e.g. fields 0, 2 and 5 give 6;
        // parse_row rejects shorter rows.
        out.min_fields = std::max(out.min_fields, static_cast<std::size_t>(out.field[r]) + 1);
    }
    // When there is no header, header_fields stays 0, which tells parse_row to skip its
    // exact-count check.
    out.header_fields = m.header ? header.size() : 0;
    if (!missing.empty()) {
        return std::string("the header lacks the mapped column") +
               (missing_count == 1 ? " " : "s ") + missing;
    }
    return {};
}

}  // namespace replay
