/*
 * Builds temporary names for checkpoint writes and parses them back to the process id that made
 * them, so that a directory sweep can delete temporaries whose writer has exited. A name is the
 * final path plus ".tmp-", this process's id, "-" and a value from a process-wide atomic counter.
 * checkpoint_temporary_owner accepts only that exact shape. remove_stale_checkpoint_temporaries
 * combines it with a signal-0 probe to choose which files to remove.
 */
#include "execution_log/checkpoint_temporaries.h"

#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <limits>
#include <vector>

#include "execution_log/execution_checkpoint.h"
#include "support/fs.h"
#include "support/number_format.h"

namespace qx::exec {
namespace {

constexpr std::string_view kNamePrefix = "checkpoint-";
constexpr std::size_t kIdDigits = 20;
constexpr std::string_view kTemporaryMark = ".tmp-";

// Takes a decimal number without leading zeros (a lone "0" is one) off the front of `text`.
std::optional<std::uint64_t> take_number(std::string_view& text) {
    std::size_t digits = 0;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
        ++digits;
    }
    // Rejects "" and "007" but accepts "0" and "7".
    if (digits == 0 || (digits > 1 && text[0] == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + digits, value);
    // from_chars reports out-of-range for a digit run above the u64 maximum, for example 21 nines.
    if (ec != std::errc() || end != text.data() + digits) {
        return std::nullopt;  // overflow
    }
    text.remove_prefix(digits);
    return value;
}

// Takes exactly `width` digits holding an unsigned 64-bit number off the front of `text`.
bool take_padded(std::string_view& text, std::size_t width) {
    if (text.size() < width) {
        return false;
    }
    std::uint64_t value = 0;
    // Unlike take_number, leading zeros are allowed here. The end check makes all `width`
    // characters digits, so "0000000000000000012x" of width 20 fails.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + width, value);
    if (ec != std::errc() || end != text.data() + width) {
        return false;
    }
    text.remove_prefix(width);
    return true;
}

bool take(std::string_view& text, std::string_view part) {
    if (text.substr(0, part.size()) != part) {
        return false;
    }
    text.remove_prefix(part.size());
    return true;
}

// True only when the system says no process `pid` exists. A process of another user answers
// EPERM: it exists.
bool process_is_gone(std::uint64_t pid) {
    // A value that does not fit pid_t cannot be probed, so its owner is treated as still present.
    if (pid > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max())) {
        return false;
    }
    // Signal 0 delivers nothing and only tests existence; errno is read only when kill has failed.
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

std::string checkpoint_temporary_path(const std::string& final_path) {
    // Shared by every thread of the process. Relaxed order is enough because fetch_add alone gives
    // each caller a distinct value.
    static std::atomic<std::uint64_t> counter{0};
    std::string path = final_path;
    path += kTemporaryMark;
    append_u64(path, static_cast<std::uint64_t>(::getpid()));
    path += '-';
    append_u64(path, counter.fetch_add(1, std::memory_order_relaxed));
    return path;
}

std::optional<std::uint64_t> checkpoint_temporary_owner(std::string_view name) {
    if (!take(name, kNamePrefix)) {
        return std::nullopt;
    }
    // Three 20-digit fields; only the second and third are preceded by "-".
    for (int i = 0; i < 3; ++i) {
        if ((i > 0 && !take(name, "-")) || !take_padded(name, kIdDigits)) {
            return std::nullopt;
        }
    }
    if (!take(name, ".") || !take(name, kCheckpointExtension) || !take(name, kTemporaryMark)) {
        return std::nullopt;
    }
    const std::optional<std::uint64_t> pid = take_number(name);
    // Refuses pid 0, a missing counter, and any trailing text: "checkpoint-<3×20
    // digits>.qxchk.tmp-4321-0" yields 4321.
    if (!pid || *pid == 0 || !take(name, "-") || !take_number(name) || !name.empty()) {
        return std::nullopt;
    }
    return pid;
}

std::size_t remove_stale_checkpoint_temporaries(const std::string& root) {
    const fs::Result<std::vector<fs::DirEntry>> entries = fs::list_dir(root);
    if (!entries) {
        return 0;
    }
    const auto self = static_cast<std::uint64_t>(::getpid());
    std::size_t removed = 0;
    for (const fs::DirEntry& entry : *entries) {
        const std::optional<std::uint64_t> owner = checkpoint_temporary_owner(entry.name);
        // Skips this process (other threads may be writing), directories, and owners that exist or
        // cannot be probed.
        if (!owner || *owner == self || entry.is_dir || !process_is_gone(*owner)) {
            continue;
        }
        // A failed removal is neither reported nor counted.
        if (fs::remove_file(fs::join(root, entry.name))) {
            ++removed;
        }
    }
    return removed;
}

}  // namespace qx::exec
