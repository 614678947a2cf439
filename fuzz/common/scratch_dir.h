// A private directory under the temporary directory for one fuzzing process. Targets that need
// files write them here, and clear it after every input so that inputs do not see each other's
// files. The directory is removed when the process ends normally; a crashing run leaves it for
// inspection.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace qx_fuzz {

class ScratchDir {
  public:
    // The process's directory, created on first use.
    static ScratchDir& instance() {
        static ScratchDir dir;
        return dir;
    }

    const std::string& path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

    // Removes everything inside the directory.
    void clear() {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(path_, ec)) {
            std::filesystem::remove_all(entry.path(), ec);
        }
    }

    // Writes `bytes` to `name` inside the directory (the parents must exist) and returns its path.
    std::string write(std::string_view name, std::string_view bytes) const {
        const std::string file = *this / name;
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

  private:
    ScratchDir() {
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                           "/qx-fuzz-XXXXXX";
        if (::mkdtemp(tmpl.data()) == nullptr) {
            std::abort();  // nowhere to work: the target cannot run at all
        }
        path_ = tmpl;
    }

    std::string path_;
};

// Makes the scratch directory the working directory for one input, so that relative paths the
// library creates (audit log, data root) land there, and goes back afterwards: the fuzzer itself
// reads its corpus and writes its findings by paths relative to where it was started.
class InScratchDir {
  public:
    InScratchDir() : previous_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (previous_ < 0 || ::chdir(ScratchDir::instance().path().c_str()) != 0) {
            std::abort();
        }
    }
    ~InScratchDir() {
        if (::fchdir(previous_) != 0) {
            std::abort();
        }
        ::close(previous_);
    }
    InScratchDir(const InScratchDir&) = delete;
    InScratchDir& operator=(const InScratchDir&) = delete;

  private:
    int previous_;
};

}  // namespace qx_fuzz
