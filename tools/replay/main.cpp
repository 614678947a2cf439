// qx-replay: reads recorded market data and pushes every event through the qx C interface the
// way a host would, then prints what the engine made of it.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "ffi/support/analytics_config_record.h"
#include "qx/qx.h"
#include "replay/civil_time.h"
#include "replay/event_feed.h"
#include "replay/feature_writer.h"
#include "replay/progress_report.h"
#include "replay/replay_engine.h"
#include "replay/replay_options.h"
#include "replay/summary.h"
#include "support/json_writer.h"

namespace {

using replay::Input;

using replay::ReplayEvent;

// A private working directory for the engine's audit log, removed at exit.
class WorkDir {
  public:
    WorkDir() {
        char tmpl[] = "/tmp/qx-replay-XXXXXX";
        if (const char* dir = ::mkdtemp(tmpl)) {
            path_ = dir;
        }
    }
    ~WorkDir() {
        if (!path_.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(path_, ec);
        }
    }
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

qx_status_t push(qx_engine_t* engine, const qx_symbol_ref_t& ref, const ReplayEvent& e) {
    if (e.is_trade) {
        const qx_trade_t t{ref,        e.price,          e.size,      e.side,
                           e.sequence, e.ts_exchange_ns, e.ts_recv_ns};
        return qx_ingest_trade(engine, &t, 0);
    }
    const qx_book_update_t u{ref,      e.side,     e.level,          e.price,     e.size,
                             e.action, e.sequence, e.ts_exchange_ns, e.ts_recv_ns};
    return qx_ingest_book(engine, &u, 0);
}

// Every input must exist before anything is read: a replay of some of the inputs would give
// wrong totals.
bool inputs_exist(const std::vector<std::string>& inputs) {
    bool all = true;
    for (const std::string& path : inputs) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) {
            std::fprintf(stderr, "qx-replay: cannot read %s: %s\n", path.c_str(),
                         ec ? ec.message().c_str() : "no such file or directory");
            all = false;
        }
    }
    return all;
}

// Lets the process open as many files as the system allows it. Not needed for the inputs,
// which share a few descriptors however many there are, but the engine's own files (an audit
// log, a recorded write-ahead log, a configured store) then have room too.
void raise_open_file_limit() {
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        (void)::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

// Without a configuration file the engine gets a private audit log and data root in the work
// directory, so a replay leaves nothing behind. The configuration file to use, or "" for the
// built-in settings when no work directory could be made.
std::string engine_config_path(const replay::Options& options, const WorkDir& work,
                               std::string& error) {
    if (!options.config_path.empty() || work.path().empty()) {
        return options.config_path;
    }
    const std::string path = work.path() + "/replay.json";
    qx::JsonWriter w;
    w.begin_object();
    w.key("instance_id").string("qx-replay");
    w.key("audit_log_path").string(work.path() + "/audit.log");
    w.key("data_root").string(work.path() + "/data");
    w.end_object();
    std::ofstream out(path);
    out << w.str() << '\n';
    out.close();
    if (!out) {
        error = "cannot write the engine's settings to " + path;
    }
    return path;
}

// Every input file named by an option: CSV files and LOBSTER files.
std::vector<std::string> research_inputs(const replay::Options& options) {
    std::vector<std::string> paths = options.csv_book;
    paths.insert(paths.end(), options.csv_trades.begin(), options.csv_trades.end());
    paths.insert(paths.end(), options.lobster.begin(), options.lobster.end());
    return paths;
}

// Opens the CSV files (book files first, then trade files, each in command-line order) and the
// LOBSTER pairs, after the INPUTs: that is the order equal receive times keep. The CSV mapping
// is read and checked first, and each CSV file's header against it. 0 when all opened, else
// the exit status.
int open_research_inputs(const replay::Options& options, replay::EventFeed& feed) {
    const auto failed = [&] {
        std::fprintf(stderr, "qx-replay: %s\n", feed.error()->message.c_str());
        return static_cast<int>(feed.error()->failure);
    };
    if (!options.csv_trades.empty() || !options.csv_book.empty() || !options.csv_mapping.empty() ||
        !options.csv_settings.empty()) {
        // A kind's mapping must be complete only when files of that kind are given.
        replay::CsvMapping mappings[2];
        const replay::CsvKind kinds[2] = {replay::CsvKind::Book, replay::CsvKind::Trades};
        const std::vector<std::string>* files[2] = {&options.csv_book, &options.csv_trades};
        for (int k = 0; k < 2; ++k) {
            const std::string error = replay::load_csv_mapping(
                options.csv_mapping, options.csv_settings, kinds[k], mappings[k]);
            if (!error.empty() && !files[k]->empty()) {
                std::fprintf(stderr, "qx-replay: %s\n", error.c_str());
                return replay::kExitUsage;
            }
        }
        for (int k = 0; k < 2; ++k) {
            for (const std::string& path : *files[k]) {
                if (!feed.open_csv(path, kinds[k], mappings[k])) {
                    return failed();
                }
            }
        }
    }
    replay::LobsterSettings lobster;
    lobster.venue = options.lobster_venue;
    lobster.symbol = options.lobster_symbol;
    lobster.date = options.lobster_date;
    if (!options.lobster_utc_offset.empty()) {
        lobster.utc_offset = replay::parse_utc_offset(options.lobster_utc_offset);
    }
    lobster.price_unit = options.lobster_price_unit;
    for (const std::string& path : options.lobster) {
        if (!feed.open_lobster(path, lobster)) {
            return failed();
        }
    }
    return replay::kExitOk;
}

// Opens every input (directories listed, files opened and closed again, logs verified) before
// the engine starts, so an input that cannot be read stops the run before anything is
// replayed. 0 when all opened, else the exit status.
int open_inputs(const replay::Options& options, replay::EventFeed& feed) {
    for (const std::string& path : options.inputs) {
        if (!feed.open(path)) {
            std::fprintf(stderr, "qx-replay: %s\n", feed.error()->message.c_str());
            return static_cast<int>(feed.error()->failure);
        }
    }
    return open_research_inputs(options, feed);
}

std::unique_ptr<replay::FeatureWriter> open_features(const replay::Options& options,
                                                     std::string& error) {
    if (options.features_path.empty()) {
        return nullptr;
    }
    return replay::FeatureWriter::open(
        options.features_path,
        options.features_jsonl ? replay::FeatureFormat::JsonLines : replay::FeatureFormat::Csv,
        options.every_ns, error);
}

// Pushes every event of the feed into the engine, writing feature rows around each, and
// counts what was replayed and refused.
replay::RunFigures replay_events(replay::EventFeed& feed, replay::ReplayEngine& engine,
                                 replay::FeatureWriter* features,
                                 replay::ProgressReport& progress) {
    replay::RunFigures figures;
    std::vector<replay::Instrument> instruments;  // names, by the index events carry
    std::vector<qx_symbol_ref_t> refs;
    const auto started = std::chrono::steady_clock::now();
    while (const replay::EventBatch* batch = feed.next()) {
        for (const replay::Instrument& inst : batch->new_instruments) {
            instruments.push_back(inst);
        }
        if (refs.size() != instruments.size()) {
            refs.clear();  // names moved as the table grew: point at them again
            for (const replay::Instrument& inst : instruments) {
                refs.push_back({inst.venue.c_str(), inst.symbol.c_str(), 0});
            }
        }
        for (const ReplayEvent& e : batch->events) {
            const replay::Instrument& instrument = instruments[e.instrument];
            if (features) {
                features->before_event(engine.get(), instrument, e);
            }
            const bool accepted = push(engine.get(), refs[e.instrument], e) == QX_STATUS_OK;
            if (!accepted) {
                ++figures.refused;
            }
            if (features) {
                features->after_event(engine.get(), instrument, e, accepted);
            }
            ++figures.events;
            if (figures.events % replay::kRecordChunk == 0 && !engine.flush_recording()) {
                ++figures.refused;
            }
        }
        progress.after_batch(figures.events);
    }
    figures.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return figures;
}

// Writes the JSON summary to standard output ("-") or a file; false when the file could not
// be written.
bool write_json_summary(const std::string& path, const nlohmann::ordered_json& summary) {
    const std::string text = replay::summary_json(summary) + "\n";
    if (path == "-") {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return true;
    }
    std::ofstream out(path);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "qx-replay: cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

// The --analytics file as a record, or the exit status with the reason on stderr: 1 when
// the file cannot be read, 2 when a setting is refused.
int read_analytics(const std::string& path, qx_analytics_config_t& record) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    if (!in) {
        std::fprintf(stderr, "qx-replay: cannot read %s\n", path.c_str());
        return replay::kExitUnreadable;
    }
    auto read = qx::ffi::analytics_record_from_json(text.str());
    if (!read) {
        std::fprintf(stderr, "qx-replay: --analytics %s: %s\n", path.c_str(), read.error().c_str());
        return replay::kExitUsage;
    }
    record = *read;
    return replay::kExitOk;
}

// The replay from its parsed command line to its exit status.
int run(const replay::Options& options) {
    raise_open_file_limit();
    qx_analytics_config_t analytics{};
    if (!options.analytics_path.empty()) {
        if (const int status = read_analytics(options.analytics_path, analytics);
            status != replay::kExitOk) {
            return status;
        }
    }
    const bool positional_exist = inputs_exist(options.inputs);
    if (!inputs_exist(research_inputs(options)) || !positional_exist) {
        return replay::kExitUnreadable;
    }
    Input input;
    replay::EventFeed feed(input, {options.strict, options.allow_damaged});
    if (const int status = open_inputs(options, feed); status != replay::kExitOk) {
        return status;
    }
    std::string error;
    const std::unique_ptr<replay::FeatureWriter> features = open_features(options, error);
    if (!error.empty()) {
        std::fprintf(stderr, "qx-replay: %s\n", error.c_str());
        return replay::kExitUnreadable;
    }
    std::size_t warned = 0;
    const auto print_warnings = [&] {
        for (; warned < input.warnings.size(); ++warned) {
            std::fprintf(stderr, "qx-replay: warning: %s\n", input.warnings[warned].c_str());
        }
    };
    print_warnings();

    WorkDir work;
    const std::string config_path = engine_config_path(options, work, error);
    std::unique_ptr<replay::ReplayEngine> engine;
    if (error.empty()) {
        engine = replay::ReplayEngine::create(config_path, error);
    }
    if (engine && (!engine->use_clock(options.event_clock, error) ||
                   (!options.analytics_path.empty() && !engine->use_analytics(analytics, error)))) {
        engine.reset();
    }
    if (engine && !options.record_wal.empty()) {
        if (!engine->record_into(options.record_wal, error)) {
            engine.reset();
        }
    }
    if (!engine) {
        std::fprintf(stderr, "qx-replay: %s\n", error.c_str());
        return replay::kExitUnreadable;
    }
    if (!feed.start(options.in_memory ? replay::EventFeed::Mode::InMemory
                                      : replay::EventFeed::Mode::Streaming)) {
        std::fprintf(stderr, "qx-replay: %s\n", feed.error()->message.c_str());
        return static_cast<int>(feed.error()->failure);
    }

    replay::ProgressReport progress(options, feed);
    replay::RunFigures figures = replay_events(feed, *engine, features.get(), progress);
    figures.timed = !options.event_clock;
    progress.finish(figures.events, !feed.error());
    print_warnings();
    if (feed.error()) {
        // A bad row under --strict, a row too far out of order, a file that failed mid-way:
        // what was replayed is incomplete, so no summary is given.
        std::fprintf(stderr, "qx-replay: %s\n", feed.error()->message.c_str());
        return static_cast<int>(feed.error()->failure);
    }
    if (!engine->flush_recording()) {
        ++figures.refused;
    }
    const nlohmann::ordered_json summary = replay::build_summary(engine->get(), input, figures);
    if (!engine->shutdown_recording()) {
        ++figures.refused;
    }
    engine.reset();
    std::string features_error;
    const bool features_written = !features || features->finish(features_error);

    if (!options.quiet) {
        std::printf("%s: %llu events for %zu instruments\n", qx_build_info(),
                    static_cast<unsigned long long>(figures.events), input.instruments.size());
        replay::print_summary(summary);
    } else if (input.skipped_rows + input.incomplete_rows > 0) {
        // Quiet replays still say that input was left out, so it is never lost unseen.
        std::fprintf(stderr,
                     "qx-replay: warning: %llu rows left out (%llu skipped, %llu incomplete); "
                     "--json FILE lists them, --strict stops at the first\n",
                     static_cast<unsigned long long>(input.skipped_rows + input.incomplete_rows),
                     static_cast<unsigned long long>(input.skipped_rows),
                     static_cast<unsigned long long>(input.incomplete_rows));
    }
    if (!options.json_out.empty() && !write_json_summary(options.json_out, summary)) {
        return replay::kExitUnreadable;
    }
    if (!features_written) {
        std::fprintf(stderr, "qx-replay: %s\n", features_error.c_str());
        return replay::kExitUnreadable;
    }
    return figures.refused == 0 ? replay::kExitOk : replay::kExitRefused;
}

}  // namespace

int main(int argc, char** argv) {
    replay::Options options;
    std::string text;
    switch (replay::parse_options(argc, argv, options, text)) {
        case replay::ParseResult::Help:
        case replay::ParseResult::Version:
            std::printf("%s", text.c_str());
            return replay::kExitOk;
        case replay::ParseResult::Error:
            std::fprintf(stderr, "qx-replay: %s", text.c_str());
            return replay::kExitUsage;
        case replay::ParseResult::Run:
            break;
    }
    return run(options);
}
