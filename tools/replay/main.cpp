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
#include <string>

#include "qx/qx.h"
#include "replay/event_feed.h"
#include "replay/feature_writer.h"
#include "replay/replay_options.h"
#include "replay/summary.h"
#include "support/json_writer.h"

namespace {

using replay::Input;

// Events recorded into a write-ahead log between two flushes.
constexpr uint32_t kRecordChunk = 16384;
// Least time between two --progress lines.
constexpr std::chrono::milliseconds kProgressEvery{100};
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
    raise_open_file_limit();
    if (!inputs_exist(options.inputs)) {
        return replay::kExitUnreadable;
    }

    // Every input is checked (directories listed, files opened and closed again, logs verified)
    // before the engine starts, so an input that cannot be read stops the run before anything
    // is replayed.
    Input input;
    replay::EventFeed feed(input, {options.strict, options.allow_damaged});
    for (const std::string& path : options.inputs) {
        if (!feed.open(path)) {
            std::fprintf(stderr, "qx-replay: %s\n", feed.error()->message.c_str());
            return static_cast<int>(feed.error()->failure);
        }
    }
    std::unique_ptr<replay::FeatureWriter> features;
    if (!options.features_path.empty()) {
        std::string error;
        features = replay::FeatureWriter::open(
            options.features_path,
            options.features_jsonl ? replay::FeatureFormat::JsonLines : replay::FeatureFormat::Csv,
            options.every_ns, error);
        if (!features) {
            std::fprintf(stderr, "qx-replay: %s\n", error.c_str());
            return replay::kExitUnreadable;
        }
    }
    std::size_t warned = 0;
    const auto print_warnings = [&] {
        for (; warned < input.warnings.size(); ++warned) {
            std::fprintf(stderr, "qx-replay: warning: %s\n", input.warnings[warned].c_str());
        }
    };
    print_warnings();
    const bool progress = !options.quiet && !options.progress_lines && ::isatty(STDERR_FILENO);

    // Without a configuration file the engine gets a private audit log in a temporary
    // directory, so a replay leaves nothing behind.
    WorkDir work;
    std::string config_path = options.config_path;
    if (config_path.empty() && !work.path().empty()) {
        config_path = work.path() + "/replay.json";
        qx::JsonWriter w;
        w.begin_object();
        w.key("instance_id").string("qx-replay");
        w.key("audit_log_path").string(work.path() + "/audit.log");
        w.key("data_root").string(work.path() + "/data");
        w.end_object();
        std::ofstream(config_path) << w.str() << '\n';
    }
    qx_engine_config_t config{};
    config.config_path = config_path.empty() ? nullptr : config_path.c_str();
    qx_engine_t* engine = nullptr;
    qx_status_t status = qx_engine_create(&config, &engine);
    if (status != QX_STATUS_OK) {
        std::fprintf(stderr, "qx-replay: engine creation failed with status %d\n", status);
        return replay::kExitUnreadable;
    }
    if ((status = qx_engine_start(engine)) != QX_STATUS_OK) {
        std::fprintf(stderr, "qx-replay: engine start failed with status %d\n", status);
        qx_engine_destroy(engine);
        return replay::kExitUnreadable;
    }

    if (!options.record_wal.empty()) {
        qx_market_data_wal_config_t wal{};
        wal.root_dir = options.record_wal.c_str();
        wal.sync_mode = 0;  // sync as segments seal; the final shutdown syncs the rest
        // Admission never blocks, so a replay running faster than the disk would lose records
        // to a full queue: give the queue room and flush between chunks of events.
        wal.queue_capacity = kRecordChunk * 2;
        if ((status = qx_configure_market_data_wal(engine, &wal)) != QX_STATUS_OK) {
            std::fprintf(stderr, "qx-replay: cannot record into %s (status %d)\n",
                         options.record_wal.c_str(), status);
            qx_engine_destroy(engine);
            return replay::kExitUnreadable;
        }
    }

    if (!feed.start(options.in_memory ? replay::EventFeed::Mode::InMemory
                                      : replay::EventFeed::Mode::Streaming)) {
        std::fprintf(stderr, "qx-replay: %s\n", feed.error()->message.c_str());
        qx_engine_destroy(engine);
        return static_cast<int>(feed.error()->failure);
    }

    replay::RunFigures figures;
    std::vector<replay::Instrument> instruments;  // names, by the index events carry
    std::vector<qx_symbol_ref_t> refs;
    std::uint64_t batches = 0;
    int shown_percent = -1;
    const auto started = std::chrono::steady_clock::now();
    auto last_progress_line = started;
    const auto progress_line = [&] {
        std::fprintf(stderr, "progress %llu %llu %llu\n",
                     static_cast<unsigned long long>(figures.events),
                     static_cast<unsigned long long>(feed.bytes_read()),
                     static_cast<unsigned long long>(feed.total_bytes()));
    };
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
                features->before_event(engine, instrument, e);
            }
            const bool accepted = push(engine, refs[e.instrument], e) == QX_STATUS_OK;
            if (!accepted) {
                ++figures.refused;
            }
            if (features) {
                features->after_event(engine, instrument, e, accepted);
            }
            ++figures.events;
            if (!options.record_wal.empty() && figures.events % kRecordChunk == 0 &&
                qx_flush_market_data_wal(engine) != QX_STATUS_OK) {
                std::fprintf(stderr, "qx-replay: the write-ahead log could not be flushed\n");
                ++figures.refused;
            }
        }
        if (options.progress_lines) {
            const auto now = std::chrono::steady_clock::now();
            if (now - last_progress_line >= kProgressEvery) {
                last_progress_line = now;
                progress_line();
            }
        }
        if (progress && ++batches % 16 == 0) {
            const int percent = static_cast<int>(feed.progress() * 100);
            if (percent != shown_percent) {
                shown_percent = percent;
                std::fprintf(stderr, "\r  replaying: %llu events (%3d%% of the input read)",
                             static_cast<unsigned long long>(figures.events), percent);
            }
        }
    }
    figures.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (shown_percent >= 0) {
        std::fprintf(stderr, "\n");
    }
    if (options.progress_lines && !feed.error()) {
        progress_line();  // the whole input: a reader can close its bar at 100 %
    }
    print_warnings();
    if (feed.error()) {
        // A bad row under --strict, a row too far out of order, a file that failed mid-way:
        // what was replayed is incomplete, so no summary is given.
        std::fprintf(stderr, "qx-replay: %s\n", feed.error()->message.c_str());
        if (!options.record_wal.empty()) {
            (void)qx_shutdown_market_data_wal(engine);
        }
        qx_engine_stop(engine);
        qx_engine_destroy(engine);
        return static_cast<int>(feed.error()->failure);
    }

    if (!options.record_wal.empty() && qx_flush_market_data_wal(engine) != QX_STATUS_OK) {
        std::fprintf(stderr, "qx-replay: the write-ahead log could not be flushed\n");
        ++figures.refused;
    }
    const auto summary = replay::build_summary(engine, input, figures);
    if (!options.record_wal.empty() && qx_shutdown_market_data_wal(engine) != QX_STATUS_OK) {
        std::fprintf(stderr, "qx-replay: the write-ahead log reported an error at shutdown\n");
        ++figures.refused;
    }
    qx_engine_stop(engine);
    qx_engine_destroy(engine);
    std::string features_error;
    const bool features_written = !features || features->finish(features_error);

    if (!options.quiet) {
        std::printf("%s: %llu events for %zu instruments\n", qx_build_info(),
                    static_cast<unsigned long long>(figures.events), input.instruments.size());
        replay::print_summary(summary);
    }
    if (!options.json_out.empty()) {
        const std::string out_text = replay::summary_json(summary) + "\n";
        if (options.json_out == "-") {
            std::fwrite(out_text.data(), 1, out_text.size(), stdout);
        } else {
            std::ofstream out(options.json_out);
            out << out_text;
            if (!out) {
                std::fprintf(stderr, "qx-replay: cannot write %s\n", options.json_out.c_str());
                return replay::kExitUnreadable;
            }
        }
    }
    if (!features_written) {
        std::fprintf(stderr, "qx-replay: %s\n", features_error.c_str());
        return replay::kExitUnreadable;
    }
    return figures.refused == 0 ? replay::kExitOk : replay::kExitRefused;
}
