// The one private scratch directory of a fuzzing process. Targets that need files write them
// there, and clear it after every input so that inputs do not see each other's files. The
// directory is removed when the process ends normally; a crashing run leaves it for inspection.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "../../tests/helpers/scratch_dir.h"

namespace qx_fuzz {

struct ScratchDir {
    // The process's directory, created on first use (a process that cannot make one cannot
    // run at all, and ends on the exception).
    static qx_test::ScratchDir& instance() {
        static qx_test::ScratchDir dir("qx-fuzz-");
        return dir;
    }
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
