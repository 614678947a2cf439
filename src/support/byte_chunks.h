// An append-only byte store in large fixed chunks: appending never moves what is already held
// (no copy of the whole store as it grows, no doubling slack), and each piece is addressed by
// one 64-bit position. A piece never straddles two chunks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace qx {

class ByteChunks {
  public:
    // 64 KiB: below the allocator's default mmap threshold, so chunks come from the heap, and
    // large against the pieces stored (at most a few hundred bytes), so the unused tail a chunk
    // is left with when the next piece does not fit stays small.
    static constexpr std::size_t kChunkBytes = std::size_t{1} << 16;

    // Copies `bytes` (at most kChunkBytes) and returns its position.
    std::uint64_t append(std::span<const std::uint8_t> bytes) {
        if (chunks_.empty() || kChunkBytes - filled_.back() < bytes.size()) {
            chunks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(kChunkBytes));
            filled_.push_back(0);
        }
        std::uint32_t& used = filled_.back();
        const std::uint64_t position = (chunks_.size() - 1) * kChunkBytes + used;
        if (!bytes.empty()) {
            std::memcpy(chunks_.back().get() + used, bytes.data(), bytes.size());
        }
        used += static_cast<std::uint32_t>(bytes.size());
        return position;
    }

    // Where the piece appended after the one ending at `end` starts: `end` itself, or the
    // start of the next chunk when `end` is the filled end of its chunk.
    std::uint64_t following(std::uint64_t end) const noexcept {
        const std::uint64_t chunk = end / kChunkBytes;
        const std::uint64_t offset = end % kChunkBytes;
        if (offset != 0 && offset == filled_[chunk]) {
            return (chunk + 1) * kChunkBytes;
        }
        return end;
    }

    // The bytes from `position` to the end of its chunk.
    const std::uint8_t* at(std::uint64_t position) const noexcept {
        return chunks_[position / kChunkBytes].get() + position % kChunkBytes;
    }
    std::uint8_t* at(std::uint64_t position) noexcept {
        return chunks_[position / kChunkBytes].get() + position % kChunkBytes;
    }

    std::size_t chunk_count() const noexcept { return chunks_.size(); }

  private:
    std::vector<std::unique_ptr<std::uint8_t[]>> chunks_;
    std::vector<std::uint32_t> filled_;  // bytes used in each chunk
};

}  // namespace qx
