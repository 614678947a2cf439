// The feature time series of a replay (--features FILE): per instrument, rows of the headline
// analytics read back through the public C getters, at fixed intervals of exchange time or
// after every trade.
//
// Interval rows (every_ns > 0): boundaries are the multiples of every_ns in exchange time.
// When an event of an instrument arrives whose exchange time is at or past the instrument's
// next boundary, a row is written before the event is pushed: it carries the state just
// before that event and is stamped with the newest boundary at or before the event's exchange
// time. An instrument quiet for several intervals thus gets one row, at the newest boundary
// passed (its state did not change at the earlier ones; forward-fill for a regular grid). The
// first event of an instrument opens its first interval and writes no row; the interval
// after its last event never closes and writes no row. An event whose exchange time is before
// a boundary already written (events are merged by receive time) writes no row.
//
// Event rows (every_ns == 0): one row after every trade the engine accepted, stamped with the
// trade's exchange time and carrying the state just after it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "qx/qx.h"
#include "replay/replay_event.h"

namespace replay {

enum class FeatureFormat { Csv, JsonLines };

class FeatureWriter {
  public:
    // Opens (truncates) `path` ("-": standard output) and, for CSV, writes the header row. Null
    // with `error` set when the file cannot be opened.
    static std::unique_ptr<FeatureWriter> open(const std::string& path, FeatureFormat format,
                                               std::uint64_t every_ns, std::string& error);
    ~FeatureWriter();
    FeatureWriter(const FeatureWriter&) = delete;
    FeatureWriter& operator=(const FeatureWriter&) = delete;

    // Called around each push of event `e`; `instrument` is the entry of e.instrument in the
    // input's table (the writer keeps its clocks by that index). `accepted` tells whether the
    // engine took the event.
    void before_event(const qx_engine_t* engine, const Instrument& instrument,
                      const ReplayEvent& e);
    void after_event(const qx_engine_t* engine, const Instrument& instrument, const ReplayEvent& e,
                     bool accepted);

    // Flushes and closes the file; false with `error` set when anything could not be written.
    bool finish(std::string& error);

    std::uint64_t rows() const { return rows_; }

  private:
    FeatureWriter(std::FILE* file, std::string path, FeatureFormat format, std::uint64_t every_ns);
    void write_row(const qx_engine_t* engine, const Instrument& instrument, std::uint64_t ts_ns);

    struct Clock {
        bool started = false;
        std::uint64_t next_boundary = 0;
    };

    std::FILE* file_;
    std::string path_;
    FeatureFormat format_;
    std::uint64_t every_ns_;
    std::vector<Clock> clocks_;      // by instrument index
    std::vector<std::string> docs_;  // the getters' documents of the row being written
    std::vector<char> buf_;
    std::string line_;
    std::uint64_t rows_ = 0;
};

// The column names in file order (the CSV header, the JSON-lines keys).
std::vector<std::string> feature_columns();

}  // namespace replay
