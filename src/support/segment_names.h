// Names of the numbered segment files of a write-ahead log: a prefix, the segment id in
// decimal zero-padded to a minimum width, a suffix ("segment-00000000000000000001.qxmw",
// "wal-000000000001.qxwal"). Each log names its format once; reading a name back tells apart
// names that are not segment names at all from segment names whose number is bad, so that each
// log can decide what a bad number means to it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qx {

struct SegmentNameFormat {
    std::string_view prefix;
    std::string_view suffix;
    std::size_t min_digits = 1;  // zero padding up to this many digits; longer ids in full
};

// prefix + id (zero-padded to min_digits) + suffix.
std::string format_segment_name(const SegmentNameFormat& format, std::uint64_t id);

struct ParsedSegmentName {
    enum class Match : std::uint8_t {
        None,       // not a segment name: the prefix or the suffix is missing
        BadNumber,  // prefix and suffix, but between them no decimal number of 64 bits
        Id,         // a segment name; `id` holds its number
    };
    Match match = Match::None;
    std::uint64_t id = 0;
};

// Reads a directory entry's name. Between prefix and suffix (which must not overlap) there must
// be one optional '+' and at least one decimal digit fitting 64 bits; padding is optional and
// any width is accepted.
ParsedSegmentName parse_segment_name(const SegmentNameFormat& format,
                                     std::string_view name) noexcept;

}  // namespace qx
