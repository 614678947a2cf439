// What the command-line tools share on their command line: the --version line and the layout
// of --help (the usage line first, a blank line, the description, the arguments and options,
// then the notes and exit statuses), with the same words for the flags every tool has.
#pragma once

#include <CLI/CLI.hpp>

#include <memory>
#include <string>

#include "qx_version.h"

namespace qx_tools {

// "<tool> <version>": the release the library is built as, from the same generated header as
// qx_build_info(), so a tool and the library it is built with never name different versions.
inline std::string version_line(const std::string& tool) {
    return tool + " " QX_VERSION_STRING;
}

// CLI11's own layout puts the description first and the usage line straight after it.
class HelpLayout : public CLI::Formatter {
  public:
    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override {
        if (mode == CLI::AppFormatMode::Sub) {
            return make_expanded(app);
        }
        std::string out = make_usage(app, name);
        if (const std::string description = make_description(app); !description.empty()) {
            out += "\n" + description;
        }
        out += make_positionals(app);
        out += make_groups(app, mode);
        if (const std::string footer = make_footer(app); !footer.empty()) {
            out += "\n" + footer;
        }
        return out;
    }
};

// Gives `app` the shared layout and the -h/--help and --version flags. Parsing then throws
// CLI::CallForHelp or CLI::CallForVersion (whose what() is the version line).
inline void use_common_command_line(CLI::App& app, const std::string& tool) {
    app.formatter(std::make_shared<HelpLayout>());
    app.set_help_flag("-h,--help", "print this help and exit");
    app.set_version_flag("--version", version_line(tool), "print the version and exit");
}

// The line a usage error ends with: the usage and where to read more.
inline std::string usage_hint(const std::string& tool, const std::string& synopsis) {
    return "usage: " + tool + " " + synopsis + "  (" + tool + " --help lists the options)\n";
}

}  // namespace qx_tools
