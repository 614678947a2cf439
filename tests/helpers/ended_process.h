// The id of a process that has ended and been reaped: a pid that names no live process (for
// as long as the system does not hand it out again), for tests of what is left behind by a
// writer that died.
#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qx_test {

inline pid_t ended_process() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return pid;
}

}  // namespace qx_test
