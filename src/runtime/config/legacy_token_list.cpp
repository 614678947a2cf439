#include "runtime/config/legacy_token_list.h"

#include <optional>
#include <string_view>

#include "runtime/config/config_values.h"
#include "support/csv.h"
#include "support/utf8.h"

namespace qx {
namespace {

// Splits the inside of an array at the commas outside quotes. nullopt when a quote is left open.
// Inside double quotes a backslash takes the next character with it.
std::optional<std::vector<std::string_view>> split_list_items(std::string_view inner) {
    std::vector<std::string_view> items;
    char quote = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        const char c = inner[i];
        if (quote != 0) {
            if (quote == '"' && c == '\\') {
                ++i;
            } else if (c == quote) {
                quote = 0;
            }
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == ',') {
            items.push_back(inner.substr(start, i - start));
            start = i + 1;
        }
    }
    if (quote != 0) {
        return std::nullopt;
    }
    items.push_back(inner.substr(start));
    return items;
}

// One array item: bare text as written, a single-quoted literal, or a double-quoted text whose
// escapes \" \\ \t \n \r are read (other escapes stay as written). nullopt when text follows
// the closing quote.
std::optional<std::string> read_list_item(std::string_view item) {
    item = trim_unicode_whitespace(item);
    if (item.empty() || (item.front() != '"' && item.front() != '\'')) {
        return std::string(item);
    }
    const char quote = item.front();
    std::string out;
    for (std::size_t i = 1; i < item.size(); ++i) {
        const char c = item[i];
        if (c == quote) {
            return i + 1 == item.size() ? std::optional<std::string>(std::move(out)) : std::nullopt;
        }
        if (quote == '"' && c == '\\' && i + 1 < item.size()) {
            const char e = item[++i];
            switch (e) {
                case 't':
                    out += '\t';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case '"':
                case '\\':
                    out += e;
                    break;
                default:
                    out += '\\';
                    out += e;
                    break;
            }
            continue;
        }
        out += c;
    }
    return std::nullopt;  // never closed
}

}  // namespace

Expected<std::vector<std::string>, RuntimeError> legacy_token_list(const std::string& value) {
    const std::string_view t = trim_unicode_whitespace(value);
    if (t.size() >= 2 && t.front() == '\'' && t.back() == '\'') {
        return parse_csv(t.substr(1, t.size() - 2));
    }
    if (t.empty() || t.front() != '[') {
        return parse_csv(value);
    }
    const auto invalid = [&value] {
        return Unexpected(RuntimeError::config("invalid list for audit_redact_tokens: " + value));
    };
    if (t.size() < 2 || t.back() != ']') {
        return invalid();
    }
    const auto items = split_list_items(t.substr(1, t.size() - 2));
    if (!items) {
        return invalid();
    }
    std::vector<std::string> tokens;
    for (const std::string_view raw : *items) {
        auto item = read_list_item(raw);
        if (!item) {
            return invalid();
        }
        const std::string_view token = trim_unicode_whitespace(*item);
        if (!token.empty()) {
            tokens.emplace_back(token);
        }
    }
    return tokens;
}

}  // namespace qx
