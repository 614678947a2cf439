/*
 * Reads one CSV file of trades or book updates as a stream of replay events. open checks the file,
 * builds the stream and reads the header line, resolving the mapped columns into field indexes.
 * Each read_event call then takes lines until one parses: blank lines are skipped, and the rest
 * are split into the reused fields_ vector and converted by parse_row. A line that is too long,
 * cannot be split or holds a bad value goes to bad_row, which decides whether reading goes on.
 * Each accepted event is counted on its instrument in the shared ReadContext.
 */
#include "replay/csv_stream.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "replay/civil_time.h"
#include "replay/csv_fields.h"
#include "support/utf8.h"

namespace replay {
namespace {

// A field as it appears in a message: quoted, cut after 40 bytes.
std::string shown(const std::string& text) {
    if (text.size() <= 40) {
        return "\"" + text + "\"";
    }
    std::size_t cut = 40;
    // Byte 40 is the first byte left out; while it is a UTF-8 continuation byte, the cut moves
    // back so that a multi-byte character is not split.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) {
        --cut;  // not inside a UTF-8 sequence
    }
    return "\"" + text.substr(0, cut) + "...\"";
}

// The spelling's index in `first` (0) or `second` (1), or -1.
int spelled(const std::string& text, const std::vector<std::string>& first,
            const std::vector<std::string>& second) {
    // The first list wins, so the order of the lists sets the result: 0 is Bid or Upsert, 1 is Ask
    // or Delete.
    if (std::find(first.begin(), first.end(), text) != first.end()) {
        return 0;
    }
    return std::find(second.begin(), second.end(), text) != second.end() ? 1 : -1;
}

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const std::string& t : texts) {
        out += (out.empty() ? "" : ", ") + t;
    }
    return out;
}

// The number of nanoseconds in one unit of the time columns. ISO times are parsed separately, so
// for them, as for ns, the factor is 1.
std::int64_t unit_ns(TimeUnit unit) {
    switch (unit) {
        case TimeUnit::S:
            return 1'000'000'000;
        case TimeUnit::Ms:
            return 1'000'000;
        case TimeUnit::Us:
            return 1'000;
        case TimeUnit::Ns:
        case TimeUnit::Iso:
            break;
    }
    return 1;
}

}  // namespace

std::unique_ptr<CsvStream> CsvStream::open(ReadContext& context, const std::string& path,
                                           CsvKind kind, const CsvMapping& mapping) {
    qx::fs::Result<FileIdentity> identity = check_input_file(path);
    if (!identity) {
        context.error = ReadError{ReadFailure::Unreadable, identity.error()};
        return nullptr;
    }
    std::unique_ptr<CsvStream> stream(new CsvStream(context, path, kind, mapping, *identity));
    // On a failed header, read_header has already set context.error, and the stream is dropped.
    if (!stream->read_header()) {
        return nullptr;
    }
    return stream;
}

CsvStream::CsvStream(ReadContext& context, const std::string& path, CsvKind kind,
                     const CsvMapping& mapping, const FileIdentity& identity)
    : EventStream(context),
      kind_(kind),
      mapping_(mapping),
      lines_(context, path, identity),
      time_scale_(unit_ns(mapping.time_unit)) {}

std::string CsvStream::position() const {
    return lines_.path() + ":" + std::to_string(lines_.line_number());
}

bool CsvStream::read_header() {
    std::vector<std::string> header;
    if (mapping_.header) {
        Line line;
        if (!lines_.next(line)) {
            // An empty file returns here before any columns are resolved; that is not an error
            // unless the line reader set one.
            return !context_.error;  // an empty file: no rows
        }
        std::string_view text = line.text;
        if (text.starts_with("\xEF\xBB\xBF")) {
            text.remove_prefix(3);  // a byte-order mark some spreadsheet programs write
        }
        const std::string why =
            line.oversized ? oversized_reason() : split_csv_line(text, mapping_.delimiter, header);
        if (!why.empty()) {
            context_.error =
                ReadError{ReadFailure::Mapping, lines_.path() + ":1: the header line: " + why};
            return false;
        }
    }
    if (std::string why = resolve_csv_columns(mapping_, kind_, header, columns_); !why.empty()) {
        context_.error = ReadError{ReadFailure::Mapping, lines_.path() + ": " + why};
        return false;
    }
    return true;
}

std::string CsvStream::parse_row(ReplayEvent& e) {
    // With a header, every row must have exactly as many fields as the header; without one, only
    // min_fields is checked below.
    if (columns_.header_fields != 0 && fields_.size() != columns_.header_fields) {
        return std::to_string(fields_.size()) + " fields, the header has " +
               std::to_string(columns_.header_fields);
    }
    if (fields_.size() < columns_.min_fields) {
        return std::to_string(fields_.size()) + " fields, the mapping needs " +
               std::to_string(columns_.min_fields);
    }
    // Used only on roles whose column index is nonnegative: the size checks above guarantee the
    // index is in range.
    const auto field = [&](CsvRole role) -> const std::string& {
        return fields_[static_cast<std::size_t>(columns_.at(role))];
    };
    const auto name = [&](CsvRole role) {
        return columns_.name[static_cast<std::size_t>(role)] + " (" + csv_column_key(role) + ")";
    };
    // A decimal of `role` times `scale`, whole and between min and max.
    const auto scaled = [&](CsvRole role, const Decimal& scale, qx::Int128 min, qx::Int128 max,
                            qx::Int128& out) -> std::string {
        // e.g. price "101.25" with price_scale 100 scales to 10125 ticks; "101.255" gives
        // NotWhole.
        const std::string& text = field(role);
        const std::optional<Decimal> d = parse_decimal(text);
        if (!d) {
            return name(role) + " is not a number: " + shown(text);
        }
        // The scale is shown only when it is not 1, which is the decimal with digits 1 and
        // exponent 0.
        const std::string value =
            name(role) + " " + shown(text) +
            (scale.digits == 1 && scale.exponent == 0 ? "" : " times " + decimal_text(scale));
        switch (scale_decimal(*d, scale, min, max, out)) {
            case ScaleOutcome::Ok:
                return {};
            case ScaleOutcome::NotWhole:
                return value + " is not a whole number";
            case ScaleOutcome::OutOfRange:
                break;
        }
        return value + " is out of range (" + std::to_string(static_cast<std::int64_t>(min)) +
               " to " + std::to_string(static_cast<std::uint64_t>(max)) + ")";
    };
    const auto time = [&](CsvRole role, std::uint64_t& out) -> std::string {
        // ISO times carry their own zone; the other units are decimals scaled to nanoseconds, e.g.
        // "1.5" in s gives 1500000000, and "1.0000000005" is not whole.
        if (mapping_.time_unit == TimeUnit::Iso) {
            const std::optional<std::uint64_t> ns = parse_iso_time_ns(field(role));
            if (!ns) {
                return name(role) + " is not an ISO 8601 time from 1970 on: " + shown(field(role));
            }
            out = *ns;
            return {};
        }
        qx::Int128 v = 0;
        std::string why = scaled(role, Decimal{static_cast<std::uint64_t>(time_scale_), 0, false},
                                 0, std::numeric_limits<std::uint64_t>::max(), v);
        out = static_cast<std::uint64_t>(v);
        return why;
    };
    const auto integer = [&](CsvRole role, qx::Int128 max, qx::Int128& out) {
        return scaled(role, Decimal{1, 0, false}, 0, max, out);
    };

    // The event is reset first, so a field this row does not set, such as the sequence without a
    // seq column, is 0.
    e = ReplayEvent{};
    e.is_trade = kind_ == CsvKind::Trades;
    constexpr qx::Int128 kMin = std::numeric_limits<std::int64_t>::min();
    constexpr qx::Int128 kMax = std::numeric_limits<std::int64_t>::max();
    qx::Int128 v = 0;
    std::string why;
    if (!(why = time(CsvRole::Time, e.ts_exchange_ns)).empty()) {
        return why;
    }
    // The receive time defaults to the exchange time and is overwritten only when a separate
    // receive column is mapped.
    e.ts_recv_ns = e.ts_exchange_ns;
    if (columns_.at(CsvRole::RecvTime) >= 0 &&
        !(why = time(CsvRole::RecvTime, e.ts_recv_ns)).empty()) {
        return why;
    }
    if (!(why = scaled(CsvRole::Price, mapping_.price_scale, kMin, kMax, v)).empty()) {
        return why;
    }
    e.price = static_cast<std::int64_t>(v);
    if (!(why = scaled(CsvRole::Size, mapping_.size_scale, kMin, kMax, v)).empty()) {
        return why;
    }
    e.size = static_cast<std::int64_t>(v);
    const int side = spelled(field(CsvRole::Side), mapping_.bid, mapping_.ask);
    if (side < 0) {
        return "unknown " + name(CsvRole::Side) + " " + shown(field(CsvRole::Side)) + " (" +
               joined(mapping_.bid) + " for Bid; " + joined(mapping_.ask) + " for Ask)";
    }
    // 0 is Bid and 1 is Ask, taken from the index spelled returns.
    e.side = static_cast<std::uint32_t>(side);
    if (!e.is_trade) {
        if (!(why = integer(CsvRole::Level, std::numeric_limits<std::uint16_t>::max(), v))
                 .empty()) {
            return why;
        }
        e.level = static_cast<std::uint16_t>(v);
        if (columns_.at(CsvRole::Action) >= 0) {
            const int action = spelled(field(CsvRole::Action), mapping_.upsert, mapping_.del);
            if (action < 0) {
                return "unknown " + name(CsvRole::Action) + " " + shown(field(CsvRole::Action)) +
                       " (" + joined(mapping_.upsert) + " for Upsert; " + joined(mapping_.del) +
                       " for Delete)";
            }
            e.action = static_cast<std::uint32_t>(action);
        } else {
            // e.g. a row with size 0 and no action column becomes action 1, a Delete; any other
            // size is an Upsert.
            e.action = e.size == 0 ? 1 : 0;  // no action column: a size of 0 removes the level
        }
    }
    if (columns_.at(CsvRole::Seq) >= 0) {
        if (!(why = integer(CsvRole::Seq, std::numeric_limits<std::uint64_t>::max(), v)).empty()) {
            return why;
        }
        e.sequence = static_cast<std::uint64_t>(v);
    }
    // The fixed venue and symbol are the defaults; a mapped column replaces each, row by row.
    // check guarantees exactly one source for each.
    const std::string* names[2] = {&mapping_.venue, &mapping_.symbol};
    const CsvRole roles[2] = {CsvRole::Venue, CsvRole::Symbol};
    for (int i = 0; i < 2; ++i) {
        if (columns_.at(roles[i]) < 0) {
            continue;
        }
        const std::string& text = field(roles[i]);
        if (text.empty()) {
            return name(roles[i]) + " is empty";
        }
        if (!qx::is_valid_utf8(text)) {
            return name(roles[i]) + " is not UTF-8 text";
        }
        names[i] = &text;
    }
    Input& input = context_.input;
    // The pointers refer to the mapping or to fields_, both still alive while the instrument is
    // looked up.
    e.instrument = input.instrument(*names[0], *names[1]);
    return {};
}

bool CsvStream::read_event(ReplayEvent& e) {
    Line line;
    while (lines_.next(line)) {
        std::string why;
        if (line.oversized) {
            why = oversized_reason();
        } else if (line.text.empty() || line.text == "\r") {
            continue;
        } else if ((why = split_csv_line(line.text, mapping_.delimiter, fields_)).empty()) {
            why = parse_row(e);
        }
        if (!why.empty()) {
            // A false return from bad_row ends the stream; otherwise the bad line is skipped and
            // reading goes on.
            if (!bad_row(lines_.path(), line.number, std::move(why), line.unterminated)) {
                return false;
            }
            continue;
        }
        // The event is counted only after it has fully parsed, as a trade or as a book update of
        // its instrument.
        Instrument& inst = context_.input.instruments[e.instrument];
        ++(e.is_trade ? inst.trades : inst.book_updates);
        return true;
    }
    return false;
}

}  // namespace replay
