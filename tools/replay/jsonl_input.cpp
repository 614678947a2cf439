#include "replay/jsonl_input.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>

#include "persist/path_component.h"
#include "replay/jsonl_stream.h"
#include "support/utf8.h"

namespace replay {
namespace {

namespace fs = std::filesystem;

// The subdirectories of `dir` in name order; a directory that cannot be listed is an error.
bool list_directories(const fs::path& dir, std::vector<fs::path>& out, ReadContext& context) {
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (it->is_directory(type_ec)) {
            out.push_back(it->path());
        }
    }
    if (ec) {
        context.error =
            ReadError{ReadFailure::Unreadable, "cannot list " + dir.string() + ": " + ec.message()};
        return false;
    }
    std::sort(out.begin(), out.end());
    return true;
}

// The venue or symbol a store directory stands for, or nullopt when its rows are to be
// skipped (the engine takes only UTF-8 names).
std::optional<std::string> store_name(const fs::path& dir, Input& input) {
    const std::string name = dir.filename().string();
    if (std::optional<std::string> decoded = qx::persist::decode_path_component(name)) {
        if (qx::is_valid_utf8(*decoded)) {
            return decoded;
        }
        input.warn(dir.string() + ": the name decodes to text that is not UTF-8; skipped");
        return std::nullopt;
    }
    if (!qx::is_valid_utf8(name)) {
        input.warn(dir.string() + ": the name is not UTF-8; skipped");
        return std::nullopt;
    }
    input.warn(dir.string() +
               ": not a name the store writes (or a shortened long name, which cannot be "
               "decoded); replayed under the name as it stands");
    return name;
}

// Opens one stream file of a store symbol directory, if there is one.
bool open_stream_file(const fs::path& file, RowShape shape, std::uint32_t instrument,
                      ReadContext& context, Streams& streams, bool& found) {
    std::error_code ec;
    const fs::file_status st = fs::status(file, ec);
    if (!fs::exists(st)) {
        return true;
    }
    if (!fs::is_regular_file(st)) {
        context.error =
            ReadError{ReadFailure::Unreadable, file.string() + " is not a regular file"};
        return false;
    }
    found = true;
    std::unique_ptr<JsonlStream> stream =
        JsonlStream::open(context, file.string(), shape, instrument);
    if (!stream) {
        return false;
    }
    streams.push_back(std::move(stream));
    return true;
}

bool open_store(const fs::path& root, ReadContext& context, Streams& streams) {
    Input& input = context.input;
    std::vector<fs::path> venues;
    if (!list_directories(root, venues, context)) {
        return false;
    }
    bool found = false;
    for (const fs::path& venue_dir : venues) {
        std::vector<fs::path> symbols;
        if (!list_directories(venue_dir, symbols, context)) {
            return false;
        }
        if (symbols.empty()) {
            continue;
        }
        const std::optional<std::string> venue = store_name(venue_dir, input);
        if (!venue) {
            continue;
        }
        for (const fs::path& symbol_dir : symbols) {
            const std::optional<std::string> symbol = store_name(symbol_dir, input);
            if (!symbol) {
                continue;
            }
            const std::uint32_t idx = input.instrument(*venue, *symbol);
            if (!open_stream_file(symbol_dir / "book.jsonl", RowShape::StoreBook, idx, context,
                                  streams, found) ||
                !open_stream_file(symbol_dir / "trades.jsonl", RowShape::StoreTrade, idx, context,
                                  streams, found)) {
                return false;
            }
        }
    }
    if (!found) {
        input.warn(root.string() + ": no <venue>/<symbol>/book.jsonl or trades.jsonl found");
    }
    return true;
}

// True when `dir` is one instrument's directory of a store (<root>/<venue>/<symbol>): it holds
// book.jsonl or trades.jsonl itself.
bool is_instrument_dir(const fs::path& dir) {
    std::error_code ec;
    return fs::exists(dir / "book.jsonl", ec) || fs::exists(dir / "trades.jsonl", ec);
}

// One instrument of a store, named by its venue directory (the parent) and its own name, as
// it is named when its whole store is replayed. This lets a replay be split by instrument.
bool open_instrument_dir(const fs::path& dir, ReadContext& context, Streams& streams) {
    Input& input = context.input;
    // The names come from the full path, so "ESZ6", "./ESZ6/" and "store/CME/ESZ6" agree.
    std::error_code ec;
    fs::path symbol_dir = fs::absolute(dir, ec).lexically_normal();
    if (ec) {
        context.error =
            ReadError{ReadFailure::Unreadable, "cannot read " + dir.string() + ": " + ec.message()};
        return false;
    }
    if (symbol_dir.filename().empty()) {
        symbol_dir = symbol_dir.parent_path();  // a trailing separator
    }
    const std::optional<std::string> venue = store_name(symbol_dir.parent_path(), input);
    const std::optional<std::string> symbol = store_name(symbol_dir, input);
    if (!venue || !symbol) {
        return true;
    }
    const std::uint32_t idx = input.instrument(*venue, *symbol);
    bool found = false;
    return open_stream_file(dir / "book.jsonl", RowShape::StoreBook, idx, context, streams,
                            found) &&
           open_stream_file(dir / "trades.jsonl", RowShape::StoreTrade, idx, context, streams,
                            found);
}

}  // namespace

bool open_jsonl_input(const std::string& path, ReadContext& context, Streams& streams) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (fs::is_regular_file(st)) {
        std::unique_ptr<JsonlStream> stream =
            JsonlStream::open(context, path, RowShape::Combined, 0);
        if (!stream) {
            return false;
        }
        streams.push_back(std::move(stream));
        return true;
    }
    if (fs::is_directory(st)) {
        return is_instrument_dir(path) ? open_instrument_dir(path, context, streams)
                                       : open_store(path, context, streams);
    }
    context.error = ReadError{
        ReadFailure::Unreadable,
        fs::exists(st) ? path + " is neither a file nor a directory"
                       : "cannot read " + path + ": " +
                             (ec ? ec.message() : std::string("no such file or directory"))};
    return false;
}

}  // namespace replay
