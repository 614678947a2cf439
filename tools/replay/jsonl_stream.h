// A JSON-lines file read as an event stream: lines are cut from a buffer filled by large reads,
// so a file of any size costs one buffer, and each line is read as a row (replay/jsonl_row.h).
// The file is checked when the stream is made and opened through the replay's file pool
// (replay/file_pool.h) only while it is read; the buffer is given back at its end.
//
// A line that is not a row is a bad row: skipped, counted and listed with its file, line and
// reason, or under ReadRules::strict the end of the read (ReadFailure::StrictRow). A last line
// without its line feed that does not parse is an incomplete row - a file still being written -
// and is only counted and listed. A line longer than kMaxRowBytes is a bad row too, passed
// over without being held in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "replay/event_stream.h"
#include "replay/file_pool.h"
#include "replay/jsonl_row.h"

namespace replay {

inline constexpr std::size_t kMaxRowBytes = 1 << 20;

class JsonlStream final : public EventStream {
  public:
    // The stream of `path`, whose rows have `shape`; `instrument` is the instrument of a store
    // file. The file is opened to check that it can be read and closed again: it is opened for
    // good when it is read. Null with the context's error set when it cannot be opened.
    static std::unique_ptr<JsonlStream> open(ReadContext& context, const std::string& path,
                                             RowShape shape, std::uint32_t instrument);

    std::uint64_t size_bytes() const override { return size_; }

  protected:
    bool read_event(ReplayEvent& e) override;
    std::string position() const override;

  private:
    JsonlStream(ReadContext& context, const std::string& path, RowShape shape,
                std::uint32_t instrument, const FileIdentity& identity);

    // The next line without its line feed; false at the end of the file or on a read error.
    bool next_line(std::string_view& line, bool& unterminated);
    bool refill();
    bool bad_row(std::string why, bool unterminated);

    RowShape shape_;
    std::uint32_t instrument_;
    PooledFile file_;
    std::uint64_t size_;
    std::vector<char> buf_;
    std::size_t pos_ = 0;  // start of the unread bytes in buf_
    std::size_t len_ = 0;  // end of the bytes read into buf_
    bool eof_ = false;
    std::uint64_t line_no_ = 0;
    JsonlRow row_;
};

}  // namespace replay
