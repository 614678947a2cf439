/*
 * Splits one CSV line by walking it once with a cursor. Each field is written into the caller's
 * vector, reusing the strings already there, so calling this for every row of a file does not
 * allocate anew each time. For each field it skips leading blanks and reads either a quoted field
 * (to its closing quote, a doubled quote kept as one) or a plain field (to the delimiter, trailing
 * blanks trimmed), then steps over one delimiter. At the end the vector is cut to the number of
 * fields read.
 */
#include "replay/csv_fields.h"

namespace replay {
namespace {

bool blank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::string split_csv_line(std::string_view line, char delimiter,
                           std::vector<std::string>& fields) {
    if (!line.empty() && line.back() == '\r') {
        line.remove_suffix(1);
    }
    std::size_t count = 0;
    std::size_t at = 0;
    for (;;) {
        if (fields.size() == count) {
            fields.emplace_back();
        }
        std::string& field = fields[count++];
        field.clear();
        // The delimiter test matters when the delimiter is a tab: without it, a tab would be
        // skipped as a blank and two fields would run together.
        while (at < line.size() && blank(line[at]) && line[at] != delimiter) {
            ++at;
        }
        if (at < line.size() && line[at] == '"') {
            ++at;
            for (;;) {
                if (at >= line.size()) {
                    // count was already incremented for this field, so the message numbers fields
                    // from 1.
                    return "a quote in field " + std::to_string(count) + " is not closed";
                }
                if (line[at] == '"') {
                    if (at + 1 < line.size() && line[at + 1] == '"') {
                        field += '"';
                        at += 2;
                        continue;
                    }
                    ++at;
                    break;
                }
                field += line[at++];
            }
            while (at < line.size() && blank(line[at]) && line[at] != delimiter) {
                ++at;
            }
            // Only blanks may follow a closing quote before the delimiter, so "a"b is rejected
            // rather than joined into one field.
            if (at < line.size() && line[at] != delimiter) {
                return "text after the closing quote of field " + std::to_string(count);
            }
        } else {
            const std::size_t start = at;
            while (at < line.size() && line[at] != delimiter) {
                ++at;
            }
            std::size_t end = at;
            while (end > start && blank(line[end - 1]) && line[end - 1] != delimiter) {
                --end;
            }
            field.assign(line.substr(start, end - start));
        }
        // A line ending right after a delimiter still loops once more: "a," gives two fields, the
        // second empty. An empty line gives one empty field.
        if (at >= line.size()) {
            break;
        }
        ++at;  // the delimiter
    }
    fields.resize(count);
    return {};
}

}  // namespace replay
