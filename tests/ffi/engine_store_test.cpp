// The engine's JSON-lines copy through the C interface: a row the store cannot write never
// fails the event, but it is counted in the metrics and reported once per run of failures in
// the audit log; instruments with very long names are stored all the same.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine_fixture.h"

namespace qx_test {
namespace {

namespace stdfs = std::filesystem;

class EngineStore : public EngineFixture {
  protected:
    // As the fixture's engine, created with the JSON-lines store on (the creation record's
    // flag decides).
    void SetUp() override {
        config_path_ = dir_ + "/engine.json";
        std::ofstream(config_path_) << "{\"instance_id\":\"test\",\"audit_log_path\":\"" << dir_
                                    << "/audit/audit.log\",\"data_root\":\"" << dir_
                                    << "/data\",\"data_retention_max_bytes\":1000000,"
                                       "\"data_retention_max_age_secs\":86400}";
        qx_engine_config_t config{};
        config.config_path = config_path_.c_str();
        config.enable_persistence = 1;
        ASSERT_EQ(qx_engine_create(&config, &engine_), QX_STATUS_OK);
        ASSERT_EQ(qx_engine_start(engine_), QX_STATUS_OK);
    }

    std::string data(const std::string& rel) const { return dir_ + "/data/" + rel; }

    // Makes the instrument's trades file a link to a device on which every write fails, as
    // on a full disk.
    void make_trades_unwritable(const std::string& venue, const std::string& symbol) {
        stdfs::create_directories(data(venue + "/" + symbol));
        stdfs::create_symlink("/dev/full", data(venue + "/" + symbol + "/trades.jsonl"));
    }

    std::vector<std::string> audit_lines_of(const std::string& event) {
        std::vector<std::string> out;
        for (const std::string& line : read_lines(audit_path())) {
            if (line.find("{\"event\":\"" + event + "\"") == 0) {
                out.push_back(line);
            }
        }
        return out;
    }

    static bool contains(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
};

TEST_F(EngineStore, FailedRowsAreCountedAndReportedOncePerRun) {
    ASSERT_TRUE(stdfs::exists("/dev/full"));
    make_trades_unwritable("CME", "ES");
    for (uint64_t seq = 1; seq <= 3; ++seq) {
        EXPECT_EQ(trade("CME", "ES", 100, 1, QX_SIDE_BID, seq), QX_STATUS_OK)
            << "the pipeline goes on";
    }
    EXPECT_EQ(book("CME", "ES", QX_SIDE_BID, 0, 99, 5), QX_STATUS_OK);  // book.jsonl is writable
    EXPECT_TRUE(contains(metrics(), "\"persistence\":true,\"persistence_write_failures\":3,"));
    EXPECT_TRUE(contains(metrics(), "\"processed_events\":4,"));

    std::vector<std::string> failed = audit_lines_of("store_write_failed");
    ASSERT_EQ(failed.size(), 1u) << "one line for the run, not one per row";
    EXPECT_TRUE(contains(failed[0],
                         "\"details\":{\"venue\":\"CME\",\"symbol\":\"ES\",\"stream\":\"trades\","
                         "\"error\":\"No space left on device (os error 28)\"}"))
        << failed[0];
    std::vector<std::string> recovered = audit_lines_of("store_write_recovered");
    ASSERT_EQ(recovered.size(), 1u);
    EXPECT_TRUE(contains(recovered[0], "\"details\":{\"failed_rows\":3}")) << recovered[0];

    // A second run is reported again; the counter keeps growing across runs.
    EXPECT_EQ(trade("CME", "ES", 100, 1, QX_SIDE_BID, 4), QX_STATUS_OK);
    EXPECT_EQ(audit_lines_of("store_write_failed").size(), 2u);
    EXPECT_TRUE(contains(metrics(), "\"persistence_write_failures\":4,"));

    // Once the file is writable again, rows are stored and the run ends.
    stdfs::remove(data("CME/ES/trades.jsonl"));
    EXPECT_EQ(trade("CME", "ES", 100, 1, QX_SIDE_BID, 5), QX_STATUS_OK);
    EXPECT_EQ(read_lines(data("CME/ES/trades.jsonl")).size(), 1u);
    recovered = audit_lines_of("store_write_recovered");
    ASSERT_EQ(recovered.size(), 2u);
    EXPECT_TRUE(contains(recovered[1], "\"details\":{\"failed_rows\":1}")) << recovered[1];
    EXPECT_TRUE(contains(metrics(), "\"persistence_write_failures\":4,"));
}

TEST_F(EngineStore, LongNamesAreStoredUnderAShortenedName) {
    const std::string venue(300, 'V');
    const std::string symbol(120, '/');  // 361 bytes once escaped
    EXPECT_EQ(trade(venue.c_str(), symbol.c_str(), 100, 1, QX_SIDE_BID), QX_STATUS_OK);
    EXPECT_EQ(trade(venue.c_str(), symbol.c_str(), 101, 1, QX_SIDE_BID), QX_STATUS_OK);
    EXPECT_TRUE(contains(metrics(), "\"persistence_write_failures\":0,"));
    EXPECT_TRUE(audit_lines_of("store_write_failed").empty());

    std::vector<std::string> files;
    for (const auto& e : stdfs::recursive_directory_iterator(dir_ + "/data")) {
        if (e.is_regular_file()) {
            files.push_back(e.path().string());
        }
    }
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(read_lines(files[0]).size(), 2u);
    const stdfs::path symbol_dir = stdfs::path(files[0]).parent_path();
    EXPECT_LE(symbol_dir.filename().string().size(), 255u);
    EXPECT_EQ(symbol_dir.filename().string().rfind("%~%2F%2F", 0), 0u);
    EXPECT_EQ(symbol_dir.parent_path().filename().string().rfind("%~VVVV", 0), 0u);
}

}  // namespace
}  // namespace qx_test
