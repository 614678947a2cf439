/*
 * Encodes a text as one directory name in up to three steps. An ordinary text is kept as is;
 * anything else is escaped; a result over 255 bytes is shortened to a prefix plus a 128-bit hash
 * built from two SipHash-2-4 runs with different keys. decode_path_component reverses only the
 * ordinary and escaped forms and rejects any name the encoder would not produce, so each accepted
 * name maps back to exactly one text.
 */
#include "persist/path_component.h"

#include <algorithm>

#include "support/siphash.h"

namespace qx::persist {
namespace {

// Escapes use upper-case hex, the only case hex_value accepts; the hash digits use lower case.
constexpr char kHex[] = "0123456789ABCDEF";
constexpr char kLowerHex[] = "0123456789abcdef";

// Shortened names: "%~" + prefix + "~" + 32 hex digits.
constexpr std::string_view kShortMarker = "%~";
constexpr std::size_t kHashDigits = 32;
// 255 − 2 − 1 − 32 = 220, the longest prefix that still keeps a shortened name within 255 bytes.
constexpr std::size_t kMaxPrefixBytes =
    kMaxPathComponentBytes - kShortMarker.size() - 1 - kHashDigits;
// The two halves of the 128-bit name hash. Changing them would lose every shortened directory
// written before, so they are fixed for good.
constexpr SipHashKey kNameHashLow{0x716d2d73746f7265ULL, 0x2d6e616d652d3031ULL};
constexpr SipHashKey kNameHashHigh{0x716d2d73746f7265ULL, 0x2d6e616d652d3032ULL};

bool is_plain_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

// "." and ".." are excluded because as path components they would name the current or parent
// directory.
bool is_ordinary(std::string_view text) {
    return !text.empty() && text != "." && text != ".." &&
           std::all_of(text.begin(), text.end(), is_plain_byte);
}

// Lower-case hex is rejected, so "%2f" fails to decode and each byte has a single escaped
// spelling.
int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

void append_hex64(std::string& out, std::uint64_t v) {
    // Emits 16 nibbles, most significant first, always padded to 16 digits.
    for (int shift = 60; shift >= 0; shift -= 4) {
        out.push_back(kLowerHex[(v >> shift) & 0xF]);
    }
}

// The shortened form of `text`, whose ordinary or escaped form `encoded` is too long.
std::string shortened(std::string_view text, std::string_view encoded) {
    std::string_view body = encoded;
    // Drops the escaped form's leading '%'; an ordinary form has none to drop.
    if (!body.empty() && body.front() == '%') {
        body.remove_prefix(1);
    }
    std::size_t cut = std::min(body.size(), kMaxPrefixBytes);
    // Step back over a "%XX" escape that the cut would split.
    for (std::size_t back = 1; back <= 2 && back <= cut; ++back) {
        if (body[cut - back] == '%') {
            cut -= back;
            break;
        }
    }
    std::string out(kShortMarker);
    out.reserve(kMaxPathComponentBytes);
    out.append(body.substr(0, cut));
    out.push_back('~');
    // The hash is taken over the original text, not the encoded form. High half first, then low
    // half, gives 32 digits.
    append_hex64(out, siphash24(text, kNameHashHigh));
    append_hex64(out, siphash24(text, kNameHashLow));
    return out;
}

std::string escaped(std::string_view text) {
    std::string out = "%";
    // The reserve covers the worst case of three output bytes per input byte, plus the leading
    // '%'.
    out.reserve(1 + text.size() * 3);
    for (const char c : text) {
        if (is_plain_byte(c)) {
            out.push_back(c);
        } else {
            const auto b = static_cast<unsigned char>(c);
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0xF]);
        }
    }
    return out;
}

}  // namespace

std::string encode_path_component(std::string_view text) {
    // For example, "BTC/USD" is not ordinary and becomes "%BTC%2FUSD", which fits, so it is
    // returned without shortening.
    std::string encoded = is_ordinary(text) ? std::string(text) : escaped(text);
    if (encoded.size() > kMaxPathComponentBytes) {
        return shortened(text, encoded);
    }
    return encoded;
}

std::optional<std::string> decode_path_component(std::string_view name) {
    // A name without the leading '%' is valid only if it is ordinary. Shortened names start "%~"
    // and fail in the loop below, because '~' is neither plain nor '%'.
    if (name.empty() || name.front() != '%') {
        return is_ordinary(name) ? std::optional<std::string>(name) : std::nullopt;
    }
    std::string out;
    for (std::size_t i = 1; i < name.size(); ++i) {
        const char c = name[i];
        if (is_plain_byte(c)) {
            out.push_back(c);
            continue;
        }
        // An escape needs '%' and two more bytes, so fewer than three remaining bytes make the
        // name invalid.
        if (c != '%' || name.size() - i < 3) {
            return std::nullopt;
        }
        const int hi = hex_value(name[i + 1]);
        const int lo = hex_value(name[i + 2]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        const char decoded = static_cast<char>(hi * 16 + lo);
        // For example, "%%41" would decode to "A", but the encoder writes "A" literally, so
        // accepting it would give one text two names.
        if (is_plain_byte(decoded)) {
            return std::nullopt;  // such bytes are never escaped
        }
        out.push_back(decoded);
        i += 2;
    }
    // For example, "%abc" would decode to "abc", which encodes as plain "abc". A lone "%" decodes
    // to the empty text, which is not ordinary and so is accepted.
    if (is_ordinary(out)) {
        return std::nullopt;  // an ordinary text is never escaped
    }
    return out;
}

}  // namespace qx::persist
