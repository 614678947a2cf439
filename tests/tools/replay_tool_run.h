// Runs the qx-replay binary for the tool tests: its exit status, stdout and stderr.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "helpers/scratch_dir.h"

namespace qx_test {

struct ToolRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void put(const std::string& path, const std::string& text) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Runs `program args` through the shell, stderr going to `err_file`.
inline ToolRun run_tool(const std::string& program, const std::string& args,
                        const std::string& err_file) {
    ToolRun r;
    const std::string command = program + " " + args + " 2>" + err_file;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return r;
    }
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) {
        r.out.append(buf, n);
    }
    const int status = ::pclose(pipe);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = slurp(err_file);
    return r;
}

// A test of the qx-replay binary: skipped when it is not built; runs it with stderr kept in
// the test's scratch directory.
class ReplayBinaryTest : public ::testing::Test {
  protected:
    void SetUp() override {
#ifndef QX_REPLAY_PATH
        GTEST_SKIP() << "qx-replay is not built";
#endif
    }

    ToolRun run(const std::string& args) {
#ifdef QX_REPLAY_PATH
        return run_tool(QX_REPLAY_PATH, args, dir / "stderr.txt");
#else
        (void)args;
        return {};
#endif
    }

    ScratchDir dir;
};

// The lines of `text` that hold `needle`.
inline std::vector<std::string> lines_with(const std::string& text, const std::string& needle) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.find(needle) != std::string::npos) {
            out.push_back(line);
        }
    }
    return out;
}

}  // namespace qx_test
