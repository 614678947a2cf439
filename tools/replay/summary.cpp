/*
 * Collects the engine's end-of-run documents through its C query functions into one ordered JSON
 * summary, then renders that summary either as wrapped text sections on stdout or as a JSON
 * document. build_summary runs first and is the only part that talks to the engine; print_summary
 * and summary_json read only the document it returns and expect its members to be present. Buffer
 * queries copy into memory held here, while string queries return library-allocated text that is
 * freed right after it is copied. Any query that fails leaves null in its place.
 */
#include "replay/summary.h"

#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "support/json_escape.h"
#include "support/json_writer.h"

namespace replay {
namespace {

// Shared by the writer and by the key escaping in write_value_json, so member names and string
// values are escaped the same way.
constexpr qx::JsonStyle kSummaryStyle{qx::JsonEscaping::ValidUtf8, 2};

using nlohmann::ordered_json;

// Parses a document the library produced; one that is not valid JSON (a non-finite number,
// say) is kept as its text.
ordered_json parse_doc(const std::string& text) {
    // The third argument, false, makes the parser return a discarded value instead of throwing on
    // invalid text.
    ordered_json doc = ordered_json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        return text;
    }
    return doc;
}

// Runs a caller-buffer query: asks for the size with an empty buffer, then fetches.
ordered_json buffer_query(const std::function<qx_status_t(void*, uint32_t*)>& query) {
    // Starting at 256 bytes lets a short document come back in one call. A failed call that
    // reports a len larger than the buffer is read as the size needed, and the buffer is resized
    // for the next of up to three tries. A failure that reports no larger size, or a third miss,
    // gives null.
    std::vector<char> buf(256);
    for (int attempt = 0; attempt < 3; ++attempt) {
        uint32_t len = static_cast<uint32_t>(buf.size());
        const qx_status_t status = query(buf.data(), &len);
        if (status == QX_STATUS_OK) {
            return parse_doc(std::string(buf.data(), len));
        }
        if (len <= buf.size()) {
            return nullptr;
        }
        buf.resize(len);
    }
    return nullptr;
}

ordered_json string_query(const std::function<qx_status_t(char**, uint32_t*)>& query) {
    char* out = nullptr;
    uint32_t len = 0;
    if (query(&out, &len) != QX_STATUS_OK) {
        return nullptr;
    }
    ordered_json doc = parse_doc(std::string(out, len));
    // The text is copied into the std::string before the library's buffer is released.
    qx_string_free(out);
    return doc;
}

// Strings print without quotes, so a section reads key=text. Numbers, booleans, null and nested
// values print as compact JSON.
std::string scalar_text(const ordered_json& v) {
    if (v.is_string()) {
        return v.get<std::string>();
    }
    return v.dump();
}

void print_section(const char* name, const ordered_json& doc) {
    std::printf("  %-10s", name);
    if (!doc.is_object() || doc.empty()) {
        std::printf(" -\n");
        return;
    }
    // Two spaces plus the name padded to ten characters put the first item at column 12.
    int column = 12;
    for (const auto& [key, value] : doc.items()) {
        const std::string item = key + "=" + scalar_text(value);
        // Wraps before an item that would pass column 100 and indents the new line by 12. The
        // column > 12 test keeps an item wider than the line on the current line instead of
        // printing an empty one first.
        if (column + item.size() + 1 > 100 && column > 12) {
            std::printf("\n%12s", "");
            column = 12;
        }
        std::printf(" %s", item.c_str());
        column += static_cast<int>(item.size()) + 1;
    }
    std::printf("\n");
}

// The headline trackers: spread cost, price impact, toxicity, volatility, regime and patterns.
ordered_json tracker_summary(qx_engine_t* engine, const qx_symbol_ref_t& ref) {
    ordered_json t;
    t["effective_spread"] = buffer_query(
        [&](void* b, uint32_t* l) { return qx_get_effective_spread_bps(engine, &ref, b, l); });
    t["realised_spread"] = buffer_query(
        [&](void* b, uint32_t* l) { return qx_get_realised_spread_bps(engine, &ref, 10, b, l); });
    t["kyle_lambda"] = buffer_query(
        [&](void* b, uint32_t* l) { return qx_get_kyle_lambda_snapshot(engine, &ref, b, l); });
    t["vpin"] = buffer_query(
        [&](void* b, uint32_t* l) { return qx_get_vpin_snapshot(engine, &ref, b, l); });
    t["volatility"] = buffer_query(
        [&](void* b, uint32_t* l) { return qx_get_volatility_snapshot(engine, &ref, b, l); });
    t["regime"] = buffer_query(
        [&](void* b, uint32_t* l) { return qx_get_regime_snapshot(engine, &ref, b, l); });
    t["patterns"] = buffer_query(
        [&](void* b, uint32_t* l) { return qx_get_pattern_snapshot(engine, &ref, b, l); });
    return t;
}

// The names of the pattern flags that are set, e.g. "imbalance iceberg".
std::string detected_patterns(const ordered_json& patterns) {
    std::string names;
    if (!patterns.is_object()) {
        return names;
    }
    for (const auto& [key, value] : patterns.items()) {
        // Only members that are true booleans count; other types and false flags are skipped.
        if (!value.is_boolean() || !value.get<bool>()) {
            continue;
        }
        std::string name = key;
        const std::string suffix = "_detected";
        // The suffix is removed only when something would remain, so "iceberg_detected" gives
        // "iceberg", but a key that is exactly "_detected" is kept whole.
        if (name.size() > suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            name.resize(name.size() - suffix.size());
        }
        names += names.empty() ? name : " " + name;
    }
    return names;
}

// Selected members of a document, under shorter names.
ordered_json pick(const ordered_json& doc,
                  std::initializer_list<std::pair<const char*, const char*>> members) {
    // Keys the document lacks are left out. A document that is not an object, such as null from a
    // failed query, gives an empty object, which print_section shows as "-".
    ordered_json out = ordered_json::object();
    if (!doc.is_object()) {
        return out;
    }
    for (const auto& [key, name] : members) {
        if (doc.contains(key)) {
            out[name] = doc[key];
        }
    }
    return out;
}

void print_trackers(const ordered_json& t) {
    if (!t.is_object()) {
        return;
    }
    struct Member {
        const char* doc;
        const char* key;
        const char* name;
    };
    ordered_json costs = ordered_json::object();
    // Gathers spread and impact figures from three tracker documents into one line, with
    // kyle_lambda supplying two members. A tracker that failed (null) or lacks the key adds
    // nothing.
    for (const Member& m : {Member{"effective_spread", "bps", "effective_bps"},
                            Member{"realised_spread", "bps", "realised_bps"},
                            Member{"kyle_lambda", "lambda_bps", "kyle_lambda_bps"},
                            Member{"kyle_lambda", "r_squared", "r2"}}) {
        // Every document name looked up here is one that tracker_summary sets.
        const ordered_json& doc = t[m.doc];
        if (doc.is_object() && doc.contains(m.key)) {
            costs[m.name] = doc[m.key];
        }
    }
    print_section("impact", costs);
    print_section("vpin", pick(t["vpin"], {{"vpin", "vpin"},
                                           {"vpin_zscore", "z"},
                                           {"is_toxic", "toxic"},
                                           {"bucket_count", "buckets"}}));
    print_section("vol", pick(t["volatility"], {{"classic_rv", "classic"},
                                                {"parkinson", "parkinson"},
                                                {"garman_klass", "garman_klass"},
                                                {"yang_zhang", "yang_zhang"}}));
    print_section("regime", t["regime"]);
    const std::string patterns = detected_patterns(t["patterns"]);
    std::printf("  %-10s %s\n", "patterns", patterns.empty() ? "none" : patterns.c_str());
}

void write_value_json(qx::JsonWriter& w, const ordered_json& v) {
    switch (v.type()) {
        case ordered_json::value_t::object:
            w.begin_object();
            for (const auto& [key, member] : v.items()) {
                std::string name;
                // Member names go through the same escaping as string values, so a key that is not
                // valid UTF-8 gets the same replacement as text values.
                qx::append_escaped_json(name, key, kSummaryStyle.escaping);
                w.key(name);
                write_value_json(w, member);
            }
            w.end_object();
            return;
        case ordered_json::value_t::array:
            w.begin_array();
            for (const ordered_json& element : v) {
                write_value_json(w, element);
            }
            w.end_array();
            return;
        case ordered_json::value_t::string:
            w.string(v.get_ref<const std::string&>());
            return;
        case ordered_json::value_t::boolean:
            w.boolean(v.get<bool>());
            return;
        case ordered_json::value_t::number_integer:
            w.i64(v.get<std::int64_t>());
            return;
        case ordered_json::value_t::number_unsigned:
            w.u64(v.get<std::uint64_t>());
            return;
        // Every non-integer number goes through the writer's floating-point literal form, which
        // keeps integers and floats distinct in the output.
        case ordered_json::value_t::number_float:
            w.f64_literal(v.get<double>());
            return;
        // Binary and discarded values have no JSON text, so they are written as null, like a real
        // null.
        case ordered_json::value_t::null:
        case ordered_json::value_t::binary:
        case ordered_json::value_t::discarded:
            w.null();
            return;
    }
    // Reached only for a type value outside the enumerators handled above.
    w.null();
}

}  // namespace

std::string summary_json(const ordered_json& summary) {
    qx::JsonWriter w(kSummaryStyle);
    write_value_json(w, summary);
    // Calling take on the moved-from writer yields its finished text.
    return std::move(w).take();
}

ordered_json build_summary(qx_engine_t* engine, const Input& input, const RunFigures& figures) {
    ordered_json summary;
    summary["events"] = figures.events;
    summary["refused_events"] = figures.refused;
    summary["skipped_rows"] = input.skipped_rows;
    // Left out when figures.timed is false. The zero guard keeps a run too short to time from
    // dividing by zero. For example, 1,000,000 events in 2.5 s give 400000 events per second.
    if (figures.timed) {
        summary["seconds"] = figures.seconds;
        summary["events_per_second"] =
            figures.seconds > 0 ? static_cast<double>(figures.events) / figures.seconds : 0.0;
    }
    summary["incomplete_rows"] = input.incomplete_rows;
    summary["bad_rows"] = ordered_json::array();
    for (const BadRow& row : input.bad_rows) {
        summary["bad_rows"].push_back(
            {{"file", row.file}, {"line", row.line}, {"reason", row.reason}});
    }
    summary["damaged_logs"] = ordered_json::array();
    for (const DamagedLog& log : input.damaged_logs) {
        summary["damaged_logs"].push_back({{"root", log.root},
                                           {"damage", log.damage},
                                           {"replayed_records", log.replayed_records},
                                           {"skipped_frames", log.skipped_frames}});
    }
    summary["warnings"] = input.warnings;
    ordered_json list = ordered_json::array();
    for (const Instrument& inst : input.instruments) {
        // The reference borrows the instrument's strings, which stay alive through the queries
        // below because `input` is held for the whole call.
        const qx_symbol_ref_t ref{inst.venue.c_str(), inst.symbol.c_str(), 0};
        ordered_json entry;
        entry["venue"] = inst.venue;
        entry["symbol"] = inst.symbol;
        entry["book_updates"] = inst.book_updates;
        entry["trades"] = inst.trades;
        // Each document is queried on its own. One that fails is null in its member while the
        // others are still filled in.
        entry["book"] = buffer_query([&](void* b, uint32_t* l) {
            return qx_get_book_analytics_snapshot(engine, &ref, b, l);
        });
        entry["trade_flow"] = buffer_query(
            [&](void* b, uint32_t* l) { return qx_get_analytics_snapshot(engine, &ref, b, l); });
        entry["derived"] = buffer_query([&](void* b, uint32_t* l) {
            return qx_get_derived_analytics_snapshot(engine, &ref, b, l);
        });
        entry["session_candle"] = buffer_query([&](void* b, uint32_t* l) {
            return qx_get_session_candle_snapshot(engine, &ref, b, l);
        });
        entry["signal"] = buffer_query(
            [&](void* b, uint32_t* l) { return qx_get_signal_snapshot(engine, &ref, b, l); });
        entry["explanation"] = string_query([&](char** o, uint32_t* l) {
            return qx_get_signal_explanation_json(engine, &ref, o, l);
        });
        entry["trackers"] = tracker_summary(engine, ref);
        list.push_back(std::move(entry));
    }
    // Engine-wide documents come after all instruments, and the text and JSON outputs follow this
    // member order.
    summary["instruments"] = std::move(list);
    summary["signal_metrics"] = string_query(
        [&](char** o, uint32_t* l) { return qx_get_signal_metrics_json(engine, o, l); });
    summary["metrics"] =
        string_query([&](char** o, uint32_t* l) { return qx_get_metrics_json(engine, o, l); });
    return summary;
}

// Reads the members build_summary wrote without checking for them, so it takes only that
// function's documents. The timing part of the first line is printed only when the seconds are
// present.
void print_summary(const ordered_json& summary) {
    std::printf("\nreplayed %llu events",
                static_cast<unsigned long long>(summary["events"].get<std::uint64_t>()));
    if (summary.contains("seconds")) {
        std::printf(" in %.3f s (%.0f events/s)", summary["seconds"].get<double>(),
                    summary["events_per_second"].get<double>());
    }
    std::printf("; %llu refused, %llu rows skipped\n",
                static_cast<unsigned long long>(summary["refused_events"].get<std::uint64_t>()),
                static_cast<unsigned long long>(summary["skipped_rows"].get<std::uint64_t>()));
    if (const auto incomplete = summary["incomplete_rows"].get<std::uint64_t>(); incomplete > 0) {
        std::printf("%llu incomplete last rows (files still being written) left out\n",
                    static_cast<unsigned long long>(incomplete));
    }
    for (const auto& row : summary["bad_rows"]) {
        std::printf("  left out %s:%llu: %s\n", row["file"].get<std::string>().c_str(),
                    static_cast<unsigned long long>(row["line"].get<std::uint64_t>()),
                    row["reason"].get<std::string>().c_str());
    }
    for (const auto& log : summary["damaged_logs"]) {
        std::printf(
            "damaged write-ahead log %s: %s; replayed the %llu records before it, "
            "skipped %llu complete frames from there on\n",
            log["root"].get<std::string>().c_str(), log["damage"].get<std::string>().c_str(),
            static_cast<unsigned long long>(log["replayed_records"].get<std::uint64_t>()),
            static_cast<unsigned long long>(log["skipped_frames"].get<std::uint64_t>()));
    }
    for (const auto& inst : summary["instruments"]) {
        std::printf("\n%s/%s: %llu book updates, %llu trades\n",
                    inst["venue"].get<std::string>().c_str(),
                    inst["symbol"].get<std::string>().c_str(),
                    static_cast<unsigned long long>(inst["book_updates"].get<std::uint64_t>()),
                    static_cast<unsigned long long>(inst["trades"].get<std::uint64_t>()));
        print_section("book", inst["book"]);
        print_section("flow", inst["trade_flow"]);
        print_section("derived", inst["derived"]);
        print_section("candle", inst["session_candle"]);
        print_section("signal", inst["signal"]);
        const ordered_json& ex = inst["explanation"];
        // The explanation line lists reason_code first, then each named input and threshold under
        // its name. A later item with a name already used replaces the earlier value, and items
        // lacking a name or value are skipped.
        if (ex.is_object() && ex.contains("reason_code")) {
            ordered_json brief;
            brief["reason_code"] = ex["reason_code"];
            for (const char* list : {"inputs", "thresholds"}) {
                if (!ex.contains(list) || !ex[list].is_array()) {
                    continue;
                }
                for (const auto& item : ex[list]) {
                    if (item.contains("name") && item.contains("value")) {
                        brief[item["name"].get<std::string>()] = item["value"];
                    }
                }
            }
            print_section("why", brief);
        }
        print_trackers(inst["trackers"]);
    }
    std::printf("\nengine\n");
    print_section("signals", summary["signal_metrics"]);
    const ordered_json& m = summary["metrics"];
    if (m.is_object()) {
        ordered_json brief;
        // Only these engine metrics go in the text line, and only those the document has; the JSON
        // output keeps the full document.
        for (const char* key : {"instance_id", "processed_events", "symbols", "health_seq",
                                "runtime_health_status", "quality_flags"}) {
            if (m.contains(key)) {
                brief[key] = m[key];
            }
        }
        print_section("metrics", brief);
    }
}

}  // namespace replay
