/*
 * Splits the text at each comma found after the previous one, trims every piece and keeps only the
 * non-empty ones.
 */
#include "support/csv.h"

#include "support/utf8.h"

namespace qx {

std::vector<std::string> parse_csv(std::string_view text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        // With no comma left, npos takes the rest of the text, so "a,b," ends on an empty piece
        // that is dropped.
        const std::string_view piece = text.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        const std::string_view trimmed = trim_unicode_whitespace(piece);
        if (!trimmed.empty()) {
            out.emplace_back(trimmed);
        }
        if (comma == std::string_view::npos) {
            return out;
        }
        start = comma + 1;
    }
}

}  // namespace qx
