#include "replay/jsonl_stream.h"

#include <cstring>
#include <utility>

namespace replay {
namespace {

constexpr std::size_t kReadBytes = 64 * 1024;

}  // namespace

std::unique_ptr<JsonlStream> JsonlStream::open(ReadContext& context, const std::string& path,
                                               RowShape shape, std::uint32_t instrument) {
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
      file_(context.files, path, identity),
      size_(identity.size) {}

std::string JsonlStream::position() const {
    return file_.path() + ":" + std::to_string(line_no_);
}

bool JsonlStream::refill() {
    if (pos_ > 0) {
        std::memmove(buf_.data(), buf_.data() + pos_, len_ - pos_);
        len_ -= pos_;
        pos_ = 0;
    }
    if (buf_.size() - len_ < kReadBytes / 2) {
        buf_.resize(buf_.size() + kReadBytes);
    }
    qx::fs::Result<std::size_t> got = file_.read_some(buf_.data() + len_, buf_.size() - len_);
    if (!got) {
        context_.error =
            ReadError{ReadFailure::Unreadable, "cannot read " + file_.path() + ": " + got.error()};
        return false;
    }
    if (*got == 0) {
        eof_ = true;
        file_.close();  // nothing more to read: give the descriptor back
    }
    len_ += *got;
    context_.bytes_read += *got;
    return true;
}

bool JsonlStream::next_line(std::string_view& line, bool& unterminated) {
    std::size_t scanned = pos_;  // bytes from pos_ on known to hold no line feed
    bool oversized = false;      // passing over a line longer than kMaxRowBytes
    for (;;) {
        const char* start = buf_.data() + pos_;
        const void* nl =
            scanned < len_ ? std::memchr(buf_.data() + scanned, '\n', len_ - scanned) : nullptr;
        if (nl != nullptr) {
            const std::size_t end =
                static_cast<std::size_t>(static_cast<const char*>(nl) - buf_.data());
            ++line_no_;
            unterminated = false;
            line = std::string_view(start, end - pos_);
            pos_ = end + 1;
            if (oversized) {
                line = {};
                return bad_row("longer than " + std::to_string(kMaxRowBytes) + " bytes", false) &&
                       next_line(line, unterminated);
            }
            return true;
        }
        if (eof_) {
            if (pos_ == len_ && !oversized) {
                // Every line is read: the buffer is not needed again, and a store of many
                // small files keeps no buffer per file once it is read.
                std::vector<char>().swap(buf_);
                pos_ = len_ = 0;
                return false;
            }
            ++line_no_;
            unterminated = true;
            line = std::string_view(start, len_ - pos_);
            pos_ = len_;
            if (oversized) {
                line = {};
                return bad_row("longer than " + std::to_string(kMaxRowBytes) + " bytes", true) &&
                       next_line(line, unterminated);
            }
            return true;
        }
        if (len_ - pos_ >= kMaxRowBytes) {
            oversized = true;  // drop what is held of the line and look for its end
            pos_ = len_;
        }
        scanned = len_ - pos_;
        if (!refill()) {
            return false;
        }
        scanned += pos_;
    }
}

bool JsonlStream::bad_row(std::string why, bool unterminated) {
    Input& input = context_.input;
    if (unterminated) {
        // A row cut short at the end: the writer has not finished it yet.
        ++input.incomplete_rows;
        input.note_bad_row({file_.path(), line_no_, "incomplete last row: " + why});
        return true;
    }
    if (context_.rules.strict) {
        context_.error = ReadError{ReadFailure::StrictRow, position() + ": " + why};
        return false;
    }
    ++input.skipped_rows;
    input.note_bad_row({file_.path(), line_no_, std::move(why)});
    return true;
}

bool JsonlStream::read_event(ReplayEvent& e) {
    std::string_view line;
    bool unterminated = false;
    while (next_line(line, unterminated)) {
        if (line.empty()) {
            continue;
        }
        std::string why = parse_jsonl_row(line, shape_, row_);
        if (!why.empty()) {
            if (!bad_row(std::move(why), unterminated)) {
                return false;
            }
            continue;
        }
        e = row_.event;
        Input& input = context_.input;
        e.instrument =
            shape_ == RowShape::Combined ? input.instrument(row_.venue, row_.symbol) : instrument_;
        Instrument& inst = input.instruments[e.instrument];
        ++(e.is_trade ? inst.trades : inst.book_updates);
        return true;
    }
    return false;
}

}  // namespace replay
