// Configuration of the bounded background writer of the market-data write-ahead log.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qx::persist::wal {

inline constexpr std::string_view kDefaultWriterThreadName = "quorix-market-data-wal";

// The largest queue_capacity a writer accepts. Every slot is reserved (and touched) when the
// writer starts, so the queue is bounded like the library's other worker queues, whose storage
// stays within 1 GiB; a larger value is refused rather than allowed to exhaust memory.
inline constexpr std::size_t kMaxQueueCapacity = std::size_t{1} << 20;

struct BoundedMarketDataWriterConfig {
    // Name of the worker thread as the library reports it. The operating system keeps at most
    // 15 bytes of a thread name, so the worker's system name is this text cut to fit.
    std::string thread_name = std::string(kDefaultWriterThreadName);
    std::size_t queue_capacity = 4096;                 // commands the channel holds
    std::uint64_t queued_payload_capacity = 67108864;  // bytes of queued payloads (64 MiB)
};

}  // namespace qx::persist::wal
