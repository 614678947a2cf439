// qx-replay --analytics: the settings reach the engine's trackers, and a refused setting stops
// the run before anything is replayed, naming the setting.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "replay_tool_run.h"

namespace {

using qx_test::put;
using qx_test::slurp;
using qx_test::ToolRun;

// A book 99 / 101 and 40 trades of size 3 alternating at the bid and the ask.
std::string input() {
    // Both book levels use seq 0. Trade i goes at the ask (101) when i % 3 is nonzero and at the
    // bid (99) otherwise: i = 0 bid, 1 and 2 ask, 3 bid. The 40 trades of size 3 make 120 units of
    // volume, with timestamps 10 to 49.
    std::string rows =
        R"({"venue":"V","symbol":"S","seq":0,"side":"Bid","level":0,"price":99,"size":5,"action":"Upsert","ts_exchange_ns":1,"ts_recv_ns":1})"
        "\n"
        R"({"venue":"V","symbol":"S","seq":0,"side":"Ask","level":0,"price":101,"size":5,"action":"Upsert","ts_exchange_ns":1,"ts_recv_ns":1})"
        "\n";
    for (int i = 0; i < 40; ++i) {
        const std::string ts = std::to_string(10 + i);
        rows += std::string(R"({"venue":"V","symbol":"S","seq":0,"price":)") +
                (i % 3 ? "101" : "99") + R"(,"size":3,"aggressor":")" + (i % 3 ? "Ask" : "Bid") +
                R"(","ts_exchange_ns":)" + ts + R"(,"ts_recv_ns":)" + ts + "}\n";
    }
    return rows;
}

// The distinct values of the vpin column (the header's "vpin") of a feature CSV.
std::set<std::string> vpin_values(const std::string& csv) {
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);
    std::size_t column = 0;
    {
        std::istringstream header(line);
        std::string name;
        // column counts the header fields before "vpin"; for "ts,venue,vpin" it stops at 2.
        while (std::getline(header, name, ',') && name != "vpin") {
            ++column;
        }
    }
    std::set<std::string> values;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string field;
        // Reading column + 1 comma-separated fields leaves field holding that row's vpin; the set
        // keeps each distinct value once.
        for (std::size_t i = 0; i <= column; ++i) {
            std::getline(row, field, ',');
        }
        values.insert(field);
    }
    return values;
}

class ReplayAnalytics : public qx_test::ReplayBinaryTest {
  protected:
    // Replays the input with `settings` as the --analytics file ("" for none); the features.
    std::string features(const std::string& settings, ToolRun& r) {
        const std::string in = dir / "input.jsonl";
        const std::string out = dir / "features.csv";
        const std::string file = dir / "analytics.json";
        put(in, input());
        // The settings file is written even when empty, but it is passed with --analytics only
        // when settings is non-empty.
        put(file, settings);
        // Removing the old feature file first means an empty return proves this run wrote nothing,
        // which the refused-settings test relies on.
        std::filesystem::remove(out);
        r = run("--quiet --every event --features " + out +
                (settings.empty() ? "" : " --analytics " + file) + " " + in);
        return std::filesystem::exists(out) ? slurp(out) : std::string();
    }
};

TEST_F(ReplayAnalytics, TheVpinBucketVolumeReachesTheVpinColumn) {
    ToolRun r;
    const std::string standard = features("", r);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string small = features(R"({"vpin_bucket_volume": 6, "vpin_window": 4})", r);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::set<std::string> standard_vpin = vpin_values(standard);
    // 120 units of volume never fill a default bucket, so every row keeps vpin 0.
    EXPECT_EQ(standard_vpin, std::set<std::string>{"0.000000"}) << "no bucket of 5000 fills";
    const std::set<std::string> small_vpin = vpin_values(small);
    // With buckets of 6 units (two trades each) and a window of 4, the 120 units fill 20 buckets
    // and vpin takes more than one value.
    EXPECT_GT(small_vpin.size(), 1u) << small;
    // An empty settings object keeps every default, so its output matches the run without
    // --analytics byte for byte.
    EXPECT_EQ(features("{}", r), standard) << "no settings: the defaults";
}

TEST_F(ReplayAnalytics, RefusedSettingsStopTheRunNamingThem) {
    struct Case {
        std::string settings;
        std::string message;
    };
    // The cases are an unknown key, an out-of-range value, a wrong type, and text that is not
    // JSON; for the last, only the prefix is checked.
    const Case cases[] = {
        {R"({"vpin_bucket_volum": 6})", "vpin_bucket_volum: not an analytics setting"},
        {R"({"vpin_window": -1})",
         "vpin_window: -1 is out of range for an unsigned 32-bit integer"},
        {R"({"kyle_window": "100"})", "kyle_window: expected an integer, found a string"},
        {"vpin_window = 5\n", "--analytics "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        ToolRun r;
        const std::string written = features(c.settings, r);
        // A refused setting exits with 2, whereas the unreadable settings file below exits with 1.
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_NE(r.err.find("qx-replay: --analytics " + (dir / "analytics.json") + ": "),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(written, "") << "nothing replayed";
    }
    const ToolRun missing =
        run("--quiet --analytics " + (dir / "none.json") + " " + (dir / "input.jsonl"));
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_NE(missing.err.find("cannot read " + (dir / "none.json")), std::string::npos);
}

}  // namespace
