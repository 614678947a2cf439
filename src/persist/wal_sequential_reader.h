// Reading a log file front to back through one buffer, so a file of small frames costs a few
// large reads instead of two system calls per frame.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "persist/wal_io_error.h"
#include "support/fs.h"

namespace qx::persist::wal {

class SequentialReader {
  public:
    explicit SequentialReader(fs::File& file) : file_(file), buf_(kBufferBytes) {}

    // Hands the next `n` bytes (fewer only at end of file) to `sink` as contiguous pieces and
    // returns how many were delivered.
    template <typename Sink>
    Result<std::size_t> consume(std::size_t n, Sink&& sink) {
        std::size_t done = 0;
        while (done < n) {
            if (pos_ == len_) {
                fs::Result<std::size_t> got = file_.read_some(buf_.data(), buf_.size());
                if (!got) {
                    return Unexpected(Error::os(got.error()));
                }
                if (*got == 0) {
                    break;
                }
                pos_ = 0;
                len_ = *got;
            }
            const std::size_t take = std::min(n - done, len_ - pos_);
            sink(buf_.data() + pos_, take);
            pos_ += take;
            done += take;
        }
        return done;
    }

  private:
    static constexpr std::size_t kBufferBytes = 1 << 16;
    fs::File& file_;
    std::vector<std::uint8_t> buf_;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
};

}  // namespace qx::persist::wal
