/*
 * Parses dates, times and UTC offsets into nanoseconds since 1970-01-01 UTC, and gives New York's
 * UTC offset for a given day. Parsing goes through one strict digit reader and a date reader that
 * refuses years before 1970, so every result is non-negative. days_from_civil turns a calendar
 * date into a day count; new_york_offset reverses that conversion and then applies the
 * daylight-saving rules, using sunday and weekday to find the changeover days.
 */
#include "replay/civil_time.h"

namespace replay {
namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;
constexpr std::int64_t kSecondsPerDay = 86'400;

// Reads exactly `n` digits at `at`, moving it on.
bool digits(std::string_view text, std::size_t& at, std::size_t n, unsigned& out) {
    // The at > size check comes first, so that size - at cannot wrap around when at is past the
    // end.
    if (at > text.size() || text.size() - at < n) {
        return false;
    }
    unsigned v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9') {
            return false;
        }
        v = v * 10 + static_cast<unsigned>(c - '0');
    }
    at += n;
    out = v;
    return true;
}

// For example, 1900 is not a leap year and 2000 is.
bool is_leap(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned days_in_month(std::int64_t y, unsigned m) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Indexes kDays with m - 1, so m must be between 1 and 12; date_at checks the month before it
    // calls this.
    return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// The date at `at` ("YYYY-MM-DD"), as days since the epoch.
bool date_at(std::string_view text, std::size_t& at, std::int64_t& days) {
    unsigned y = 0;
    unsigned m = 0;
    unsigned d = 0;
    if (!digits(text, at, 4, y) || at >= text.size() || text[at++] != '-' ||
        !digits(text, at, 2, m) || at >= text.size() || text[at++] != '-' ||
        !digits(text, at, 2, d)) {
        return false;
    }
    // Refuses impossible dates: 2023-02-29 fails, while 2024-02-29 passes. Requiring a year of
    // 1970 or later keeps the day count non-negative for the unsigned results.
    if (y < 1970 || m < 1 || m > 12 || d < 1 || d > days_in_month(y, m)) {
        return false;
    }
    days = days_from_civil(y, m, d);
    return true;
}

// The weekday of a day since the epoch, 0 for Sunday (1970-01-01 was a Thursday).
unsigned weekday(std::int64_t days) {
    // Day 0 gives (0 + 7 + 4) % 7 = 4, which is Thursday.
    return static_cast<unsigned>((days % 7 + 7 + 4) % 7);
}

// The day of the month of the n-th (1-based) Sunday of a month, or of its last one (n = 0).
unsigned sunday(std::int64_t year, unsigned month, unsigned n) {
    const std::int64_t first = days_from_civil(year, month, 1);
    // If the month starts on a Friday (weekday 5), its first Sunday is 1 + 2 = the 3rd. March 2024
    // is such a month, so n = 2 gives the 10th.
    const unsigned first_sunday = 1 + (7 - weekday(first)) % 7;
    if (n > 0) {
        return first_sunday + 7 * (n - 1);
    }
    unsigned last = first_sunday;
    // Steps forward a week at a time while the next Sunday still falls inside the month.
    while (last + 7 <= days_in_month(year, month)) {
        last += 7;
    }
    return last;
}

}  // namespace

std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) noexcept {
    // Howard Hinnant's algorithm: years counted from March, in 400-year eras.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Counts months from March, so February is last and its length does not shift the other
    // months. For 2000-03-01 this gives doy = 0 and a result of 11017.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::optional<std::uint64_t> parse_date_ns(std::string_view text) {
    std::size_t at = 0;
    std::int64_t days = 0;
    if (!date_at(text, at, days) || at != text.size()) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(days * kSecondsPerDay * kNsPerSecond);
}

std::optional<std::int64_t> parse_utc_offset(std::string_view text) {
    // Starts at 1 to skip the sign. For example, "+05:30" gives 19800 seconds and "-04:00" gives
    // -14400.
    std::size_t at = 1;
    unsigned h = 0;
    unsigned m = 0;
    if (text.empty() || (text[0] != '+' && text[0] != '-') || !digits(text, at, 2, h) ||
        at >= text.size() || text[at++] != ':' || !digits(text, at, 2, m) || at != text.size() ||
        h > 23 || m > 59) {
        return std::nullopt;
    }
    // Hours are limited to 0..23, so any offset is less than a day.
    const std::int64_t seconds = static_cast<std::int64_t>(h) * 3600 + m * 60;
    return text[0] == '-' ? -seconds : seconds;
}

std::optional<std::uint64_t> parse_iso_time_ns(std::string_view text) {
    std::size_t at = 0;
    std::int64_t days = 0;
    unsigned h = 0;
    unsigned mi = 0;
    unsigned s = 0;
    if (!date_at(text, at, days) || at >= text.size() || (text[at] != 'T' && text[at] != ' ')) {
        return std::nullopt;
    }
    ++at;
    if (!digits(text, at, 2, h) || at >= text.size() || text[at++] != ':' ||
        !digits(text, at, 2, mi) || at >= text.size() || text[at++] != ':' ||
        !digits(text, at, 2, s) || h > 23 || mi > 59 || s > 59) {
        return std::nullopt;
    }
    std::int64_t fraction = 0;
    // A fraction of up to nine digits is padded out to nanoseconds: ".5" gives 500000000. A tenth
    // digit, or a dot with no digits after it, is refused.
    if (at < text.size() && text[at] == '.') {
        ++at;
        std::size_t n = 0;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, ++n) {
            if (n == 9) {
                return std::nullopt;  // finer than a nanosecond
            }
            fraction = fraction * 10 + (text[at] - '0');
        }
        if (n == 0) {
            return std::nullopt;
        }
        for (; n < 9; ++n) {
            fraction *= 10;
        }
    }
    std::int64_t offset = 0;
    // After the seconds there may be nothing (read as UTC), "Z", or a ±HH:MM offset; any other
    // text is refused.
    if (at < text.size()) {
        if (text.substr(at) == "Z") {
            at = text.size();
        } else if (const std::optional<std::int64_t> o = parse_utc_offset(text.substr(at))) {
            offset = *o;
            at = text.size();
        } else {
            return std::nullopt;
        }
    }
    // The offset is subtracted to reach UTC. "1970-01-01T00:00:00-05:00" gives 18000 seconds,
    // while "1970-01-01T01:00:00+02:00" gives -3600 and is refused.
    const std::int64_t seconds =
        days * kSecondsPerDay + static_cast<std::int64_t>(h) * 3600 + mi * 60 + s - offset;
    if (seconds < 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(seconds) * kNsPerSecond +
           static_cast<std::uint64_t>(fraction);
}

std::int64_t new_york_offset(std::uint64_t midnight_ns) noexcept {
    // Only whole days count, so any time past midnight in the input is dropped.
    const auto days = static_cast<std::int64_t>(midnight_ns / kNsPerSecond) / kSecondsPerDay;
    // Civil year, month and day back from the day count (the inverse of days_from_civil).
    const std::int64_t z = days + 719468;
    const std::int64_t era = z / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);

    // From 2007 daylight time runs from the second Sunday of March to the first Sunday of
    // November; before that it ran from the first Sunday of April to the last Sunday of October.
    const bool rules_2007 = y >= 2007;
    const unsigned start_month = rules_2007 ? 3 : 4;
    const unsigned start_day = sunday(y, start_month, rules_2007 ? 2 : 1);
    const unsigned end_month = rules_2007 ? 11 : 10;
    const unsigned end_day = sunday(y, end_month, rules_2007 ? 1 : 0);
    // One offset applies to the whole day. A spring changeover day counts as daylight time (-4 h)
    // and an autumn changeover day counts as standard time (-5 h).
    const bool after_start = m > start_month || (m == start_month && d >= start_day);
    const bool before_end = m < end_month || (m == end_month && d < end_day);
    return after_start && before_end ? -4 * 3600 : -5 * 3600;
}

}  // namespace replay
