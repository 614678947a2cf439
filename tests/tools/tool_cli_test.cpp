// Every command-line tool as a newcomer first meets it: --help and --version answer on stdout
// with exit status 0, write nothing on stderr and create nothing in the working directory; the
// version line names the tool and the release the library reports. qx-oms-sample, which
// writes a journal into the directory it is given, refuses options it does not know instead
// of taking them for a directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "helpers/scratch_dir.h"
#include "qx/qx.h"
#include "replay_tool_run.h"

namespace qx_test {
namespace {

struct Tool {
    std::string name;     // what --version prints first
    std::string command;  // how it is started
};

// The tools this build has; the Python generator is run from the source tree.
std::vector<Tool> built_tools() {
    std::vector<Tool> tools;
#ifdef QX_REPLAY_PATH
    tools.push_back({"qx-replay", QX_REPLAY_PATH});
#endif
#ifdef QX_OMS_INSPECT_PATH
    tools.push_back({"qx-oms-inspect", QX_OMS_INSPECT_PATH});
#endif
#ifdef QX_OMS_SAMPLE_PATH
    tools.push_back({"qx-oms-sample", QX_OMS_SAMPLE_PATH});
#endif
#ifdef QX_SOURCE_DIR
    tools.push_back({"generate_sample.py",
                     "/usr/bin/python3 " QX_SOURCE_DIR "/tools/sample/generate_sample.py"});
#endif
    return tools;
}

// The release as the library reports it: qx_build_info() is "qx_ffi_c/<version>".
std::string library_version() {
    const std::string info = qx_build_info();
    return info.substr(info.find('/') + 1);
}

std::string first_line(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

bool is_empty_dir(const std::string& path) {
    return std::filesystem::is_empty(path);
}

class ToolCommandLine : public ::testing::Test {
  protected:
    // Runs the tool in an empty working directory; stderr is kept apart from it.
    ToolRun run_in_empty_dir(const Tool& tool, const std::string& args) {
        return run_tool("cd " + work.path() + " && " + tool.command, args, logs / "stderr.txt");
    }

    ScratchDir work;
    ScratchDir logs;
};

TEST_F(ToolCommandLine, HelpAndVersionAnswerOnStdoutAndDoNothingElse) {
    const std::vector<Tool> tools = built_tools();
    ASSERT_FALSE(tools.empty());
    const std::string version = library_version();
    ASSERT_FALSE(version.empty());
    for (const Tool& tool : tools) {
        for (const std::string option : {"--help", "-h", "--version"}) {
            SCOPED_TRACE(tool.name + " " + option);
            const ToolRun r = run_in_empty_dir(tool, option);
            EXPECT_EQ(r.exit_code, 0);
            EXPECT_EQ(r.err, "");
            ASSERT_FALSE(r.out.empty());
            EXPECT_EQ(r.out.back(), '\n');
            if (option == "--version") {
                EXPECT_EQ(r.out, tool.name + " " + version + "\n") << "one line";
            } else {
                EXPECT_EQ(first_line(r.out).rfind("Usage: " + tool.name, 0), 0u) << r.out;
                EXPECT_EQ(r.out.substr(first_line(r.out).size(), 2), "\n\n")
                    << "a blank line after the usage line:\n"
                    << r.out;
            }
            EXPECT_TRUE(is_empty_dir(work.path())) << "nothing created";
            work.clear();
        }
    }
}

// The help texts share one layout: usage, description, the options under "Options:" with the
// same words for the two that every tool has, and the exit statuses last.
TEST_F(ToolCommandLine, HelpTextsShareOneLayout) {
    for (const Tool& tool : built_tools()) {
        SCOPED_TRACE(tool.name);
        const ToolRun r = run_in_empty_dir(tool, "--help");
        for (const char* piece :
             {"\nOptions:\n", "print this help and exit", "print the version and exit"}) {
            EXPECT_NE(r.out.find(piece), std::string::npos) << piece << " in\n" << r.out;
        }
        const std::size_t exits = r.out.find("\nexit status:\n  0  ");
        EXPECT_NE(exits, std::string::npos) << r.out;
        EXPECT_GT(exits, r.out.find("\nOptions:\n")) << r.out;
    }
}

// qx-oms-sample takes one directory; anything that looks like an option it does not know, or
// a wrong number of arguments, is a usage error that creates nothing.
TEST_F(ToolCommandLine, OmsSampleRefusesUnknownOptionsWithoutCreatingAnything) {
#ifndef QX_OMS_SAMPLE_PATH
    GTEST_SKIP() << "qx-oms-sample is not built";
#else
    const Tool sample{"qx-oms-sample", QX_OMS_SAMPLE_PATH};
    for (const std::string args : {"-x", "--bogus", "--help=1", "-", "", "a b"}) {
        SCOPED_TRACE(args);
        const ToolRun r = run_in_empty_dir(sample, args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage: qx-oms-sample DIR"), std::string::npos) << r.err;
        EXPECT_TRUE(is_empty_dir(work.path())) << "nothing created";
        work.clear();
    }
    const ToolRun wrote = run_in_empty_dir(sample, "journal");
    EXPECT_EQ(wrote.exit_code, 0) << wrote.err;
    EXPECT_TRUE(std::filesystem::is_directory(work / "journal")) << "a directory is still taken";
#endif
}

}  // namespace
}  // namespace qx_test
