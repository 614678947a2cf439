#include "replay/line_reader.h"

#include <cstring>

namespace replay {
namespace {

constexpr std::size_t kReadBytes = 64 * 1024;

}  // namespace

std::string oversized_reason() {
    return "longer than " + std::to_string(kMaxRowBytes) + " bytes";
}

LineReader::LineReader(ReadContext& context, const std::string& path, const FileIdentity& identity)
    : context_(context), file_(context.files, path, identity), size_(identity.size) {}

bool LineReader::refill() {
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

bool LineReader::next(Line& line) {
    std::size_t scanned = pos_;  // bytes from pos_ on known to hold no line feed
    bool oversized = false;      // passing over a line longer than kMaxRowBytes
    for (;;) {
        const char* start = buf_.data() + pos_;
        const void* nl =
            scanned < len_ ? std::memchr(buf_.data() + scanned, '\n', len_ - scanned) : nullptr;
        if (nl != nullptr) {
            const std::size_t end =
                static_cast<std::size_t>(static_cast<const char*>(nl) - buf_.data());
            line.number = ++line_no_;
            line.unterminated = false;
            line.oversized = oversized;
            line.text = oversized ? std::string_view() : std::string_view(start, end - pos_);
            pos_ = end + 1;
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
            line.number = ++line_no_;
            line.unterminated = true;
            line.oversized = oversized;
            line.text = oversized ? std::string_view() : std::string_view(start, len_ - pos_);
            pos_ = len_;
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

}  // namespace replay
