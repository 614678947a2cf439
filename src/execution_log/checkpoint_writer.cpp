#include "execution_log/checkpoint_writer.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "execution_log/checkpoint_codec.h"
#include "execution_log/checkpoint_temporaries.h"
#include "support/fs.h"
#include "support/number_format.h"

namespace qx::exec {
namespace {

void append_padded(std::string& out, std::uint64_t value) {
    std::string digits;
    append_u64(digits, value);
    out.append(20 - digits.size(), '0');  // u64 has at most 20 digits
    out += digits;
}

// Creates the temporary file, writes the bytes and makes them durable. On failure the file is
// removed again if this call created it (and only then).
fs::Status write_synced(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    fs::Result<fs::File> file = fs::File::create_new(path);
    if (!file) {
        return Unexpected(file.error());
    }
    fs::Status status = file->write_all(bytes.data(), bytes.size());
    if (status) {
        status = file->sync_data();
    }
    if (status) {
        status = file->close();
    }
    if (!status) {
        (void)fs::remove_file(path);
    }
    return status;
}

}  // namespace

std::string checkpoint_file_name(const ExecutionCheckpoint& checkpoint) {
    std::string name = "checkpoint-";
    append_padded(name, checkpoint.wal_sequence);
    name += '-';
    append_padded(name, checkpoint.generation);
    name += '-';
    append_padded(name, checkpoint.checkpoint_id);
    name += '.';
    name += kCheckpointExtension;
    return name;
}

LogResult<std::string> write_checkpoint_file(const std::string& root,
                                             ExecutionCheckpoint checkpoint) {
    checkpoint.checksum = checkpoint_checksum(checkpoint);
    const std::vector<std::uint8_t> bytes = encode_checkpoint(checkpoint);
    if (auto check = decode_checkpoint(bytes); !check) {
        return Unexpected(std::move(check).error());
    }

    if (fs::Status made = fs::create_dir_all_synced(root); !made) {
        return log_failure(made.error());
    }
    // Temporaries that crashed writers left behind would pile up with every crash; their
    // removal is made durable by the directory sync below.
    (void)remove_stale_checkpoint_temporaries(root);
    std::string final_path = fs::join(root, checkpoint_file_name(checkpoint));
    const std::string temp_path = checkpoint_temporary_path(final_path);

    if (fs::Status written = write_synced(temp_path, bytes); !written) {
        return log_failure(written.error());
    }
    const fs::Result<bool> renamed = fs::rename_no_replace(temp_path, final_path);
    if (!renamed || !*renamed) {
        (void)fs::remove_file(temp_path);
        return log_failure(renamed ? "checkpoint file already exists: " + final_path
                                   : renamed.error());
    }
    if (fs::Status synced = fs::sync_dir(root); !synced) {
        // Not known to be durable: take the name back so that an error always means "not
        // written" and the caller may simply try again.
        (void)fs::remove_file(final_path);
        return log_failure(synced.error());
    }
    return final_path;
}

}  // namespace qx::exec
