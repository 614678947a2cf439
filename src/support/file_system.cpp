/*
 * Keeps the process-wide choice of file system in one atomic pointer: file_system() reads it on
 * every call and falls back to the real POSIX one while it is null, and install_file_system()
 * swaps it and returns the previous value. Installing the real one stores null again, so null is
 * the only form the real one takes. op_name gives each FsOp a printable name.
 */
#include "support/file_system.h"

#include <atomic>

#include "support/posix_file_system.h"

namespace qx::fs {
namespace {

// nullptr stands for the real file system, so that nothing has to be constructed before the
// first call of any static initialiser.
std::atomic<FileSystem*> g_installed{nullptr};

}  // namespace

FileSystem& file_system() noexcept {
    FileSystem* installed = g_installed.load(std::memory_order_acquire);
    // Acquire pairs with the exchange in install_file_system, so a file system installed on
    // another thread is seen fully built.
    return installed != nullptr ? *installed : posix_file_system();
}

FileSystem* install_file_system(FileSystem* fs) noexcept {
    FileSystem* real = &posix_file_system();
    FileSystem* previous =
        g_installed.exchange(fs == real ? nullptr : fs, std::memory_order_acq_rel);
    return previous;
}

const char* op_name(FsOp op) noexcept {
    switch (op) {
        case FsOp::Open:
            return "open";
        case FsOp::Close:
            return "close";
        case FsOp::Read:
            return "read";
        case FsOp::ReadAt:
            return "read_at";
        case FsOp::Write:
            return "write";
        case FsOp::Seek:
            return "seek";
        case FsOp::SyncData:
            return "sync_data";
        case FsOp::SyncAll:
            return "sync_all";
        case FsOp::SyncDir:
            return "sync_dir";
        case FsOp::Truncate:
            return "truncate";
        case FsOp::FileStat:
            return "file_stat";
        case FsOp::PathStat:
            return "path_stat";
        case FsOp::MakeDir:
            return "make_dir";
        case FsOp::ListDir:
            return "list_dir";
        case FsOp::Remove:
            return "remove";
        case FsOp::Rename:
            return "rename";
        case FsOp::RenameNoReplace:
            return "rename_no_replace";
        case FsOp::SetTimes:
            return "set_times";
        case FsOp::Lock:
            return "lock";
        case FsOp::ProbeLock:
            return "probe_lock";
        case FsOp::Writeback:
            return "writeback";
    }
    return "unknown";
}

}  // namespace qx::fs
