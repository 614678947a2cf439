// Splitting one line of a CSV file into its fields: fields are separated by one delimiter
// character; a field may be quoted ("a, b", with a doubled quote "" standing for one quote);
// spaces and tabs around an unquoted field, and a carriage return ending the line, are not
// part of it. A quoted field cannot hold a line break: rows are lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace replay {

// Splits `line` into `fields` (reusing their storage). Returns an empty text, or why the line
// cannot be split (a quote left open, text after a closing quote).
std::string split_csv_line(std::string_view line, char delimiter, std::vector<std::string>& fields);

}  // namespace replay
