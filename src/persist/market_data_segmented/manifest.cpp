/*
 * Turns the segment list into the manifest text and writes it next to the segments.
 * format_manifest emits a fixed header line, the next sequence and chain value, one
 * comma-separated row per segment holding only the file name rather than the full path, and a
 * final FNV-1a checksum line. write_manifest formats first and touches the disk only when
 * formatting succeeded.
 */
#include "persist/market_data_segmented/manifest.h"

#include <string_view>

#include "support/fnv.h"
#include "support/fs.h"
#include "support/utf8.h"

namespace qx::persist::wal {
namespace {

// Each number is followed by a comma, so the file name is always the last field of a row and needs
// no terminator.
void append_field(std::string& out, std::uint64_t v) {
    out += std::to_string(v);
    out += ',';
}

}  // namespace

Result<std::string> format_manifest(const std::vector<MarketDataWalSegmentMetadata>& segments,
                                    std::uint64_t next_sequence, std::uint32_t chain_value) {
    std::string text = "QXMMS1\n";
    text +=
        "next=" + std::to_string(next_sequence) + ",previous=" + std::to_string(chain_value) + "\n";
    for (const MarketDataWalSegmentMetadata& m : segments) {
        const std::size_t slash = m.path.rfind('/');
        const std::string_view name = slash == std::string::npos
                                          ? std::string_view(m.path)
                                          : std::string_view(m.path).substr(slash + 1);
        // An empty name (a path ending in '/'), "." or ".." names no file, so these fail just like
        // non-UTF-8 names, and no manifest text is produced at all.
        if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) {
            return Unexpected(Error::invalid_data("market-data WAL segment filename is not UTF-8"));
        }
        append_field(text, m.id);
        // An empty segment has no sequences and is written as 0, a value no frame carries because
        // the log numbers frames from 1.
        append_field(text, m.first_sequence.value_or(0));
        append_field(text, m.last_sequence.value_or(0));
        append_field(text, m.frames);
        append_field(text, m.bytes);
        append_field(text, m.last_checksum);
        text += m.sealed ? "1," : "0,";
        text += name;
        text += '\n';
    }
    // The checksum covers every byte appended before this line, including the last row's line
    // feed.
    text += "checksum=" + std::to_string(fnv1a32(text)) + "\n";
    return text;
}

Status write_manifest(const SegmentedMarketDataWalConfig& config,
                      const std::vector<MarketDataWalSegmentMetadata>& segments,
                      std::uint64_t next_sequence, std::uint32_t chain_value) {
    Result<std::string> text = format_manifest(segments, next_sequence, chain_value);
    if (!text) {
        return Unexpected(text.error());
    }
    // Nothing is written when formatting fails, so a bad segment name leaves the previous manifest
    // in place.
    fs::Status w = fs::write_file_atomic(fs::join(config.segment_root, kManifestFileName), *text,
                                         config.sync_manifest);
    if (!w) {
        return Unexpected(Error::os(w.error()));
    }
    return {};
}

}  // namespace qx::persist::wal
