/*
 * Builds one JSON line per audit event and appends it to the file at path_, rotating the file by
 * size first when needed. append_at serialises the event, passing each details text through
 * redact, then compares the file size plus the line against max_bytes_ and calls rotate when the
 * line would not fit. append is append_at with the wall clock in whole seconds. Apart from the
 * configuration, no state is kept between calls.
 */
#include "runtime/engine/audit_log.h"

#include "support/ascii_case.h"
#include "support/clock.h"
#include "support/fs.h"
#include "support/json_writer.h"

namespace qx {
namespace {

constexpr std::string_view kRedacted = "[REDACTED]";

// Replaces every non-overlapping match, scanning left to right. Example: text "aaaa" and needle
// "aa" give hits at 0 and 2, so the text becomes "[REDACTED][REDACTED]". The early return leaves
// the text uncopied when nothing matches; an empty needle is skipped.
void replace_all(std::string& text, std::string_view needle) {
    if (needle.empty() || text.find(needle) == std::string::npos) {
        return;
    }
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    // Each search restarts after the previous match, so matches never overlap. The replacement
    // goes into out, so it is never searched again.
    for (std::size_t hit = text.find(needle); hit != std::string::npos;
         hit = text.find(needle, pos)) {
        out.append(text, pos, hit - pos).append(kRedacted);
        pos = hit + needle.size();
    }
    // Copies the tail after the last match.
    out.append(text, pos, std::string::npos);
    text = std::move(out);
}

Expected<void, RuntimeError> io_failure(fs::Error e) {
    return Unexpected(RuntimeError::io(std::move(e)));
}

}  // namespace

std::string rotated_path(std::string_view path, std::uint32_t n) {
    std::string out(path);
    out.push_back('.');
    out += std::to_string(n);
    return out;
}

AuditLog::AuditLog(std::string path, std::vector<std::string> redact_tokens,
                   std::uint64_t max_bytes, std::uint32_t max_files)
    : path_(std::move(path)),
      redact_tokens_(std::move(redact_tokens)),
      max_bytes_(max_bytes),
      max_files_(max_files) {}

// Makes three passes per token: as configured, ASCII lower and ASCII upper. Other mixed-case
// spellings are left alone. Each pass sees the previous pass's output, so the order of tokens
// matters.
std::string AuditLog::redact(std::string_view text) const {
    std::string out(text);
    for (const std::string& token : redact_tokens_) {
        if (token.empty()) {
            continue;
        }
        replace_all(out, token);
        replace_all(out, ascii_lower(token));
        replace_all(out, ascii_upper(token));
    }
    return out;
}

// Works from the oldest end so each rename targets a freed name. Example with max_files 3: remove
// path.3, rename path.2 to path.3, path.1 to path.2, then path to path.1. Missing files in the
// chain are skipped. A failure stops at once and leaves earlier steps done.
Expected<void, RuntimeError> AuditLog::rotate() const {
    // With no rotated files kept, rotation just deletes the live file, so the next append starts a
    // new one.
    if (max_files_ == 0) {
        if (fs::exists(path_)) {
            if (auto r = fs::remove_file(path_); !r) {
                return io_failure(r.error());
            }
        }
        return {};
    }
    const std::string oldest = rotated_path(path_, max_files_);
    if (fs::exists(oldest)) {
        if (auto r = fs::remove_file(oldest); !r) {
            return io_failure(r.error());
        }
    }
    // With max_files 1, n starts at 0 and the body never runs; otherwise the loop ends after n =
    // 1.
    for (std::uint32_t n = max_files_ - 1; n >= 1; --n) {
        const std::string from = rotated_path(path_, n);
        if (fs::exists(from)) {
            if (auto r = fs::rename_path(from, rotated_path(path_, n + 1)); !r) {
                return io_failure(r.error());
            }
        }
    }
    if (fs::exists(path_)) {
        if (auto r = fs::rename_path(path_, rotated_path(path_, 1)); !r) {
            return io_failure(r.error());
        }
    }
    return {};
}

Expected<void, RuntimeError> AuditLog::append(std::string_view event,
                                              const AuditDetails& details) const {
    // Nanoseconds are divided down to whole seconds, truncating.
    return append_at(event, details, unix_ts_nanos() / 1000000000ULL);
}

Expected<void, RuntimeError> AuditLog::append_at(std::string_view event,
                                                 const AuditDetails& details,
                                                 std::uint64_t ts_secs) const {
    JsonWriter w(128);
    w.begin_object();
    w.key("event").string(event);
    w.key("details");
    // Redaction sees each raw text before escaping: a token can neither match inside an escape
    // sequence or the JSON syntax nor miss a secret whose bytes escaping would change.
    details.write(w, [this](std::string_view text) { return redact(text); });
    w.key("ts").u64(ts_secs);
    w.end_object();
    // A line feed after each object gives one event per line.
    std::string line = std::move(w).take();
    line += '\n';

    // A max_bytes of 0 turns size rotation off.
    if (max_bytes_ != 0) {
        const std::uint64_t len = line.size();
        const auto meta = fs::metadata(path_);
        // When metadata gives no value, only the line's length counts. Example: a 900-byte file, a
        // 150-byte line and max 1000 give 1050 > 1000, so the file rotates and the line starts a
        // new file. A line longer than max_bytes rotates every time and is still written.
        const bool too_big = meta ? meta->size + len > max_bytes_ : len > max_bytes_;
        if (too_big) {
            // A rotation error is returned as is and the line is not written.
            if (auto r = rotate(); !r) {
                return r;
            }
        }
    }
    if (auto r = fs::append_to_file(path_, line); !r) {
        return io_failure(r.error());
    }
    return {};
}

}  // namespace qx
