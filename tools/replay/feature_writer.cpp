/*
 * Writes rows of engine analytics for one instrument at chosen moments, as CSV or JSON lines. Each
 * row fetches one document per getter source into docs_, picks each column's value out of those
 * flat documents by key, blanks the prices of empty book sides, and formats the text for the
 * output kind. before_event and after_event decide when a row is due: at each fixed exchange-time
 * interval per instrument, or after each accepted trade when the interval is zero. open writes the
 * CSV header; finish flushes or closes and reports a write error.
 */
#include "replay/feature_writer.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "support/json_writer.h"

namespace replay {
namespace {

// The getter documents a row is read from, each fetched once per row.
enum Source : std::size_t {
    kBook,        // qx_get_book_analytics_snapshot
    kMid,         // qx_get_mid_price
    kFlow,        // qx_get_analytics_snapshot
    kDerived,     // qx_get_derived_analytics_snapshot
    kEffective,   // qx_get_effective_spread_bps
    kKyle,        // qx_get_kyle_lambda_snapshot
    kVpin,        // qx_get_vpin_snapshot
    kVolatility,  // qx_get_volatility_snapshot
    kRegime,      // qx_get_regime_snapshot
    kSignal,      // qx_get_signal_snapshot
    kPattern,     // qx_get_pattern_snapshot
    kSources
};

// Number: the getter's number text as it stands; Text: a string member; Flag: a boolean,
// 1 or 0 in CSV.
enum class Kind { Number, Text, Flag };

// Which sides of the book a column's value needs: the book document reads 0 for the price of
// a side without levels, and 0 for a spread without both, which are absent values, not prices.
enum class Needs { Nothing, Bid, Ask, BothSides };

// One output column: the source document it comes from, the member key inside it, how its text is
// rendered, and which book sides must be present for the value to count.
struct Column {
    const char* name;
    Source source;
    const char* key;
    Kind kind;
    Needs needs = Needs::Nothing;
};

// After ts_exchange_ns, venue and symbol.
constexpr Column kColumns[] = {
    {"best_bid", kBook, "best_bid", Kind::Number, Needs::Bid},
    {"best_ask", kBook, "best_ask", Kind::Number, Needs::Ask},
    {"mid", kMid, "mid", Kind::Number},
    {"spread", kBook, "quoted_spread", Kind::Number, Needs::BothSides},
    {"delta", kFlow, "delta", Kind::Number},
    {"cumulative_delta", kFlow, "cumulative_delta", Kind::Number},
    {"vwap", kDerived, "vwap", Kind::Number},
    {"poc", kFlow, "point_of_control", Kind::Number},
    {"effective_spread_bps", kEffective, "bps", Kind::Number},
    {"kyle_lambda_bps", kKyle, "lambda_bps", Kind::Number},
    {"vpin", kVpin, "vpin", Kind::Number},
    {"vpin_zscore", kVpin, "vpin_zscore", Kind::Number},
    {"classic_rv", kVolatility, "classic_rv", Kind::Number},
    {"regime", kRegime, "regime", Kind::Number},
    {"signal_state", kSignal, "state", Kind::Text},
    {"signal_confidence_bps", kSignal, "confidence_bps", Kind::Number},
    {"imbalance_detected", kPattern, "imbalance_detected", Kind::Flag},
    {"stacked_imbalance_detected", kPattern, "stacked_imbalance_detected", Kind::Flag},
    {"absorption_detected", kPattern, "absorption_detected", Kind::Flag},
    {"exhaustion_detected", kPattern, "exhaustion_detected", Kind::Flag},
    {"initiation_detected", kPattern, "initiation_detected", Kind::Flag},
    {"tailing_detected", kPattern, "tailing_detected", Kind::Flag},
    {"iceberg_detected", kPattern, "iceberg_detected", Kind::Flag},
    {"spoofing_detected", kPattern, "spoofing_detected", Kind::Flag},
    {"flip_detected", kPattern, "flip_detected", Kind::Flag},
    {"liquidity_gap_detected", kPattern, "liquidity_gap_detected", Kind::Flag},
    {"stop_hunt_detected", kPattern, "stop_hunt_detected", Kind::Flag},
    {"hidden_accumulation", kPattern, "hidden_accumulation", Kind::Flag},
    {"hidden_distribution", kPattern, "hidden_distribution", Kind::Flag},
    {"trapped_traders_detected", kPattern, "trapped_traders_detected", Kind::Flag},
};

// The value text of `key` in a flat document the library wrote ({"key":value,...}); strings
// come without their quotes (the members read here hold plain words). Empty when the member
// is absent, e.g. in the {} of an instrument without a book or without trades.
std::string_view member(std::string_view doc, std::string_view key) {
    // Only a match framed as "key": is taken, so a key inside a longer name is passed over. For
    // example, vpin in {"vpin_zscore":1,"vpin":0.4} first hits inside vpin_zscore, where '_'
    // follows, and then matches the second member, giving 0.4.
    std::size_t at = 0;
    while ((at = doc.find(key, at)) != std::string_view::npos) {
        const std::size_t end = at + key.size();
        if (at > 0 && doc[at - 1] == '"' && end + 1 < doc.size() && doc[end] == '"' &&
            doc[end + 1] == ':') {
            std::size_t from = end + 2;
            if (from < doc.size() && doc[from] == '"') {
                // A quoted value ends at the next quote; one with no closing quote reads as empty.
                const std::size_t close = doc.find('"', from + 1);
                return close == std::string_view::npos ? std::string_view{}
                                                       : doc.substr(from + 1, close - from - 1);
            }
            std::size_t to = from;
            while (to < doc.size() && doc[to] != ',' && doc[to] != '}') {
                ++to;
            }
            return doc.substr(from, to - from);
        }
        at = end;
    }
    return {};
}

// The value text of column `c` in the row's documents: its member, or empty when the book
// lacks a side the column needs.
std::string_view column_value(const Column& c, const std::vector<std::string>& docs) {
    const std::string_view value = member(docs[c.source], c.key);
    if (c.needs == Needs::Nothing) {
        return value;
    }
    // A side counts as present unless its best price reads exactly "0". An empty book document
    // reads empty for both sides and so passes, but the column's own value, also from that
    // document, is then empty too.
    const std::string& book = docs[kBook];
    const bool bid = member(book, "best_bid") != "0";
    const bool ask = member(book, "best_ask") != "0";
    const bool present = c.needs == Needs::Bid ? bid : c.needs == Needs::Ask ? ask : bid && ask;
    return present ? value : std::string_view{};
}

// The getters print non-finite values as NaN, inf or -inf, which JSON cannot hold.
bool is_json_number(std::string_view text) {
    // Only text starting with a digit or a minus passes, which turns away NaN and inf by their
    // first letter. -inf is refused by name, being the one such spelling that starts with a minus.
    return !text.empty() && (text[0] == '-' || (text[0] >= '0' && text[0] <= '9')) &&
           text != "-inf";
}

// A CSV field, quoted when it holds a separator, a quote or a line break (venue and symbol
// come from the input).
void append_csv_field(std::string& line, std::string_view text) {
    // Text needing no quoting is written as is; otherwise it is wrapped in quotes with each inner
    // quote doubled, so a"b becomes "a""b".
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        line.append(text);
        return;
    }
    line.push_back('"');
    for (const char c : text) {
        if (c == '"') {
            line.push_back('"');
        }
        line.push_back(c);
    }
    line.push_back('"');
}

}  // namespace

// The names in output order: the three fixed columns, then kColumns in table order. write_row
// emits its values in this same order.
std::vector<std::string> feature_columns() {
    std::vector<std::string> names{"ts_exchange_ns", "venue", "symbol"};
    for (const Column& c : kColumns) {
        names.emplace_back(c.name);
    }
    return names;
}

std::unique_ptr<FeatureWriter> FeatureWriter::open(const std::string& path, FeatureFormat format,
                                                   std::uint64_t every_ns, std::string& error) {
    // A path of - writes to standard output, which neither the destructor nor finish closes.
    const bool to_stdout = path == "-";
    std::FILE* file = to_stdout ? stdout : std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        error = "cannot write " + path + ": " + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<FeatureWriter> writer(
        new FeatureWriter(file, to_stdout ? "standard output" : path, format, every_ns));
    if (format == FeatureFormat::Csv) {
        std::string header;
        for (const std::string& name : feature_columns()) {
            header += header.empty() ? name : "," + name;
        }
        header += '\n';
        std::fwrite(header.data(), 1, header.size(), file);
    }
    return writer;
}

// docs_ gets one slot per source; buf_ starts at 4096 bytes and grows when a getter reports a
// larger length.
FeatureWriter::FeatureWriter(std::FILE* file, std::string path, FeatureFormat format,
                             std::uint64_t every_ns)
    : file_(file),
      path_(std::move(path)),
      format_(format),
      every_ns_(every_ns),
      docs_(kSources),
      buf_(4096) {}

// Closes a file left open when finish was not called. finish sets file_ to null, so nothing is
// closed twice.
FeatureWriter::~FeatureWriter() {
    if (file_ != nullptr && file_ != stdout) {
        std::fclose(file_);
    }
}

void FeatureWriter::before_event(const qx_engine_t* engine, const Instrument& instrument,
                                 const ReplayEvent& e) {
    if (every_ns_ == 0) {
        return;
    }
    if (e.instrument >= clocks_.size()) {
        clocks_.resize(e.instrument + 1);
    }
    Clock& clock = clocks_[e.instrument];
    // Rows fall on multiples of every_ns in exchange time, per instrument. With every_ns 1000, an
    // event at 2500 has boundary 2000 and next 3000; as an instrument's first event it only arms
    // the clock. An event at 3200 then writes a row stamped 3000, showing the state before that
    // event is applied, and moves the next boundary to 4000.
    const std::uint64_t boundary = e.ts_exchange_ns - e.ts_exchange_ns % every_ns_;
    // Clamped so that a boundary near the top of the range does not wrap around to a small value.
    const std::uint64_t next =
        boundary > UINT64_MAX - every_ns_ ? UINT64_MAX : boundary + every_ns_;
    if (!clock.started) {
        clock.started = true;
        clock.next_boundary = next;
        return;
    }
    if (e.ts_exchange_ns < clock.next_boundary) {
        return;
    }
    // A gap of several intervals still writes a single row: an event at 7100 after a next boundary
    // of 4000 gives one row, stamped 7000.
    write_row(engine, instrument, boundary);
    clock.next_boundary = next;
}

void FeatureWriter::after_event(const qx_engine_t* engine, const Instrument& instrument,
                                const ReplayEvent& e, bool accepted) {
    // With no interval, a row follows each trade the engine accepted, stamped with the trade's
    // exchange time and showing the state after it.
    if (every_ns_ == 0 && e.is_trade && accepted) {
        write_row(engine, instrument, e.ts_exchange_ns);
    }
}

void FeatureWriter::write_row(const qx_engine_t* engine, const Instrument& instrument,
                              std::uint64_t ts_ns) {
    const qx_symbol_ref_t ref{instrument.venue.c_str(), instrument.symbol.c_str(), 0};
    // A getter fills buf_ and sets len. When it refuses with len raised above buf_.size(), buf_
    // grows to len and the call is retried, up to three tries. A source that never succeeds keeps
    // an empty document, so its columns come out empty or null.
    for (std::size_t s = 0; s < kSources; ++s) {
        docs_[s].clear();
        for (int attempt = 0; attempt < 3; ++attempt) {
            uint32_t len = static_cast<uint32_t>(buf_.size());
            void* b = buf_.data();
            qx_status_t status = 1;
            switch (static_cast<Source>(s)) {
                case kBook:
                    status = qx_get_book_analytics_snapshot(engine, &ref, b, &len);
                    break;
                case kMid:
                    status = qx_get_mid_price(engine, &ref, b, &len);
                    break;
                case kFlow:
                    status = qx_get_analytics_snapshot(engine, &ref, b, &len);
                    break;
                case kDerived:
                    status = qx_get_derived_analytics_snapshot(engine, &ref, b, &len);
                    break;
                case kEffective:
                    status = qx_get_effective_spread_bps(engine, &ref, b, &len);
                    break;
                case kKyle:
                    status = qx_get_kyle_lambda_snapshot(engine, &ref, b, &len);
                    break;
                case kVpin:
                    status = qx_get_vpin_snapshot(engine, &ref, b, &len);
                    break;
                case kVolatility:
                    status = qx_get_volatility_snapshot(engine, &ref, b, &len);
                    break;
                case kRegime:
                    status = qx_get_regime_snapshot(engine, &ref, b, &len);
                    break;
                case kSignal:
                    status = qx_get_signal_snapshot(engine, &ref, b, &len);
                    break;
                case kPattern:
                    status = qx_get_pattern_snapshot(engine, &ref, b, &len);
                    break;
                case kSources:
                    break;
            }
            if (status == QX_STATUS_OK) {
                docs_[s].assign(buf_.data(), len);
                break;
            }
            if (len <= buf_.size()) {
                break;  // refused for another reason than room: the values stay absent
            }
            buf_.resize(len);
        }
    }

    line_.clear();
    if (format_ == FeatureFormat::Csv) {
        line_ += std::to_string(ts_ns);
        line_ += ',';
        append_csv_field(line_, instrument.venue);
        line_ += ',';
        append_csv_field(line_, instrument.symbol);
        for (const Column& c : kColumns) {
            line_ += ',';
            const std::string_view v = column_value(c, docs_);
            if (c.kind == Kind::Flag) {
                line_.append(v == "true" ? "1" : v == "false" ? "0" : "");
            } else {
                append_csv_field(line_, v);
            }
        }
    } else {
        // Each column is written only as a value of its own kind, else as null: a flag must read
        // true or false, text must be non-empty, and a number must pass is_json_number. A number's
        // text is copied raw, keeping the getter's digits.
        qx::JsonWriter w(line_);
        w.begin_object();
        w.key("ts_exchange_ns").u64(ts_ns);
        w.key("venue").string(instrument.venue);
        w.key("symbol").string(instrument.symbol);
        for (const Column& c : kColumns) {
            const std::string_view v = column_value(c, docs_);
            w.key(c.name);
            if (c.kind == Kind::Flag && (v == "true" || v == "false")) {
                w.boolean(v == "true");
            } else if (c.kind == Kind::Text && !v.empty()) {
                w.string(v);
            } else if (c.kind == Kind::Number && is_json_number(v)) {
                w.raw(v);
            } else {
                w.null();
            }
        }
        w.end_object();
    }
    line_ += '\n';
    // The result of fwrite is not checked per row; the stream's error flag, tested in finish,
    // records a failure.
    std::fwrite(line_.data(), 1, line_.size(), file_);
    ++rows_;
}

bool FeatureWriter::finish(std::string& error) {
    // The error flag is read before closing, since the FILE is gone after fclose; standard output
    // is only flushed. Clearing file_ leaves the destructor nothing to do.
    const bool failed = std::ferror(file_) != 0;
    const bool closed = file_ == stdout ? std::fflush(file_) == 0 : std::fclose(file_) == 0;
    file_ = nullptr;
    if (failed || !closed) {
        error = "cannot write " + path_;
        return false;
    }
    return true;
}

}  // namespace replay
