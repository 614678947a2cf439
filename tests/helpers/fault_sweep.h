// Fails every call of a scenario in turn. For each target (a kind of call on paths containing a
// text), the scenario is run once with nothing failing to count its calls of that kind, then
// once per counted call with that call alone failing. The scenario gets the fault-injecting
// file system to install around the code under test (it checks what it finds afterwards with
// the file system uninstalled) and the fault of the run, or nullptr for the counting run. It
// must make the same calls in the same order whenever it runs with nothing failing. With
// QX_SWEEP_DEBUG set in the environment, the calls of each counting run are printed.
#pragma once

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/fault_injecting_file_system.h"
#include "support/file_system.h"

namespace qx_test {

struct FaultTarget {
    FaultTarget(qx::fs::FsOp op_, std::string path_part_,
                std::optional<std::size_t> torn_after_ = std::nullopt, int error_ = EIO)
        : op(op_), path_part(std::move(path_part_)), torn_after(torn_after_), error(error_) {}

    qx::fs::FsOp op;
    std::string path_part;
    std::optional<std::size_t> torn_after;  // writes only: tear the write after this many bytes
    int error;
};

inline std::string describe(const qx::fs::Fault& f) {
    std::string text = std::string(qx::fs::op_name(f.op)) + " #" + std::to_string(f.nth) +
                       " of \"" + f.path_part + "\"";
    if (f.torn_after) {
        text += " torn after " + std::to_string(*f.torn_after) + " bytes";
    }
    return text;
}

// Runs the sweep; returns how many faulty runs were made.
template <typename Scenario>
std::size_t sweep_faults(const std::vector<FaultTarget>& targets, Scenario&& scenario) {
    std::size_t runs = 0;
    for (const FaultTarget& target : targets) {
        std::uint64_t calls = 0;
        {
            qx::fs::FaultInjectingFileSystem counting;
            scenario(counting, static_cast<const qx::fs::Fault*>(nullptr));
            calls = counting.calls(target.op, target.path_part);
            if (std::getenv("QX_SWEEP_DEBUG") != nullptr) {
                for (const auto& c : counting.log()) {
                    std::fprintf(stderr, "%s %s\n", qx::fs::op_name(c.op), c.path.c_str());
                }
            }
        }
        EXPECT_GT(calls, 0u) << "the scenario makes no " << qx::fs::op_name(target.op)
                             << " call on \"" << target.path_part << "\"";
        for (std::uint64_t n = 1; n <= calls; ++n) {
            qx::fs::Fault fault = qx::fs::Fault::on(target.op, target.path_part).at(n);
            fault.with(target.error);
            if (target.torn_after) {
                fault.torn(*target.torn_after);
            }
            SCOPED_TRACE(describe(fault));
            qx::fs::FaultInjectingFileSystem faults;
            faults.add(fault);
            scenario(faults, static_cast<const qx::fs::Fault*>(&fault));
            EXPECT_EQ(faults.injected(), fault.torn_after ? 2u : 1u) << "the fault did not fire";
            ++runs;
        }
    }
    return runs;
}

}  // namespace qx_test
