// Splitting a comma-separated list as configuration values write it ("a, b,c").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qx {

// Splits at every comma, trims the Unicode white space around each piece and drops the pieces
// left empty (so doubled, leading and trailing commas add nothing), keeping their order.
// Quotes have no meaning here: they stay part of the piece.
std::vector<std::string> parse_csv(std::string_view text);

}  // namespace qx
