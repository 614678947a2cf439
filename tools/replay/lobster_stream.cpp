/*
 * Reads a LOBSTER message file and its order-book file in lockstep, turning each good pair of rows
 * into at most one trade plus the level changes since the last good book row. open finds the
 * partner file and the trading day from the file name or settings, checks both files and fixes the
 * day's start as UTC. read_event hands out events from pending_, which read_pair refills one pair
 * at a time. parse_message and parse_book share the fields_ buffer, and add_book_updates diffs
 * next_levels_ against levels_.
 */
#include "replay/lobster_stream.h"

#include <filesystem>
#include <limits>
#include <utility>

#include "replay/civil_time.h"
#include "replay/csv_fields.h"
#include "replay/scaled_decimal.h"
#include "support/utf8.h"

namespace replay {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMessageColumns[] = {"Time", "Type",  "Order ID",
                                           "Size", "Price", "Direction"};
constexpr std::uint64_t kNsPerSecond = 1'000'000'000;

// Quotes at most the first 40 characters of a field, so a 50-character field shows its first 40
// followed by ...".
std::string shown(std::string_view text) {
    return "\"" + std::string(text.substr(0, 40)) + (text.size() > 40 ? "...\"" : "\"");
}

// The message and order-book files of the pair `path` is one of, and the ticker and day its
// name gives (empty when the name does not give them).
struct PairNames {
    std::string messages;
    std::string book;
    std::string ticker;
    std::string date;
};

// Trace: X_YYYY-MM-DD_S_E_message_L.csv gives the partner X_YYYY-MM-DD_S_E_orderbook_L.csv in the
// same directory and the prefix X_YYYY-MM-DD_S_E; dropping _E and _S leaves X_YYYY-MM-DD, which
// splits at its last underscore into ticker X and the date.
std::optional<PairNames> pair_names(const std::string& path) {
    const fs::path p(path);
    const std::string name = p.filename().string();
    static constexpr std::string_view kMessage = "_message_";
    static constexpr std::string_view kBook = "_orderbook_";
    PairNames out;
    // rfind takes the last token, and everything after it (levels and extension) is carried
    // unchanged into the partner's name.
    std::size_t at = name.rfind(kMessage);
    std::size_t token = kMessage.size();
    std::string partner;
    if (at != std::string::npos) {
        partner = name.substr(0, at) + std::string(kBook) + name.substr(at + token);
        out.messages = path;
        out.book = (p.parent_path() / partner).string();
    } else if ((at = name.rfind(kBook)) != std::string::npos) {
        token = kBook.size();
        partner = name.substr(0, at) + std::string(kMessage) + name.substr(at + token);
        out.book = path;
        out.messages = (p.parent_path() / partner).string();
    } else {
        return std::nullopt;
    }
    // TICKER_YYYY-MM-DD_STARTMS_ENDMS: from the right, as a ticker may hold an underscore.
    std::string prefix = name.substr(0, at);
    // With fewer than two underscores left, the pair is still returned, but with an empty ticker
    // and date, so open needs them from the settings.
    for (int part = 0; part < 2; ++part) {
        const std::size_t cut = prefix.rfind('_');
        if (cut == std::string::npos) {
            return out;
        }
        prefix.resize(cut);
    }
    const std::size_t cut = prefix.rfind('_');
    // A cut at 0 would give an empty ticker. A last part that is not a date also leaves both
    // fields empty rather than failing.
    if (cut == std::string::npos || cut == 0 || !parse_date_ns(prefix.substr(cut + 1))) {
        return out;
    }
    out.date = prefix.substr(cut + 1);
    out.ticker = prefix.substr(0, cut);
    return out;
}

// A whole number between min and max, or why not.
std::string integer(const std::string& text, const std::string& column, std::int64_t min,
                    std::int64_t max, std::int64_t& out) {
    const std::optional<Decimal> d = parse_decimal(text);
    qx::Int128 v = 0;
    if (!d) {
        return "\"" + column + "\" is not a number: " + shown(text);
    }
    // Scaling by Decimal{1, 0, false} checks wholeness and range in one call; each of the three
    // outcomes maps to its own message below.
    switch (scale_decimal(*d, Decimal{1, 0, false}, min, max, v)) {
        case ScaleOutcome::Ok:
            out = static_cast<std::int64_t>(v);
            return {};
        case ScaleOutcome::NotWhole:
            return "\"" + column + "\" " + shown(text) + " is not a whole number";
        case ScaleOutcome::OutOfRange:
            break;
    }
    return "\"" + column + "\" " + shown(text) + " is out of range (" + std::to_string(min) +
           " to " + std::to_string(max) + ")";
}

}  // namespace

std::unique_ptr<LobsterStream> LobsterStream::open(ReadContext& context, const std::string& path,
                                                   const LobsterSettings& settings) {
    // Without _message_ or _orderbook_ in the name the partner file cannot be named, which is a
    // Mapping failure rather than Unreadable.
    const std::optional<PairNames> names = pair_names(path);
    if (!names) {
        context.error = ReadError{
            ReadFailure::Mapping,
            path +
                ": not a LOBSTER file name (TICKER_YYYY-MM-DD_STARTMS_ENDMS_message_LEVELS.csv "
                "or ..._orderbook_LEVELS.csv), so its pair cannot be found"};
        return nullptr;
    }
    // Settings win over the name; whichever source is used, both values must end up non-empty.
    const std::string symbol = settings.symbol.empty() ? names->ticker : settings.symbol;
    const std::string date = settings.date.empty() ? names->date : settings.date;
    if (symbol.empty() || date.empty()) {
        context.error =
            ReadError{ReadFailure::Mapping,
                      path +
                          ": the file name gives no ticker and trading day "
                          "(TICKER_YYYY-MM-DD_...): give --lobster-symbol and --lobster-date"};
        return nullptr;
    }
    if (!qx::is_valid_utf8(symbol)) {
        context.error = ReadError{ReadFailure::Mapping, path + ": the ticker is not UTF-8 text"};
        return nullptr;
    }
    const std::optional<std::uint64_t> midnight = parse_date_ns(date);
    if (!midnight) {
        context.error = ReadError{ReadFailure::Mapping,
                                  path + ": the trading day " + date + " is not a YYYY-MM-DD date"};
        return nullptr;
    }
    // The offset is in seconds; without a configured one it comes from New York rules for that
    // day's midnight.
    const std::int64_t offset =
        settings.utc_offset ? *settings.utc_offset : new_york_offset(*midnight);
    // Both files are checked before the stream exists; either failing is Unreadable with the
    // check's own message.
    qx::fs::Result<FileIdentity> mid = check_input_file(names->messages);
    if (!mid) {
        context.error = ReadError{ReadFailure::Unreadable, mid.error()};
        return nullptr;
    }
    qx::fs::Result<FileIdentity> bid = check_input_file(names->book);
    if (!bid) {
        context.error = ReadError{ReadFailure::Unreadable, bid.error()};
        return nullptr;
    }
    // Local midnight as UTC: local time is UTC plus the offset. Dates from 1970 on and
    // offsets within a day keep it at or after 1969-12-31 10:00 UTC; clamp the far edge to 0.
    const std::int64_t start =
        static_cast<std::int64_t>(*midnight) - offset * static_cast<std::int64_t>(kNsPerSecond);
    // Looked up once, so every event of this pair carries the same index.
    const std::uint32_t instrument = context.input.instrument(settings.venue, symbol);
    // A negative start clamps to 0: with a midnight of 1000 s and an offset of +3600 s, start is
    // -2600 s and becomes 0.
    return std::unique_ptr<LobsterStream>(
        new LobsterStream(context, names->messages, *mid, names->book, *bid, instrument,
                          start < 0 ? 0 : static_cast<std::uint64_t>(start), settings.price_unit));
}

LobsterStream::LobsterStream(ReadContext& context, const std::string& messages,
                             const FileIdentity& mid, const std::string& book,
                             const FileIdentity& bid, std::uint32_t instrument,
                             std::uint64_t day_start_ns, std::int64_t price_unit)
    : EventStream(context),
      messages_(context, messages, mid),
      book_(context, book, bid),
      instrument_(instrument),
      day_start_ns_(day_start_ns),
      price_unit_(price_unit) {}

// Always the message file and its last line, even when the bad row was in the order-book file.
std::string LobsterStream::position() const {
    return messages_.path() + ":" + std::to_string(messages_.line_number());
}

// Parses one message row into `trade`. It sets `type` and `has_trade` for every type, because the
// book updates copy their instrument and times from `trade`.
std::string LobsterStream::parse_message(std::string_view line, ReplayEvent& trade, bool& has_trade,
                                         int& type) {
    if (std::string why = split_csv_line(line, ',', fields_); !why.empty()) {
        return why;
    }
    if (fields_.size() != 6) {
        return std::to_string(fields_.size()) + " fields, a message row has 6";
    }
    const std::optional<Decimal> seconds = parse_decimal(fields_[0]);
    qx::Int128 ns = 0;
    if (!seconds) {
        return "\"Time\" is not a number: " + shown(fields_[0]);
    }
    // Capping at the uint64 maximum minus day_start_ns_ means the addition at the timestamp below
    // can never wrap.
    const qx::Int128 max_ns =
        static_cast<qx::Int128>(std::numeric_limits<std::uint64_t>::max() - day_start_ns_);
    // Multiplies seconds by 10^9: "34200.5" gives 34200500000000 ns, while more than nine decimals
    // come back NotWhole.
    switch (scale_decimal(*seconds, Decimal{kNsPerSecond, 0, false}, 0, max_ns, ns)) {
        case ScaleOutcome::Ok:
            break;
        case ScaleOutcome::NotWhole:
            return "\"Time\" " + shown(fields_[0]) + " is finer than a nanosecond";
        case ScaleOutcome::OutOfRange:
            return "\"Time\" " + shown(fields_[0]) + " is out of range";
    }
    std::int64_t values[6] = {};
    // Column 0 is parsed above, so its 0..0 bounds are never used. Type runs 1 to 7, order ID and
    // size are non-negative, price is any int64, and direction is -1 to 1, with 0 refused just
    // after.
    const std::int64_t lows[6] = {0, 1, 0, 0, std::numeric_limits<std::int64_t>::min(), -1};
    const std::int64_t highs[6] = {0,
                                   7,
                                   std::numeric_limits<std::int64_t>::max(),
                                   std::numeric_limits<std::int64_t>::max(),
                                   std::numeric_limits<std::int64_t>::max(),
                                   1};
    for (std::size_t i = 1; i < 6; ++i) {
        if (std::string why = integer(fields_[i], kMessageColumns[i], lows[i], highs[i], values[i]);
            !why.empty()) {
            // Only an out-of-range Type is reworded as unknown; a non-number or fractional Type
            // keeps the integer() message.
            return i == 1 && why.find("out of range") != std::string::npos
                       ? "unknown \"Type\" " + shown(fields_[1]) + " (1 to 7)"
                       : why;
        }
    }
    if (values[5] == 0) {
        return "unknown \"Direction\" \"0\" (-1 or 1)";
    }
    type = static_cast<int>(values[1]);
    trade = ReplayEvent{};
    trade.instrument = instrument_;
    trade.ts_exchange_ns = day_start_ns_ + static_cast<std::uint64_t>(ns);
    trade.ts_recv_ns = trade.ts_exchange_ns;
    // Only types 4 and 5 produce a trade event; every other type yields only the book diff its
    // order-book row brings.
    has_trade = type == 4 || type == 5;
    if (has_trade) {
        // With price_unit_ 100, a price of 1234500 becomes 12345 ticks, while 1234550 is a bad
        // row.
        if (values[4] % price_unit_ != 0) {
            return "\"Price\" " + shown(fields_[4]) + " is not a multiple of the price unit " +
                   std::to_string(price_unit_);
        }
        trade.is_trade = true;
        trade.price = values[4] / price_unit_;
        trade.size = values[3];
        // The executed order rested on the book: a sell order (-1) met a buyer, whose side is
        // the aggressor; the engine calls a buy's aggressor Ask.
        trade.side = values[5] == -1 ? 1 : 0;
    }
    return {};
}

// Fills `levels` with ask, bid pairs per level from one order-book row.
std::string LobsterStream::parse_book(std::string_view line, std::vector<LobsterLevel>& levels) {
    if (std::string why = split_csv_line(line, ',', fields_); !why.empty()) {
        return why;
    }
    // Until a good pair has been stored, the row sets its own width, which must be a non-zero
    // multiple of 4. Later rows must match it: 10 levels means 40 fields and 20 LobsterLevels.
    const std::size_t expected = levels_.empty() ? fields_.size() : 2 * levels_.size();
    if (fields_.size() != expected || expected % 4 != 0 || expected == 0) {
        return std::to_string(fields_.size()) + " fields, an order-book row has " +
               (levels_.empty() ? "4 per level" : std::to_string(expected));
    }
    levels.assign(expected / 2, LobsterLevel{});
    static constexpr const char* kNames[] = {"Ask Price ", "Ask Size ", "Bid Price ", "Bid Size "};
    // Field i: i % 4 picks the column name, i / 4 + 1 the level, i / 2 the LobsterLevel, and even
    // i the price. Prices may be negative, because the empty-bid placeholder is negative; sizes
    // may not.
    for (std::size_t i = 0; i < expected; ++i) {
        const std::string column = kNames[i % 4] + std::to_string(i / 4 + 1);
        LobsterLevel& level = levels[i / 2];
        std::int64_t v = 0;
        if (std::string why = integer(fields_[i], column, i % 2 == 0 ? INT64_MIN : 0, INT64_MAX, v);
            !why.empty()) {
            return why;
        }
        (i % 2 == 0 ? level.price : level.size) = v;
    }
    // Only levels with a size are checked against the price unit, so the placeholder prices of
    // empty levels never fail. Here i % 2 picks Ask or Bid and i / 2 + 1 gives the level.
    for (std::size_t i = 0; i < levels.size(); ++i) {
        if (levels[i].size != 0 && levels[i].price % price_unit_ != 0) {
            return "\"" + std::string(kNames[(i % 2) * 2]) + std::to_string(i / 2 + 1) + "\" " +
                   std::to_string(levels[i].price) + " is not a multiple of the price unit " +
                   std::to_string(price_unit_);
        }
    }
    return {};
}

// A change of width, including the first row, resets the baseline to an empty book, so every
// non-empty level becomes an Upsert. Example: ask level 1 going from price 1000000 to 1000100 at
// size 100 gives one Upsert with side 1, level 0 and price 1000100 / price_unit_.
void LobsterStream::add_book_updates(const std::vector<LobsterLevel>& next, const ReplayEvent& at) {
    if (levels_.size() != next.size()) {
        levels_.assign(next.size(), LobsterLevel{});  // the first row: from an empty book
    }
    for (std::size_t i = 0; i < next.size(); ++i) {
        const LobsterLevel& before = levels_[i];
        const LobsterLevel& after = next[i];
        const bool was = before.size != 0;
        const bool is = after.size != 0;
        if (!is && !was) {
            continue;
        }
        if (is && was && before == after) {
            continue;
        }
        ReplayEvent u = at;
        u.is_trade = false;
        u.side = i % 2 == 0 ? 1 : 0;  // ask, then bid, per level
        u.level = static_cast<std::uint16_t>(i / 2);
        // Action 0 is an Upsert with the new price and size; action 1 is a Delete that keeps the
        // old price with size 0.
        u.action = is ? 0 : 1;
        u.price = (is ? after.price : before.price) / price_unit_;
        u.size = is ? after.size : 0;
        pending_.push_back(u);
    }
    // levels_ moves only after a fully parsed pair, so a skipped pair's changes show up in the
    // next good pair's diff.
    levels_ = next;
}

// Loops until a pair yields at least one event. A good pair that changes nothing and has no trade
// leaves pending_ empty and the loop reads on.
bool LobsterStream::read_pair() {
    pending_.clear();
    handed_ = 0;
    while (!ended_) {
        Line message;
        if (!messages_.next(message)) {
            // ended_ keeps later calls from reading either file again once the message file is
            // done.
            ended_ = true;
            if (context_.error) {
                return false;
            }
            Line extra;
            // Only the first surplus order-book row is read and reported, so any number of extra
            // rows is one bad row.
            if (book_.next(extra) &&
                !bad_row(book_.path(), extra.number,
                         "more rows than the message file, which ends at line " +
                             std::to_string(messages_.line_number()),
                         extra.unterminated)) {
                return false;
            }
            if (context_.error) {
                return false;
            }
            break;
        }
        Line book;
        const bool paired = book_.next(book);
        // No book row without an error means the order-book file ended early; below, that becomes
        // a bad row of the message file.
        if (!paired && context_.error) {
            return false;
        }
        // The fault, if any, and the file and line it is in.
        ReplayEvent trade;
        bool has_trade = false;
        int type = 0;
        const LineReader* file = &messages_;
        const Line* at = &message;
        std::string why = message.oversized ? oversized_reason()
                                            : parse_message(message.text, trade, has_trade, type);
        // The fault is placed in the message file unless the message parsed, and only then is the
        // book row parsed.
        if (why.empty() && !paired) {
            why = "no order-book row: " + book_.path() + " ends at line " +
                  std::to_string(book_.line_number());
        } else if (why.empty()) {
            file = &book_;
            at = &book;
            why = book.oversized ? oversized_reason() : parse_book(book.text, next_levels_);
        }
        if (!why.empty()) {
            if (!bad_row(file->path(), at->number, std::move(why), at->unterminated)) {
                return false;
            }
            continue;
        }
        if (has_trade) {
            pending_.push_back(trade);
        } else if (type == 6) {
            // Cross trades still have their book row diffed below; they are only counted here for
            // the warning.
            ++cross_trades_;
        }
        add_book_updates(next_levels_, trade);
        if (!pending_.empty()) {
            return true;
        }
    }
    // Reached only at the end of the message file. The counter is reset so that a further call
    // cannot repeat the warning.
    if (cross_trades_ > 0) {
        context_.input.warn(messages_.path() + ": " + std::to_string(cross_trades_) +
                            " cross trades (type 6) left out: they have no aggressor side");
        cross_trades_ = 0;
    }
    return false;
}

bool LobsterStream::read_event(ReplayEvent& e) {
    // handed_ indexes pending_, and a new pair is read only once all of its events have been
    // handed out.
    if (handed_ == pending_.size() && !read_pair()) {
        return false;
    }
    e = pending_[handed_++];
    Instrument& inst = context_.input.instruments[e.instrument];
    ++(e.is_trade ? inst.trades : inst.book_updates);
    return true;
}

}  // namespace replay
