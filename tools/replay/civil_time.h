// Calendar dates and times of day written as text, turned into nanoseconds since the Unix
// epoch, for inputs that stamp their rows that way (ISO 8601 times in CSV files, the trading
// day in LOBSTER file names). Proleptic Gregorian calendar, no leap seconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace replay {

// Days from 1970-01-01 to the date (negative before it).
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day) noexcept;

// "YYYY-MM-DD", a real date of the years 1970 to 9999: the nanoseconds of its midnight, UTC.
std::optional<std::uint64_t> parse_date_ns(std::string_view text);

// "YYYY-MM-DDTHH:MM:SS" (a space instead of the T also), then optionally a point and 1 to 9
// digits of the second, then optionally "Z" or an offset "+HH:MM" / "-HH:MM" (no zone: UTC).
// The nanoseconds since the epoch, or nullopt for anything else or a time before 1970.
std::optional<std::uint64_t> parse_iso_time_ns(std::string_view text);

// "+HH:MM" or "-HH:MM" (up to 23:59): the offset in seconds.
std::optional<std::int64_t> parse_utc_offset(std::string_view text);

// The UTC offset of New York time (US Eastern) on the date whose midnight is `midnight_ns`,
// in seconds: -4 h from the second Sunday of March to the first Sunday of November (from 2007;
// before that, the first Sunday of April to the last Sunday of October), -5 h otherwise. The
// changes happen at 2:00 on a Sunday, outside trading hours, so a whole day has one offset.
std::int64_t new_york_offset(std::uint64_t midnight_ns) noexcept;

}  // namespace replay
