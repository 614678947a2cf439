// qx-oms-inspect as an operator relies on it: a directory that holds no order-manager log is
// refused with its own exit status and says what it holds; the first damage is named by
// segment file, record sequence and byte offset; --orders lists the recovered orders, open
// ones first; --allow-damaged recovers the records before the damage; results go to standard
// output and errors and damage to standard error.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "execution_log/recovery_fixtures.h"
#include "execution_log/recovery_log_builder.h"
#include "execution_log/wal_log_writer.h"
#include "execution_log/wal_segments.h"
#include "helpers/scratch_dir.h"
#include "replay_tool_run.h"

namespace qx_test {
namespace {

constexpr int kExitDamage = 1;
constexpr int kExitNoLog = 6;
constexpr int kExitRecoveredBeforeDamage = 7;

// Record lengths as the writer makes them: an 80-byte header and the payload.
constexpr std::uint64_t kOtherRecord = 80 + 5;
constexpr std::uint64_t kSubmitRecord = 80 + 238;

void flip_byte(const std::string& path, std::uint64_t offset) {
    std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
    f.seekg(static_cast<std::streamoff>(offset));
    const char c = static_cast<char>(f.get() ^ 0x5A);
    f.seekp(static_cast<std::streamoff>(offset));
    f.put(c);
}

// Four orders in one segment, in this list order: a filled, b acknowledged (open), c
// pending new (open), d canceled.
void write_four_orders(const std::string& wal) {
    LogBuilder log(wal);
    log.submit(submit_request("a"))
        .event(event({.kind = 1, .status = 2, .id = "a", .leaves = 10, .venue_order_id = "v-a"}))
        .event(event({.kind = 3, .status = 4, .id = "a", .cum = 10, .avg = 5000}))
        .submit(submit_request("b"))
        .event(event({.kind = 1, .status = 2, .id = "b", .leaves = 10, .venue_order_id = "v-b"}))
        .submit(submit_request("c"))
        .submit(submit_request("d"))
        .event(event({.kind = 1, .status = 2, .id = "d", .leaves = 10, .venue_order_id = "v-d"}))
        .event(event({.kind = 5, .status = 6, .id = "d"}));
}

// Segment 1: two kind-7 records (sequences 1, 2). Segment 2: the submit of b (3) and its
// New event (4), whose payload then has one byte flipped.
void write_flipped_second_segment(const std::string& wal) {
    LogBuilder(wal).other().other();
    LogBuilder(wal)
        .submit(submit_request("b"))
        .event(event({.kind = 1, .status = 2, .id = "b", .leaves = 10}));
    flip_byte(qx::exec::segment_path(wal, 2), kSubmitRecord + 80 + 100);
}

// One segment: kind 7, kind 7, the submit of b, its New event, kind 7 (sequences 1 to 5),
// the last record then cut 3 bytes short.
void write_torn_last_record(const std::string& wal) {
    LogBuilder(wal)
        .other()
        .other()
        .submit(submit_request("b"))
        .event(event({.kind = 1, .status = 2, .id = "b", .leaves = 10}))
        .other();
    const std::string segment = qx::exec::segment_path(wal, 1);
    std::filesystem::resize_file(segment, std::filesystem::file_size(segment) - 3);
}

class OmsInspectOperator : public ::testing::Test {
  protected:
    void SetUp() override {
#ifndef QX_OMS_INSPECT_PATH
        GTEST_SKIP() << "qx-oms-inspect is not built";
#endif
    }

    ToolRun run(const std::string& args) {
#ifdef QX_OMS_INSPECT_PATH
        return run_tool(QX_OMS_INSPECT_PATH, args, logs / "stderr.txt");
#else
        (void)args;
        return {};
#endif
    }

    ScratchDir dir;
    ScratchDir logs;
    std::string wal = dir / "wal";
};

// The first two words of each row of the orders table (client order id, status), in order.
std::vector<std::pair<std::string, std::string>> table_rows(const std::string& out) {
    std::vector<std::pair<std::string, std::string>> rows;
    std::istringstream lines(out);
    std::string line;
    bool in_table = false;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string id;
        std::string status;
        words >> id >> status;
        if (in_table && !id.empty()) {
            rows.emplace_back(id, status);
        }
        if (id == "CLIENT_ORDER_ID") {
            in_table = true;
        }
    }
    return rows;
}

// Each kind of directory that holds no order-manager log: refused with status 6, nothing on
// standard output, and standard error says what the directory holds instead.
TEST_F(OmsInspectOperator, DirectoryWithoutALogIsRefused) {
    make_dir(dir / "empty");
    write_four_orders(dir / "parent/wal");
    make_dir(dir / "market-data");
    put(dir / "market-data/manifest.qxmm", "segments 1\n");
    put(dir / "market-data/segment-00000000000000000001.qxmw", "QXMW");
    put(dir / "jsonl-store/XCME/ES/trades.jsonl", "{}\n");
    make_dir(dir / "ckpt");
    write_checkpoint(dir / "ckpt", make_checkpoint(5, 2));
    put(dir / "a-file", "not a directory\n");
    put(dir / "lock-only/writer.lock", "");

    struct Row {
        std::string name;
        std::string said;  // a piece of the message on standard error
    };
    const Row rows[] = {
        {"empty", "the directory is empty"},
        {"parent", "its subdirectory wal holds an order-manager log"},
        {"market-data", "a market-data log"},
        {"jsonl-store", "a market-data JSON-lines store"},
        {"ckpt", "checkpoint file"},
        {"missing", "does not exist"},
        {"a-file", "not a directory"},
        {"lock-only", "writer.lock"},
    };
    for (const Row& row : rows) {
        for (const std::string json : {"", " --json"}) {
            SCOPED_TRACE(row.name + json);
            const ToolRun r = run(dir / row.name + json);
            EXPECT_EQ(r.exit_code, kExitNoLog) << r.out << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err.rfind("qx-oms-inspect: no order-manager log in " + (dir / row.name), 0),
                      0u)
                << r.err;
            EXPECT_NE(r.err.find(row.said), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("clean"), std::string::npos) << r.err;
        }
    }
    EXPECT_FALSE(std::filesystem::exists(dir / "missing")) << "nothing created";
}

// The first damage named by segment file, record sequence (the one the bad record should
// carry) and byte offset in its segment, on standard error and in the JSON document; the
// reader's own message follows unchanged.
TEST_F(OmsInspectOperator, FirstDamageIsNamedBySegmentSequenceAndOffset) {
    struct Row {
        std::string name;
        void (*write)(const std::string&);
        std::string segment;
        std::uint64_t sequence;
        std::uint64_t offset;
        std::string message;  // its start
    };
    const Row rows[] = {
        {"torn last record", &write_torn_last_record, "wal-000000000001.qxwal", 5,
         2 * kOtherRecord + kSubmitRecord + 566, "truncated WAL frame: required 85, actual 82"},
        {"payload byte flipped", &write_flipped_second_segment, "wal-000000000002.qxwal", 4,
         kSubmitRecord, "Payload checksum mismatch: expected 0x"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        dir.clear();
        row.write(wal);

        const ToolRun text = run(wal);
        EXPECT_EQ(text.exit_code, kExitDamage) << text.out << text.err;
        const std::string named = "first damage: segment " + row.segment + ", record sequence " +
                                  std::to_string(row.sequence) + ", byte offset " +
                                  std::to_string(row.offset) + ": " + row.message;
        EXPECT_NE(text.err.find(named), std::string::npos) << named << " in\n" << text.err;
        EXPECT_EQ(text.out.find("damage"), std::string::npos) << text.out;

        const ToolRun json = run(wal + " --json");
        EXPECT_EQ(json.exit_code, kExitDamage);
        const auto damage = nlohmann::json::parse(json.out)["wal"]["first_damage"];
        EXPECT_EQ(damage["segment"], row.segment);
        EXPECT_EQ(damage["sequence"], row.sequence);
        EXPECT_EQ(damage["offset"], row.offset);
        EXPECT_EQ(damage["message"].get<std::string>().rfind(row.message, 0), 0u) << damage;
        EXPECT_NE(json.err.find(named), std::string::npos) << json.err;
    }
}

// --orders: the recovered orders, open ones first, each group in the log's order; as a table,
// or as the "orders" array of the JSON document.
TEST_F(OmsInspectOperator, OrdersListOpenOnesFirst) {
    write_four_orders(wal);
    const ToolRun text = run(wal + " --orders");
    EXPECT_EQ(text.exit_code, 0) << text.out << text.err;
    EXPECT_EQ(text.err, "");
    const std::vector<std::pair<std::string, std::string>> want = {
        {"b", "new"}, {"c", "pending_new"}, {"a", "filled"}, {"d", "canceled"}};
    EXPECT_EQ(table_rows(text.out), want) << text.out;
    EXPECT_NE(text.out.find("orders 4, open 2"), std::string::npos) << text.out;

    const ToolRun json = run(wal + " --orders --json");
    EXPECT_EQ(json.exit_code, 0) << json.err;
    const auto orders = nlohmann::json::parse(json.out)["orders"];
    ASSERT_EQ(orders.size(), 4u) << json.out;
    for (std::size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].first);
        EXPECT_EQ(orders[i]["client_order_id"], want[i].first);
        EXPECT_EQ(orders[i]["status"], want[i].second);
        EXPECT_EQ(orders[i]["open"], i < 2);
    }
    EXPECT_EQ(orders[2]["filled_qty"], 10);
    EXPECT_EQ(orders[2]["avg_price"], 5000);
    EXPECT_EQ(orders[2]["venue_order_id"], "v-a");
    EXPECT_EQ(orders[0]["side"], "sell");
    EXPECT_EQ(orders[0]["venue"], "XCME");
    EXPECT_EQ(orders[0]["symbol"], "ES");

    // Without --orders the document has no "orders" member.
    const ToolRun plain = run(wal + " --json");
    EXPECT_FALSE(nlohmann::json::parse(plain.out).contains("orders"));
}

// --allow-damaged recovers the records before the first damage and says where it stopped and
// why, with status 7; without it the same log is damage (1); and when even the records before
// the damage do not recover, it is damage as well.
TEST_F(OmsInspectOperator, AllowDamagedRecoversTheRecordsBeforeTheDamage) {
    write_flipped_second_segment(wal);
    const ToolRun refused = run(wal);
    EXPECT_EQ(refused.exit_code, kExitDamage) << refused.err;

    const ToolRun text = run(wal + " --allow-damaged --orders");
    EXPECT_EQ(text.exit_code, kExitRecoveredBeforeDamage) << text.out << text.err;
    EXPECT_NE(text.out.find("recovered the records before the first damage"), std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("stopped at segment wal-000000000002.qxwal, record sequence 4, "
                            "byte offset " +
                            std::to_string(kSubmitRecord) + ": Payload checksum mismatch"),
              std::string::npos)
        << text.out;
    EXPECT_NE(text.out.find("orders 1, open 1"), std::string::npos) << text.out;
    const std::vector<std::pair<std::string, std::string>> want = {{"b", "pending_new"}};
    EXPECT_EQ(table_rows(text.out), want) << text.out;
    EXPECT_NE(text.err.find("first damage: segment wal-000000000002.qxwal"), std::string::npos)
        << text.err;

    const ToolRun json = run(wal + " --allow-damaged --json");
    EXPECT_EQ(json.exit_code, kExitRecoveredBeforeDamage) << json.err;
    const auto doc = nlohmann::json::parse(json.out);
    EXPECT_EQ(doc["recovered_before_damage"], true);
    EXPECT_EQ(doc["recovery"]["orders"], 1);
    EXPECT_EQ(doc["recovery"]["replay"]["last_sequence"], 3);
    EXPECT_EQ(doc["wal"]["first_damage"]["sequence"], 4);

    // A checkpoint beyond the records before the damage: nothing consistent to recover.
    make_dir(dir / "ckpt");
    write_checkpoint(dir / "ckpt", make_checkpoint(9, 5));
    const ToolRun beyond = run(wal + " --allow-damaged --checkpoints " + (dir / "ckpt"));
    EXPECT_EQ(beyond.exit_code, kExitDamage) << beyond.out << beyond.err;
    EXPECT_NE(beyond.err.find("recovery latest sequence mismatch: expected 3, actual 5"),
              std::string::npos)
        << beyond.err;

    // On a sound log the flag changes nothing.
    dir.clear();
    write_four_orders(wal);
    const ToolRun sound = run(wal + " --allow-damaged --json");
    EXPECT_EQ(sound.exit_code, 0) << sound.err;
    EXPECT_EQ(nlohmann::json::parse(sound.out)["recovered_before_damage"], false);
}

// Results on standard output, errors and damage on standard error: what each stream carries
// for each outcome. A sound log's report says what it covers, the segments present, rather
// than calling the whole history clean.
TEST_F(OmsInspectOperator, ResultsOnStandardOutputErrorsOnStandardError) {
    write_four_orders(wal);
    const ToolRun sound = run(wal);
    EXPECT_EQ(sound.exit_code, 0);
    EXPECT_EQ(sound.err, "");
    EXPECT_NE(sound.out.find("no damage found in the 1 segment present"), std::string::npos)
        << sound.out;
    EXPECT_EQ(sound.out.find("clean"), std::string::npos) << sound.out;

    const ToolRun unreadable = run(wal + " --checkpoints " + (dir / "nope"));
    EXPECT_EQ(unreadable.exit_code, 4);
    EXPECT_NE(unreadable.err.find("checkpoint root does not exist: " + (dir / "nope")),
              std::string::npos)
        << unreadable.err;
    EXPECT_EQ(unreadable.out.find("does not exist"), std::string::npos) << unreadable.out;

    dir.clear();
    write_torn_last_record(wal);
    const ToolRun damaged = run(wal);
    EXPECT_EQ(damaged.exit_code, kExitDamage);
    for (const char* piece : {"DAMAGED: 1 checksum failure(s), 0 sequence failure(s)",
                              "recovery FAILED: segmented WAL integrity validation failed"}) {
        EXPECT_NE(damaged.err.find(piece), std::string::npos) << piece << " in\n" << damaged.err;
        EXPECT_EQ(damaged.out.find(piece), std::string::npos) << piece << " in\n" << damaged.out;
    }
    EXPECT_NE(damaged.out.find("segments 1, records 0,"), std::string::npos) << damaged.out;

    const ToolRun help = run("--help");
    for (int status = 0; status <= 7; ++status) {
        EXPECT_NE(help.out.find("\n  " + std::to_string(status) + "  "), std::string::npos)
            << "exit status " << status << " in\n"
            << help.out;
    }
}

}  // namespace
}  // namespace qx_test
