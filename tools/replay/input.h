// What qx-replay learnt from its inputs while reading them: the instruments, and what it had
// to leave out or could not read cleanly. The events themselves flow through the streams
// (replay/event_stream.h) without being kept.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "replay/replay_event.h"

namespace replay {

// A row (or a run of log frames) that was left out, with where it was and why.
struct BadRow {
    std::string file;
    std::uint64_t line = 0;  // 1-based; 0 when the place is a whole log
    std::string reason;
};

// A damaged write-ahead-log root replayed up to its first damage (--allow-damaged).
struct DamagedLog {
    std::string root;
    std::string damage;                  // where and what, e.g. "segment 2 (...), frame 3 ..."
    std::uint64_t replayed_records = 0;  // records of the clean prefix
    std::uint64_t skipped_frames = 0;    // complete frames at or after the damage
};

// How to read: what is fatal and what is skipped.
struct ReadRules {
    bool strict = false;         // the first bad row ends the run
    bool allow_damaged = false;  // replay the clean prefix of a damaged log instead of refusing
};

// Why reading stopped; each kind has its own exit status.
enum class ReadFailure {
    Unreadable = 1,  // a missing input, a file or directory that cannot be read
    Mapping = 2,     // a CSV file lacking a column its mapping names (a usage error)
    DamagedLog = 4,  // a damaged write-ahead-log root, without --allow-damaged
    StrictRow = 5,   // a bad row under --strict
    OutOfOrder = 6,  // a row later than the streaming reader can put back in order
};

struct ReadError {
    ReadFailure failure = ReadFailure::Unreadable;
    std::string message;
};

// The bad rows listed one by one in the summary; further ones are only counted.
inline constexpr std::size_t kListedBadRows = 20;

struct Input {
    std::vector<Instrument> instruments;
    std::uint64_t skipped_rows = 0;     // bad rows (and undecodable log frames), left out
    std::uint64_t incomplete_rows = 0;  // last lines cut short (a file still being written)
    std::vector<BadRow> bad_rows;       // the first kListedBadRows of both kinds
    std::vector<DamagedLog> damaged_logs;
    std::vector<std::string> warnings;  // qx-replay prints them once the inputs are read

    // The index of the instrument, added on first sight; shared by all inputs, so an
    // instrument found in several inputs is one instrument.
    std::uint32_t instrument(const std::string& venue, const std::string& symbol);

    void note_bad_row(BadRow row);
    void warn(std::string text);

  private:
    std::map<std::pair<std::string, std::string>, std::uint32_t> index_;
};

}  // namespace replay
