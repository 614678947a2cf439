// A LOBSTER instrument-day - a message file and its order-book file - read as an event stream.
//
// Row k of the order-book file is the book after the event in row k of the message file. Per
// pair of rows, in this order:
//  - an execution (type 4 visible, 5 hidden) is a trade at the message's price and size; the
//    executed order's direction gives the aggressor: a sell limit order (-1) executed is a
//    buy, whose aggressor is Ask; a buy limit order (1) executed is a sell, aggressor Bid;
//  - the book updates are the level changes from the previous order-book row (an empty book
//    before the first): per level, best first, the ask side then the bid side, an Upsert for
//    a level that appeared or changed price or size, a Delete for one that is gone (a level
//    that does not exist reads as price 9999999999 / -9999999999 and size 0).
// Cross trades (type 6) have no aggressor side, so they are left out and counted in a warning;
// new orders, cancellations and deletions (types 1 to 3) give only their book updates, halts
// (type 7) nothing. Events carry sequence 0 (the files have none).
//
// Times are seconds after midnight of the trading day in exchange time: the day comes from the
// file name (TICKER_YYYY-MM-DD_STARTMS_ENDMS_message_LEVELS.csv) or the settings, the UTC
// offset from New York rules (replay/civil_time.h) unless the settings give one. Prices are in
// 1/10000 of the currency, divided by the settings' price unit to give the engine's ticks.
//
// A row of either file that cannot be read, or a message row without its order-book row, is a
// bad row (EventStream::bad_row) and its pair is skipped: the next good pair's book updates
// carry the changes. Order-book rows beyond the message file's end are one bad row.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "replay/event_stream.h"
#include "replay/line_reader.h"

namespace replay {

struct LobsterSettings {
    std::string venue = "XNAS";
    std::string symbol;                      // empty: the ticker of the file name
    std::string date;                        // YYYY-MM-DD; empty: the date of the file name
    std::optional<std::int64_t> utc_offset;  // seconds; none: New York time
    std::int64_t price_unit = 1;             // LOBSTER price units per engine tick
};

// One level of one side: its price and size as the order-book file writes them.
struct LobsterLevel {
    std::int64_t price = 0;
    std::int64_t size = 0;
    bool operator==(const LobsterLevel&) const = default;
};

class LobsterStream final : public EventStream {
  public:
    // The stream of the pair `path` belongs to (its message or its order-book file). Null with
    // the context's error set when a file cannot be opened (ReadFailure::Unreadable) or the
    // name gives no partner, symbol or day the settings do not give (ReadFailure::Mapping).
    static std::unique_ptr<LobsterStream> open(ReadContext& context, const std::string& path,
                                               const LobsterSettings& settings);

    std::uint64_t size_bytes() const override {
        return messages_.size_bytes() + book_.size_bytes();
    }

  protected:
    bool read_event(ReplayEvent& e) override;
    std::string position() const override;

  private:
    LobsterStream(ReadContext& context, const std::string& messages, const FileIdentity& mid,
                  const std::string& book, const FileIdentity& bid, std::uint32_t instrument,
                  std::uint64_t day_start_ns, std::int64_t price_unit);

    // Reads the next pair of rows into pending_; false at the end or when reading stops.
    bool read_pair();
    std::string parse_message(std::string_view line, ReplayEvent& trade, bool& has_trade,
                              int& type);
    std::string parse_book(std::string_view line, std::vector<LobsterLevel>& levels);
    void add_book_updates(const std::vector<LobsterLevel>& next, const ReplayEvent& at);

    LineReader messages_;
    LineReader book_;
    std::uint32_t instrument_;
    std::uint64_t day_start_ns_;  // midnight of the trading day in exchange time, as UTC
    std::int64_t price_unit_;
    std::vector<LobsterLevel> levels_;  // the last good order-book row: ask, bid per level
    std::vector<LobsterLevel> next_levels_;
    std::vector<std::string> fields_;
    std::vector<ReplayEvent> pending_;
    std::size_t handed_ = 0;
    std::uint64_t cross_trades_ = 0;
    bool ended_ = false;
};

}  // namespace replay
