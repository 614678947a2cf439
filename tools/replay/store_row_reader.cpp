#include "replay/store_row_reader.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace replay {
namespace {

// A forward reader over one line; every step either matches and advances or fails.
class Cursor {
  public:
    explicit Cursor(std::string_view line) : p_(line.data()), end_(line.data() + line.size()) {}

    // The literal text `s` (a key with its quotes and colon, a comma, a brace).
    template <std::size_t N>
    bool literal(const char (&s)[N]) {
        constexpr std::size_t n = N - 1;
        if (static_cast<std::size_t>(end_ - p_) < n || std::memcmp(p_, s, n) != 0) {
            return false;
        }
        p_ += n;
        return true;
    }

    // An unsigned decimal integer as the store writes it: "0" or digits without a leading
    // zero, no larger than 64 bits hold.
    bool magnitude(std::uint64_t& out) {
        if (p_ == end_ || !digit(*p_)) {
            return false;
        }
        if (*p_ == '0') {
            ++p_;
            out = 0;
            return p_ == end_ || !digit(*p_);  // a leading zero is not JSON
        }
        // Up to 19 digits always fit; a 20th needs a check, and more never fit.
        const char* limit = end_ - p_ > 19 ? p_ + 19 : end_;
        std::uint64_t v = 0;
        while (p_ != limit && digit(*p_)) {
            v = v * 10 + static_cast<std::uint64_t>(*p_ - '0');
            ++p_;
        }
        if (p_ != end_ && digit(*p_)) {
            constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
            const auto d = static_cast<std::uint64_t>(*p_ - '0');
            if (v > (max - d) / 10) {
                return false;  // beyond 64 bits: the general reader says so
            }
            v = v * 10 + d;
            ++p_;
            if (p_ != end_ && digit(*p_)) {
                return false;  // 21 digits or more
            }
        }
        out = v;
        return true;
    }

    bool u64(std::uint64_t& out) { return magnitude(out); }

    bool u16(std::uint16_t& out) {
        std::uint64_t v = 0;
        if (!magnitude(v) || v > std::numeric_limits<std::uint16_t>::max()) {
            return false;
        }
        out = static_cast<std::uint16_t>(v);
        return true;
    }

    // A signed decimal integer: an optional minus sign (never on zero) and a magnitude that
    // fits in 64 signed bits.
    bool i64(std::int64_t& out) {
        const bool negative = p_ != end_ && *p_ == '-';
        if (negative) {
            ++p_;
        }
        std::uint64_t m = 0;
        if (!magnitude(m)) {
            return false;
        }
        constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
        if (!negative) {
            if (m > max) {
                return false;
            }
            out = static_cast<std::int64_t>(m);
            return true;
        }
        if (m == 0 || m > max + 1) {
            return false;  // "-0" is left to the general reader, as is anything below the range
        }
        out =
            m == max + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(m);
        return true;
    }

    // One of two quoted texts, read as 0 or 1.
    template <std::size_t N0, std::size_t N1>
    bool choice(const char (&zero)[N0], const char (&one)[N1], std::uint32_t& out) {
        if (literal(zero)) {
            out = 0;
            return true;
        }
        if (literal(one)) {
            out = 1;
            return true;
        }
        return false;
    }

    bool side(std::uint32_t& out) { return choice("\"Bid\"", "\"Ask\"", out); }

    bool at_end() const { return p_ == end_; }

  private:
    static bool digit(char c) { return c >= '0' && c <= '9'; }

    const char* p_;
    const char* end_;
};

// {"schema":1,"seq":..,"side":..,"level":..,"price":..,"size":..,"action":..,
//  "ts_exchange_ns":..,"ts_recv_ns":..}
bool read_book(std::string_view line, ReplayEvent& e) {
    Cursor c(line);
    ReplayEvent r = e;
    r.is_trade = false;
    if (c.literal(R"({"schema":1,"seq":)") && c.u64(r.sequence) && c.literal(R"(,"side":)") &&
        c.side(r.side) && c.literal(R"(,"level":)") && c.u16(r.level) &&
        c.literal(R"(,"price":)") && c.i64(r.price) && c.literal(R"(,"size":)") && c.i64(r.size) &&
        c.literal(R"(,"action":)") && c.choice("\"Upsert\"", "\"Delete\"", r.action) &&
        c.literal(R"(,"ts_exchange_ns":)") && c.u64(r.ts_exchange_ns) &&
        c.literal(R"(,"ts_recv_ns":)") && c.u64(r.ts_recv_ns) && c.literal("}") && c.at_end()) {
        e = r;
        return true;
    }
    return false;
}

// {"schema":1,"seq":..,"price":..,"size":..,"aggressor":..,"ts_exchange_ns":..,
//  "ts_recv_ns":..}
bool read_trade(std::string_view line, ReplayEvent& e) {
    Cursor c(line);
    ReplayEvent r = e;
    r.is_trade = true;
    if (c.literal(R"({"schema":1,"seq":)") && c.u64(r.sequence) && c.literal(R"(,"price":)") &&
        c.i64(r.price) && c.literal(R"(,"size":)") && c.i64(r.size) &&
        c.literal(R"(,"aggressor":)") && c.side(r.side) && c.literal(R"(,"ts_exchange_ns":)") &&
        c.u64(r.ts_exchange_ns) && c.literal(R"(,"ts_recv_ns":)") && c.u64(r.ts_recv_ns) &&
        c.literal("}") && c.at_end()) {
        e = r;
        return true;
    }
    return false;
}

}  // namespace

bool read_store_row_fast(std::string_view line, RowShape shape, JsonlRow& row) {
    switch (shape) {
        case RowShape::StoreBook:
            return read_book(line, row.event);
        case RowShape::StoreTrade:
            return read_trade(line, row.event);
        case RowShape::Combined:
            return false;
    }
    return false;
}

}  // namespace replay
