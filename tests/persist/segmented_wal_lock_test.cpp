// One writer per segment root: a second open of a root that a log holds fails and changes
// nothing, in the same process or in another; readers still read the root; the lock goes with
// the log.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "persist/market_data_segmented/segmented_wal.h"
#include "persist/market_data_writer/writer.h"
#include "wal_test_support.h"

namespace qx::persist::wal {
namespace {

using qx_test::ScratchDir;

SegmentedMarketDataWalConfig config_for(const std::string& root) {
    SegmentedMarketDataWalConfig c;
    c.segment_root = root;
    c.segment_byte_target = 512;
    c.max_payload_bytes = 4096;
    c.write_buffer_bytes = 0;
    return c;
}

std::string locked_text(const std::string& root) {
    return "market-data WAL root is locked by another writer: " + root;
}

Result<std::uint64_t> append(SegmentedMarketDataWal& wal, std::uint64_t source) {
    const std::vector<std::uint8_t> payload(100, 0x11);
    return wal.append_record(kTradeKind, source, source, 10, 20, payload);
}

// Every entry of the root with its bytes.
std::map<std::string, std::string> snapshot(const std::string& root) {
    std::map<std::string, std::string> out;
    fs::Result<std::vector<fs::DirEntry>> entries = fs::list_dir(root);
    if (!entries) {
        ADD_FAILURE() << entries.error();
        return out;
    }
    for (const fs::DirEntry& e : *entries) {
        fs::Result<std::string> bytes = fs::read_file(fs::join(root, e.name));
        out[e.name] = bytes ? *bytes : "<unreadable>";
    }
    return out;
}

TEST(SegmentedWalLock, SecondWriterInTheSameProcessIsRefusedAndChangesNothing) {
    ScratchDir dir;
    const std::string root = dir / "wal";
    auto first = SegmentedMarketDataWal::open(config_for(root));
    ASSERT_TRUE(first) << first.error().message;
    for (std::uint64_t i = 1; i <= 5; ++i) {  // two sealed segments and an active one
        ASSERT_TRUE(append(**first, i));
    }
    const auto before = snapshot(root);

    auto second = SegmentedMarketDataWal::open(config_for(root));
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), Error::os(locked_text(root)));
    auto writer = BoundedMarketDataWalWriter::start(config_for(root), {});
    ASSERT_FALSE(writer);
    EXPECT_EQ(writer.error(), Error::os(locked_text(root)));
    EXPECT_EQ(snapshot(root), before);

    // Readers take no lock: the held root reads back whole.
    const qx_test::LogContents read = qx_test::read_log(root);
    ASSERT_TRUE(read.ok);
    EXPECT_TRUE(read.report.clean);
    EXPECT_EQ(read.report.last_sequence, 7u) << "five records and two seals";

    // The holder goes on undisturbed, and the lock goes with it.
    ASSERT_TRUE(append(**first, 6));
    first->reset();
    auto again = SegmentedMarketDataWal::open(config_for(root));
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ((*again)->next_sequence(), 9u) << "six records and two seals";
}

// A child process holds the root open until the parent tells it to go.
class LockHolder {
  public:
    explicit LockHolder(const std::string& root) {
        int ready[2];
        int go[2];
        if (::pipe(ready) != 0 || ::pipe(go) != 0) {
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(go[1]);
            auto wal = SegmentedMarketDataWal::open(config_for(root));
            const char status = wal && append(**wal, 1) ? 'y' : 'n';
            (void)::write(ready[1], &status, 1);
            char c;
            (void)::read(go[0], &c, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(go[0]);
        go_ = go[1];
        char status = 'n';
        held_ = ::read(ready[0], &status, 1) == 1 && status == 'y';
        ::close(ready[0]);
    }
    ~LockHolder() { release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool held() const { return held_; }
    // Lets the child exit and waits for it.
    void release() {
        if (go_ >= 0) {
            ::close(go_);
            go_ = -1;
        }
        if (pid_ > 0) {
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

  private:
    pid_t pid_ = -1;
    int go_ = -1;
    bool held_ = false;
};

TEST(SegmentedWalLock, WriterInAnotherProcessIsRespected) {
    ScratchDir dir;
    const std::string root = dir / "wal";
    LockHolder holder(root);
    ASSERT_TRUE(holder.held());
    const auto before = snapshot(root);

    auto refused = SegmentedMarketDataWal::open(config_for(root));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), Error::os(locked_text(root)));
    EXPECT_EQ(snapshot(root), before);
    const qx_test::LogContents read = qx_test::read_log(root);
    ASSERT_TRUE(read.ok);
    EXPECT_EQ(read.report.last_sequence, 1u);

    holder.release();
    auto opened = SegmentedMarketDataWal::open(config_for(root));
    ASSERT_TRUE(opened) << opened.error().message;
    EXPECT_EQ((*opened)->next_sequence(), 2u);
}

}  // namespace
}  // namespace qx::persist::wal
