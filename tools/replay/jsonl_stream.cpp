/*
 * Turns a JSON-lines file into replay events. open checks the file before any stream is built.
 * read_event then pulls lines from the LineReader, parses each into the reused row_, and returns
 * the first row that parses. Oversized and unparsable lines go to bad_row, which decides whether
 * reading goes on; empty lines are skipped without a trace. Each event handed out raises its
 * instrument's trade or book-update count in the shared input.
 */
#include "replay/jsonl_stream.h"

#include <utility>

namespace replay {

std::unique_ptr<JsonlStream> JsonlStream::open(ReadContext& context, const std::string& path,
                                               RowShape shape, std::uint32_t instrument) {
    // When the check fails no stream is built, so the LineReader never takes a slot in the file
    // pool.
    qx::fs::Result<FileIdentity> identity = check_input_file(path);
    if (!identity) {
        context.error = ReadError{ReadFailure::Unreadable, identity.error()};
        return nullptr;
    }
    return std::unique_ptr<JsonlStream>(
        new JsonlStream(context, path, shape, instrument, *identity));
}

JsonlStream::JsonlStream(ReadContext& context, const std::string& path, RowShape shape,
                         std::uint32_t instrument, const FileIdentity& identity)
    : EventStream(context),
      shape_(shape),
      instrument_(instrument),
      lines_(context, path, identity) {}

std::string JsonlStream::position() const {
    return lines_.path() + ":" + std::to_string(lines_.line_number());
}

bool JsonlStream::read_event(ReplayEvent& e) {
    Line line;
    while (lines_.next(line)) {
        if (line.oversized) {
            // A false bad_row means reading must stop, for example under strict rules, and
            // read_event then ends with false.
            if (!bad_row(lines_.path(), line.number, oversized_reason(), line.unterminated)) {
                return false;
            }
            continue;
        }
        if (line.text.empty()) {
            continue;
        }
        std::string why = parse_jsonl_row(line.text, shape_, row_);
        if (!why.empty()) {
            if (!bad_row(lines_.path(), line.number, std::move(why), line.unterminated)) {
                return false;
            }
            continue;
        }
        e = row_.event;
        Input& input = context_.input;
        // Combined rows name their own venue and symbol, so the instrument is looked up per row;
        // every other shape uses the one index given to open.
        e.instrument =
            shape_ == RowShape::Combined ? input.instrument(row_.venue, row_.symbol) : instrument_;
        Instrument& inst = input.instruments[e.instrument];
        ++(e.is_trade ? inst.trades : inst.book_updates);
        return true;
    }
    return false;
}

}  // namespace replay
