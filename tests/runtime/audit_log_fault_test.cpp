// The audit log under file-system faults: opening the file, writing the line, and the removal
// and renames of a rotation, each failed in turn. The failure comes back as an I/O error with
// the system's text, the line is not reported written, and the lines written before stay where
// rotation put them.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <optional>
#include <string>

#include "helpers/scratch_dir.h"
#include "runtime/engine/audit_log.h"
#include "support/fault_injecting_file_system.h"
#include "support/fs.h"

namespace qx {
namespace {

using fs::Fault;
using fs::FsOp;

// Line i: event "e", details "{}" and ts i; 34 bytes for i below 10.
std::string line(int i) {
    return "{\"event\":\"e\",\"details\":{},\"ts\":" + std::to_string(i) + "}\n";
}

std::string lines(int from, int to) {
    std::string out;
    for (int i = from; i <= to; ++i) {
        out += line(i);
    }
    return out;
}

TEST(AuditLogFaults, AFailedAppendIsReportedAndKeepsTheLinesBefore) {
    // Two lines fit a file (70 bytes). Before the fault: audit.log.2 holds lines 0 and 1,
    // audit.log.1 lines 2 and 3, audit.log line 4. Line 5 then fits; line 6 rotates.
    struct Case {
        const char* what;
        Fault fault;
        int failing_line;  // the line whose append fails
        // The files afterwards: audit.log, .1 and .2 (nullopt: absent).
        std::optional<std::string> file, file1, file2;
    };
    const std::string eio = fs::errno_text(EIO);
    const Case cases[] = {
        {"open", Fault::on(FsOp::Open, "audit.log"), 5, lines(4, 4), lines(2, 3), lines(0, 1)},
        {"write", Fault::on(FsOp::Write, "audit.log"), 5, lines(4, 4), lines(2, 3), lines(0, 1)},
        // The line is cut where the system stopped writing it.
        {"torn write", Fault::on(FsOp::Write, "audit.log").torn(10), 5,
         lines(4, 4) + line(5).substr(0, 10), lines(2, 3), lines(0, 1)},
        {"removing the oldest file", Fault::on(FsOp::Remove, "audit.log.2"), 6, lines(4, 5),
         lines(2, 3), lines(0, 1)},
        // Rotation steps done before the failure stay done.
        {"renaming .1 to .2", Fault::on(FsOp::Rename, "audit.log.1"), 6, lines(4, 5), lines(2, 3),
         std::nullopt},
        {"renaming the file to .1", Fault::on(FsOp::Rename, "audit.log").at(2), 6, lines(4, 5),
         std::nullopt, lines(2, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qx_test::ScratchDir dir;
        const std::string path = dir / "audit.log";
        const AuditLog log(path, {}, 70, 2);
        for (int i = 0; i <= 4; ++i) {
            ASSERT_TRUE(log.append_at("e", {}, static_cast<std::uint64_t>(i)));
        }
        fs::FaultInjectingFileSystem faults;
        faults.add(c.fault);
        {
            const fs::ScopedFileSystem installed(faults);
            for (int i = 5; i <= 6; ++i) {
                const auto appended = log.append_at("e", {}, static_cast<std::uint64_t>(i));
                if (i < c.failing_line) {
                    ASSERT_TRUE(appended) << appended.error().message;
                    continue;
                }
                ASSERT_FALSE(appended);
                EXPECT_EQ(appended.error().kind, RuntimeErrorKind::Io);
                EXPECT_EQ(appended.error().message, eio);
                break;
            }
        }
        EXPECT_EQ(faults.injected(), c.fault.torn_after ? 2u : 1u);
        const auto content = [](const std::string& p) -> std::optional<std::string> {
            auto text = fs::read_file(p);
            return text ? std::optional<std::string>(*text) : std::nullopt;
        };
        EXPECT_EQ(content(path), c.file);
        EXPECT_EQ(content(path + ".1"), c.file1);
        EXPECT_EQ(content(path + ".2"), c.file2);
    }
}

}  // namespace
}  // namespace qx
