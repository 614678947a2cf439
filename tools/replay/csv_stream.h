// A CSV file of trades or book updates, read through a column mapping (replay/csv_mapping.h)
// as an event stream. The header line is read when the stream is opened, so a file lacking a
// mapped column is refused before anything is replayed (ReadFailure::Mapping).
//
// Every other line is a row. A row that cannot be read - a quote left open, too few fields,
// a time, price, size, level or sequence that is not a number of its column's kind or not
// whole once scaled, an unknown side or action spelling, an empty or non-UTF-8 venue or
// symbol - is a bad row with the same rules as every text input (EventStream::bad_row): its
// file, line and reason listed, counted, or under --strict the end of the run. Empty lines
// are passed over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "replay/csv_mapping.h"
#include "replay/event_stream.h"
#include "replay/line_reader.h"

namespace replay {

class CsvStream final : public EventStream {
  public:
    // The stream of `path`, a file of `kind` read with `mapping`. Null with the context's
    // error set when the file cannot be opened or lacks a mapped column.
    static std::unique_ptr<CsvStream> open(ReadContext& context, const std::string& path,
                                           CsvKind kind, const CsvMapping& mapping);

    std::uint64_t size_bytes() const override { return lines_.size_bytes(); }

  protected:
    bool read_event(ReplayEvent& e) override;
    std::string position() const override;

  private:
    CsvStream(ReadContext& context, const std::string& path, CsvKind kind,
              const CsvMapping& mapping, const FileIdentity& identity);

    bool read_header();
    // Reads the fields of a row into `e` and names its instrument; an empty text or why not.
    std::string parse_row(ReplayEvent& e);

    CsvKind kind_;
    CsvMapping mapping_;
    CsvColumns columns_{};
    LineReader lines_;
    std::vector<std::string> fields_;
    std::int64_t time_scale_ = 1;  // nanoseconds per time unit (not for iso)
};

}  // namespace replay
