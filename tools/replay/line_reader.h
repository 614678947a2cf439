// Lines of one input file, cut from a buffer filled by large reads, so a file of any size costs
// one buffer. The file is opened through the replay's file pool (replay/file_pool.h) only while
// it is read, and the buffer is given back at its end. The text readers (JSON lines, mapped CSV,
// LOBSTER) all take their lines from here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "replay/event_stream.h"
#include "replay/file_pool.h"

namespace replay {

// A line longer than this is not held in memory: it is handed out as an oversized line.
inline constexpr std::size_t kMaxRowBytes = 1 << 20;

// One line, without its line feed.
struct Line {
    std::string_view text;      // valid until the next call; empty for an oversized line
    std::uint64_t number = 0;   // 1-based
    bool unterminated = false;  // the last line of the file, without its line feed
    bool oversized = false;     // longer than kMaxRowBytes: passed over, `text` is empty
};

class LineReader {
  public:
    // `path` was checked with check_input_file, which gave `identity`.
    LineReader(ReadContext& context, const std::string& path, const FileIdentity& identity);

    // The next line: true with `line` filled; false at the end of the file or when a read
    // failed (then the context's error is set).
    bool next(Line& line);

    const std::string& path() const noexcept { return file_.path(); }
    std::uint64_t size_bytes() const noexcept { return size_; }
    // The number of the line last handed out (0 before the first).
    std::uint64_t line_number() const noexcept { return line_no_; }

  private:
    bool refill();

    ReadContext& context_;
    PooledFile file_;
    std::uint64_t size_;
    std::vector<char> buf_;
    std::size_t pos_ = 0;  // start of the unread bytes in buf_
    std::size_t len_ = 0;  // end of the bytes read into buf_
    bool eof_ = false;
    std::uint64_t line_no_ = 0;
};

// The reason given for an oversized line.
std::string oversized_reason();

}  // namespace replay
