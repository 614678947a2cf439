/*
 * Turns a verified market-data write-ahead-log root into one replay event stream. open_wal_input
 * inspects the root, refuses it when damaged unless the rules allow replaying its clean prefix,
 * and appends a WalStream that owns the inspection report through its cursor. Each read_event call
 * brackets one cursor read with the file pool's before_read and after_read, adds the newly read
 * bytes to the context, and converts the record into a ReplayEvent while counting it against its
 * instrument. When the cursor is exhausted, finish reports undecodable frames and any damage once,
 * and the pool can close the open segment file through release.
 */
#include "replay/wal_input.h"

#include <filesystem>
#include <utility>

#include "persist/market_data_segmented/segment_metadata.h"
#include "persist/market_data_segmented/segment_root.h"
#include "persist/wal_cursor.h"
#include "persist/wal_damage.h"

namespace replay {
namespace {

namespace persist = qx::persist;

// The records of one verified root, as events.
// Its open segment file is one descriptor of the context's file pool.
class WalStream final : public EventStream, private PoolMember {
  public:
    // Members initialise in declaration order, so size_ sums the report before cursor_ takes it by
    // move; declaring cursor_ above size_ would make total_bytes read a moved-from report.
    WalStream(ReadContext& context, std::string root, persist::wal::MarketDataWalRootReport report,
              std::string damage)
        : EventStream(context),
          PoolMember(context.files),
          root_(std::move(root)),
          damage_(std::move(damage)),
          size_(total_bytes(report)),
          cursor_(std::move(report), persist::wal::ReadScope::CleanPrefix) {}

    // Counts every segment in the report, not only the clean prefix; segments of 4096 and 1000
    // bytes give 5096.
    std::uint64_t size_bytes() const override { return size_; }

  protected:
    bool read_event(ReplayEvent& e) override;
    std::string position() const override {
        return root_ + ": record " + std::to_string(sequence_);
    }

  private:
    // The pool calls this to reclaim the descriptor by closing the cursor's open segment file.
    void release() noexcept override { cursor_.close_file(); }
    static std::uint64_t total_bytes(const persist::wal::MarketDataWalRootReport& report) {
        std::uint64_t bytes = 0;
        for (const auto& segment : report.segments) {
            bytes += segment.bytes;
        }
        return bytes;
    }
    bool finish();
    void to_event(ReplayEvent& e);

    std::string root_;
    std::string damage_;  // the first damage, when the clean prefix is replayed
    std::uint64_t size_;
    persist::wal::Cursor cursor_;
    persist::NormalizedMarketDataRecord record_;
    std::uint64_t sequence_ = 0;
    // The cursor's running byte total already added to context_.bytes_read.
    std::uint64_t counted_bytes_ = 0;
    // Keeps finish's reports to one pass when read_event is called again after the end.
    bool finished_ = false;
};

void WalStream::to_event(ReplayEvent& e) {
    Input& input = context_.input;
    // Resets the event so fields the other kind sets stay at their defaults, such as level and
    // action for trades.
    e = ReplayEvent{};
    if (record_.kind == persist::NormalizedMarketDataKind::Trade) {
        const qx::TradePrint t = record_.to_trade_print();
        e.instrument = input.instrument(t.symbol.venue, t.symbol.symbol);
        e.is_trade = true;
        e.price = t.price;
        e.size = t.size;
        // Ask becomes 1 and any other side becomes 0.
        e.side = t.aggressor == qx::Side::Ask ? 1 : 0;
        e.sequence = t.sequence;
        e.ts_exchange_ns = t.ts_exchange_ns;
        e.ts_recv_ns = t.ts_recv_ns;
        ++input.instruments[e.instrument].trades;
    } else {
        const qx::BookUpdate u = record_.to_book_update();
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
}

bool WalStream::read_event(ReplayEvent& e) {
    // The cursor read sits between these calls, and after_read learns whether a segment file is
    // still open.
    before_read();
    persist::wal::Result<bool> got = cursor_.next(sequence_, record_);
    after_read(cursor_.has_open_file());
    // Adds only the new bytes: a cursor total of 8192 with 4096 already counted adds 4096.
    context_.bytes_read += cursor_.bytes_read() - counted_bytes_;
    counted_bytes_ = cursor_.bytes_read();
    // A failed read ends the stream with an Unreadable error.
    if (!got) {
        context_.error = ReadError{ReadFailure::Unreadable, "cannot read the write-ahead log " +
                                                                root_ + ": " + got.error().message};
        return false;
    }
    // A false value means the clean prefix has no more records.
    if (!*got) {
        return finish();
    }
    to_event(e);
    return true;
}

// At the end of the log: what could not be decoded and what was left out.
bool WalStream::finish() {
    // A repeated end of stream returns false without reporting again.
    if (finished_) {
        return false;
    }
    finished_ = true;
    Input& input = context_.input;
    const persist::wal::ReadSummary& read = cursor_.summary();
    if (read.undecodable > 0) {
        const std::string why =
            std::to_string(read.undecodable) + " frames of the log do not decode as market records";
        // In strict mode, undecodable frames fail the read. Otherwise they count as skipped rows,
        // with one note at row 0.
        if (context_.rules.strict) {
            context_.error = ReadError{ReadFailure::StrictRow, root_ + ": " + why};
            return false;
        }
        input.skipped_rows += read.undecodable;
        input.note_bad_row({root_, 0, why});
    }
    // damage_ is non-empty only when allow_damaged let a damaged root through.
    if (!damage_.empty()) {
        input.damaged_logs.push_back({root_, damage_, read.records, read.skipped_frames});
        input.warn("the write-ahead log " + root_ + " is damaged: " + damage_ + "; replayed the " +
                   std::to_string(read.records) + " records before it, skipped " +
                   std::to_string(read.skipped_frames) + " complete frames from there on");
    }
    // End of stream either way. The context error is set only on the strict path.
    return false;
}

}  // namespace

bool is_wal_root(const std::string& path) {
    std::error_code ec;
    // A filesystem error counts as not a directory.
    if (!std::filesystem::is_directory(path, ec)) {
        return false;
    }
    // Iteration stops at the first error, and the first manifest or segment name found returns
    // true.
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name == persist::wal::kManifestFileName ||
            persist::wal::looks_like_segment_file_name(name)) {
            return true;
        }
    }
    return false;
}

bool open_wal_input(const std::string& root, ReadContext& context, Streams& streams) {
    auto report = persist::wal::inspect_segment_root(root);
    if (!report) {
        context.error =
            ReadError{ReadFailure::Unreadable,
                      "cannot read the write-ahead log " + root + ": " + report.error().message};
        return false;
    }
    std::string damage;
    // The damage is described before the check so both the refusal message and the stream can use
    // it.
    if (report->first_damage) {
        damage = persist::wal::describe_damage(*report->first_damage);
        if (!context.rules.allow_damaged) {
            context.error = ReadError{
                ReadFailure::DamagedLog,
                "the write-ahead log " + root + " is damaged: " + damage +
                    "; nothing was replayed (--allow-damaged replays the frames before the "
                    "damage)"};
            return false;
        }
    }
    streams.push_back(
        std::make_unique<WalStream>(context, root, std::move(*report), std::move(damage)));
    return true;
}

}  // namespace replay
