// The pieces the research-input readers rest on: exact decimals scaled to whole ticks, lots
// and nanoseconds; ISO 8601 times, dates and New York's UTC offset; CSV lines split into
// fields.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "replay/civil_time.h"
#include "replay/csv_fields.h"
#include "replay/scaled_decimal.h"

namespace {

using replay::Decimal;
using replay::ScaleOutcome;

// Each case parses a value and a scale with parse_decimal and multiplies them exactly. A product
// with a fractional part is NotWhole rather than rounded, so 1.005 × 100 = 100.5 fails. Trailing
// zeros carry no weight, so 585.530000 × 100 = 58553 passes.
TEST(ScaledDecimal, ValuesTimesScalesAreExactAndNeverRounded) {
    struct Case {
        const char* value;
        const char* scale;
        ScaleOutcome outcome;
        long long result;
    };
    const Case cases[] = {
        {"585.53", "100", ScaleOutcome::Ok, 58553},
        {"585.530000", "100", ScaleOutcome::Ok, 58553},
        {"-0.05", "100", ScaleOutcome::Ok, -5},
        {"+7", "1", ScaleOutcome::Ok, 7},
        {"007", "1", ScaleOutcome::Ok, 7},
        {"-0", "1", ScaleOutcome::Ok, 0},
        {"1.005", "100", ScaleOutcome::NotWhole, 0},
        {"34200.004241176", "1000000000", ScaleOutcome::Ok, 34200004241176},
        {"34200.0042411761", "1000000000", ScaleOutcome::NotWhole, 0},
        {"1000", "0.01", ScaleOutcome::Ok, 10},
        {"9223372036854775807", "1", ScaleOutcome::Ok, 9223372036854775807LL},
        {"9223372036854775808", "1", ScaleOutcome::OutOfRange, 0},
        {"9223372036854775807", "10", ScaleOutcome::OutOfRange, 0},
        {"100000000000000000000000000000", "1", ScaleOutcome::OutOfRange, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.value) + " x " + c.scale);
        const std::optional<Decimal> v = replay::parse_decimal(c.value);
        const std::optional<Decimal> s = replay::parse_decimal(c.scale);
        ASSERT_TRUE(v && s);
        // The bounds passed are the full signed 64-bit range. That is why 9223372036854775807 × 1
        // is Ok while the same value × 10 is OutOfRange. out is read back as long long only after
        // an Ok.
        qx::Int128 out = 0;
        EXPECT_EQ(replay::scale_decimal(*v, *s, INT64_MIN, INT64_MAX, out), c.outcome);
        if (c.outcome == ScaleOutcome::Ok) {
            EXPECT_EQ(static_cast<long long>(out), c.result);
        }
    }
    // Bare signs, exponents, commas, surrounding spaces, hex prefixes, doubled signs and a second
    // point are all refused. The twenty-digit entry is refused by parse_decimal itself, while the
    // thirty-digit power of ten in the table parses and fails only at scaling, so digit count
    // alone is not the limit.
    for (const char* bad :
         {"", "-", ".", "1e3", "1,5", " 1", "1 ", "0x10", "1.2.3", "--1", "12345678901234567891"}) {
        EXPECT_FALSE(replay::parse_decimal(bad)) << bad;
    }
    // decimal_text drops trailing fractional zeros but keeps integer ones: "0.0100" prints as
    // "0.01" and "-1200" stays "-1200".
    EXPECT_EQ(replay::decimal_text(*replay::parse_decimal("0.0100")), "0.01");
    EXPECT_EQ(replay::decimal_text(*replay::parse_decimal("-1200")), "-1200");
}

// parse_iso_time_ns takes a 'T' or a space before the time, a 'Z', an explicit offset or neither,
// and up to nine fraction digits. An offset is subtracted to reach UTC, so 01:00+01:00, and
// 19:00-05:00 on the previous day, both land on kT0.
TEST(CivilTime, IsoTimesDatesAndOffsets) {
    constexpr unsigned long long kT0 = 1'767'225'600'000'000'000ull;  // 2026-01-01T00:00:00Z
    struct Case {
        const char* text;
        std::optional<unsigned long long> ns;
    };
    const Case cases[] = {
        {"2026-01-01T00:00:00Z", kT0},
        {"2026-01-01 00:00:00", kT0},
        {"2026-01-01T00:00:01.5Z", kT0 + 1'500'000'000},
        {"2026-01-01T00:00:00.000000001Z", kT0 + 1},
        {"2026-01-01T01:00:00+01:00", kT0},
        {"2025-12-31T19:00:00-05:00", kT0},
        {"1970-01-01T00:00:00Z", 0},
        {"2024-02-29T00:00:00Z", 1'709'164'800'000'000'000ull},
        {"2026-01-01T00:00:00.0000000001Z", std::nullopt},  // finer than a nanosecond
        {"2025-02-29T00:00:00Z", std::nullopt},
        {"2026-01-01T24:00:00Z", std::nullopt},
        {"2026-01-01T00:00:00.Z", std::nullopt},
        {"2026-01-01T00:00:00 Z", std::nullopt},
        {"2026-1-01T00:00:00Z", std::nullopt},
        {"1970-01-01T00:00:00+01:00", std::nullopt},  // before the epoch
        {"2026-01-01", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<std::uint64_t> ns = replay::parse_iso_time_ns(c.text);
        ASSERT_EQ(ns.has_value(), c.ns.has_value());
        if (ns) {
            EXPECT_EQ(*ns, *c.ns);
        }
    }
    // parse_date_ns gives midnight UTC of the date. parse_utc_offset needs a leading sign, stays
    // below 24 hours and returns seconds: -05:30 is -(18000 + 1800) = -19800.
    EXPECT_EQ(replay::parse_date_ns("2026-01-01"), kT0);
    EXPECT_FALSE(replay::parse_date_ns("2026-13-01"));
    EXPECT_EQ(replay::parse_utc_offset("-05:30"), -(5 * 3600 + 30 * 60));
    EXPECT_FALSE(replay::parse_utc_offset("05:00"));
    EXPECT_FALSE(replay::parse_utc_offset("+24:00"));
}

// new_york_offset returns seconds, so -4 hours is -14400 and -5 hours is -18000. Each pair
// straddles a change day, and the 2006 pairs show that the earlier rules apply before 2007.
TEST(CivilTime, NewYorkOffsetFollowsTheDaylightSavingRulesOfTheYear) {
    struct Case {
        const char* date;
        int hours;
    };
    const Case cases[] = {
        {"2012-06-21", -4}, {"2012-01-15", -5},
        {"2012-03-10", -5}, {"2012-03-11", -4},  // second Sunday of March 2012
        {"2012-11-03", -4}, {"2012-11-04", -5},  // first Sunday of November 2012
        {"2006-04-01", -5}, {"2006-04-02", -4},  // before 2007: first Sunday of April
        {"2006-10-28", -4}, {"2006-10-29", -5},  // and last Sunday of October
        {"2021-03-14", -4}, {"2021-11-07", -5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        EXPECT_EQ(replay::new_york_offset(*replay::parse_date_ns(c.date)), c.hours * 3600);
    }
}

// split_csv_line returns an empty string on success, or a message naming the failing field by its
// 1-based number. Unquoted fields lose surrounding spaces and a trailing '\r', and a doubled quote
// inside quotes yields one quote. A trailing delimiter makes an empty last field, and an empty
// line is one empty field.
TEST(CsvFields, QuotesDelimitersAndBlanks) {
    struct Case {
        const char* line;
        char delimiter;
        std::vector<std::string> fields;
        const char* error;
    };
    const Case cases[] = {
        {"a,b,c", ',', {"a", "b", "c"}, ""},
        {" a , b ,c\r", ',', {"a", "b", "c"}, ""},
        {"\"a, b\",\"say \"\"hi\"\"\",", ',', {"a, b", "say \"hi\"", ""}, ""},
        {"a\t b\t", '\t', {"a", "b", ""}, ""},
        {"", ',', {""}, ""},
        {"a,\"b", ',', {}, "a quote in field 2 is not closed"},
        {"\"a\"x,b", ',', {}, "text after the closing quote of field 1"},
    };
    // fields starts with leftovers and is reused across cases, so each passing case shows the call
    // replaces the vector's contents rather than appending to them.
    std::vector<std::string> fields{"left", "over", "from", "before", "here"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string error = replay::split_csv_line(c.line, c.delimiter, fields);
        EXPECT_EQ(error, c.error);
        if (error.empty()) {
            EXPECT_EQ(fields, c.fields);
        }
    }
}

}  // namespace
