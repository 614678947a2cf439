// A JSON-lines file read as an event stream: its lines come from a line reader
// (replay/line_reader.h), and each line is read as a row (replay/jsonl_row.h). The file is
// checked when the stream is made and opened through the replay's file pool only while it is
// read.
//
// A line that is not a row is a bad row (EventStream::bad_row): skipped, counted and listed
// with its file, line and reason, or under ReadRules::strict the end of the read. A last line
// without its line feed that does not parse is an incomplete row - a file still being written -
// and is only counted and listed. A line longer than kMaxRowBytes is a bad row too, passed
// over without being held in memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "replay/event_stream.h"
#include "replay/jsonl_row.h"
#include "replay/line_reader.h"

namespace replay {

class JsonlStream final : public EventStream {
  public:
    // The stream of `path`, whose rows have `shape`; `instrument` is the instrument of a store
    // file. The file is opened to check that it can be read and closed again: it is opened for
    // good when it is read. Null with the context's error set when it cannot be opened.
    static std::unique_ptr<JsonlStream> open(ReadContext& context, const std::string& path,
                                             RowShape shape, std::uint32_t instrument);

    std::uint64_t size_bytes() const override { return lines_.size_bytes(); }

  protected:
    bool read_event(ReplayEvent& e) override;
    std::string position() const override;

  private:
    JsonlStream(ReadContext& context, const std::string& path, RowShape shape,
                std::uint32_t instrument, const FileIdentity& identity);

    RowShape shape_;
    std::uint32_t instrument_;
    LineReader lines_;
    JsonlRow row_;
};

}  // namespace replay
