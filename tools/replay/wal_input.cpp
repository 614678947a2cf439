#include "replay/wal_input.h"

#include <filesystem>

#include "persist/market_data_segmented/segment_metadata.h"
#include "persist/market_data_segmented/segment_root.h"
#include "persist/market_data_wal_damage.h"
#include "persist/market_data_wal_reader.h"

namespace replay {
namespace {

namespace persist = qx::persist;

ReplayEvent to_event(Input& input, persist::NormalizedMarketDataRecord&& record) {
    ReplayEvent e;
    if (record.kind == persist::NormalizedMarketDataKind::Trade) {
        const qx::TradePrint t = record.to_trade_print();
        e.instrument = input.instrument(t.symbol.venue, t.symbol.symbol);
        e.is_trade = true;
        e.price = t.price;
        e.size = t.size;
        e.side = t.aggressor == qx::Side::Ask ? 1 : 0;
        e.sequence = t.sequence;
        e.ts_exchange_ns = t.ts_exchange_ns;
        e.ts_recv_ns = t.ts_recv_ns;
        ++input.instruments[e.instrument].trades;
    } else {
        const qx::BookUpdate u = record.to_book_update();
        e.instrument = input.instrument(u.symbol.venue, u.symbol.symbol);
        e.price = u.price;
        e.size = u.size;
        e.side = u.side == qx::Side::Ask ? 1 : 0;
        e.level = u.level;
        e.action = u.action == qx::BookAction::Delete ? 1 : 0;
        e.sequence = u.sequence;
        e.ts_exchange_ns = u.ts_exchange_ns;
        e.ts_recv_ns = u.ts_recv_ns;
        ++input.instruments[e.instrument].book_updates;
    }
    return e;
}

}  // namespace

bool is_wal_root(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_directory(path, ec)) {
        return false;
    }
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name == persist::kManifestFileName || persist::looks_like_segment_file_name(name)) {
            return true;
        }
    }
    return false;
}

bool read_wal_input(const std::string& root, const ReadRules& rules, Input& input,
                    ReadError& error) {
    auto report = persist::inspect_segment_root(root);
    if (!report) {
        error = {ReadFailure::Unreadable,
                 "cannot read the write-ahead log " + root + ": " + report.error().message};
        return false;
    }
    std::string damage;
    if (report->first_damage) {
        damage = persist::describe_damage(*report->first_damage);
        if (!rules.allow_damaged) {
            error = {ReadFailure::DamagedLog,
                     "the write-ahead log " + root + " is damaged: " + damage +
                         "; nothing was replayed (--allow-damaged replays the frames before "
                         "the damage)"};
            return false;
        }
    }
    auto read = persist::read_inspected_market_data_wal(
        std::move(*report),
        [&](std::uint64_t, persist::NormalizedMarketDataRecord&& record) {
            input.events.push_back(to_event(input, std::move(record)));
        },
        persist::MarketDataWalReadScope::CleanPrefix);
    if (!read) {
        error = {ReadFailure::Unreadable,
                 "cannot read the write-ahead log " + root + ": " + read.error().message};
        return false;
    }
    if (read->undecodable > 0) {
        const std::string why = std::to_string(read->undecodable) +
                                " frames of the log do not decode as market records";
        if (rules.strict) {
            error = {ReadFailure::StrictRow, root + ": " + why};
            return false;
        }
        input.skipped_rows += read->undecodable;
        input.note_bad_row({root, 0, why});
    }
    if (!damage.empty()) {
        input.damaged_logs.push_back({root, damage, read->records, read->skipped_frames});
        input.warn("the write-ahead log " + root + " is damaged: " + damage + "; replayed the " +
                   std::to_string(read->records) + " records before it, skipped " +
                   std::to_string(read->skipped_frames) + " complete frames from there on");
    }
    return true;
}

}  // namespace replay
