// A fresh directory (by default under $TMPDIR, else /tmp), removed with
// everything in it when the object goes away. The one scratch-directory helper of the tests,
// benchmarks and fuzz targets; it uses no test framework, so all of them can include it.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace qx_test {

class ScratchDir {
  public:
    // A directory named `prefix` and six random characters, under `parent` when given.
    // Throws std::runtime_error when no directory can be made: a test then fails (its body
    // threw) instead of working on a path that is not its own.
    explicit ScratchDir(std::string_view prefix = "qx-test-", std::string_view parent = {}) {
        const char* tmp = std::getenv("TMPDIR");
        std::string tmpl = !parent.empty()                  ? std::string(parent)
                           : tmp != nullptr && *tmp != '\0' ? std::string(tmp)
                                                            : std::string("/tmp");
        tmpl += "/" + std::string(prefix) + "XXXXXX";
        if (::mkdtemp(tmpl.data()) == nullptr) {
            throw std::runtime_error("cannot create a scratch directory " + tmpl);
        }
        path_ = tmpl;
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(std::string_view name) const { return path_ + "/" + std::string(name); }

    // Removes everything inside the directory, keeping the directory.
    void clear() const {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(path_, ec)) {
            std::filesystem::remove_all(entry.path(), ec);
        }
    }

    // Writes `bytes` to `name` inside the directory (its parents must exist); returns the path.
    std::string write(std::string_view name, std::string_view bytes) const {
        const std::string file = *this / name;
        std::ofstream(file, std::ios::binary | std::ios::trunc)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

  private:
    std::string path_;
};

}  // namespace qx_test
