/*
 * Builds and reads back segment file names. format_segment_name writes the prefix, the decimal id
 * padded with zeros and the suffix. parse_segment_name checks the prefix and suffix and then hands
 * the text between them to parse_unsigned_decimal.
 */
#include "support/segment_names.h"

#include <optional>

#include "support/decimal.h"

namespace qx {

std::string format_segment_name(const SegmentNameFormat& format, std::uint64_t id) {
    const std::string digits = std::to_string(id);
    std::string name;
    name.reserve(format.prefix.size() + format.min_digits + digits.size() + format.suffix.size());
    name.append(format.prefix);
    // Padding is added only below min_digits: with min_digits 4, the id 7 gives "0007" and 12345
    // stays "12345".
    if (digits.size() < format.min_digits) {
        name.append(format.min_digits - digits.size(), '0');
    }
    name.append(digits);
    name.append(format.suffix);
    return name;
}

ParsedSegmentName parse_segment_name(const SegmentNameFormat& format,
                                     std::string_view name) noexcept {
    using Match = ParsedSegmentName::Match;
    // The length check keeps prefix and suffix from sharing characters: with prefix "a" and suffix
    // "ab", the name "ab" is no match.
    if (name.size() < format.prefix.size() + format.suffix.size() ||
        !name.starts_with(format.prefix) || !name.ends_with(format.suffix)) {
        return {};
    }
    const std::string_view digits = name.substr(
        format.prefix.size(), name.size() - format.prefix.size() - format.suffix.size());
    const std::optional<std::uint64_t> id = parse_unsigned_decimal(digits);
    if (!id) {
        return {Match::BadNumber, 0};
    }
    return {Match::Id, *id};
}

}  // namespace qx
