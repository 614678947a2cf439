// A segment root of the market-data write-ahead log, read by the replay tool's reader and opened
// by the log. The input describes one to four segment files: each gets a name (the right one
// for its place, a fuzzed id, or a malformed name) and contents, either fuzzed bytes or frames
// built from fuzzed fields with the sequence and checksum chain carried across files, then
// optionally damaged (truncated, one byte changed, bytes appended). When the log opens the root,
// it appends a few records, may seal, and is closed; the root it leaves must then open again
// and read back clean.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/byte_reader.h"
#include "common/check.h"
#include "common/scratch_dir.h"
#include "common/wal_frames.h"
#include "persist/market_data_segmented/segment_metadata.h"
#include "persist/market_data_segmented/segmented_wal.h"
#include "persist/wal_reader.h"
#include "replay/wal_input.h"

namespace {

using namespace qx::persist::wal;

std::string fuzzed_name(qx_fuzz::ByteReader& in, std::uint64_t place) {
    switch (in.u8() % 10) {
        case 0:
            return segment_file_name(in.u8());
        case 1:
            return "segment-+" + std::to_string(place) + ".qxmw";
        case 2:
            return "segment-" + in.short_text() + ".qxmw";
        case 3:
            return "segment-" + std::to_string(in.u64()) + ".qxmw";
        case 4:
            return "segment-" + std::to_string(place) + ".qxmw.tmp";
        default:
            return segment_file_name(place);
    }
}

// Frames built from fuzzed fields; `sequence` and `chain` carry on from the previous file.
std::string built_frames(qx_fuzz::ByteReader& in, std::uint64_t& sequence, std::uint32_t& chain) {
    std::string bytes;
    const unsigned count = in.u8() % 8;
    for (unsigned i = 0; i < count && !in.empty(); ++i) {
        const std::uint8_t how = in.u8();
        FrameHeader h;
        switch (how % 4) {
            case 0:
                h.kind = kBookUpdateKind;
                break;
            case 1:
                h.kind = kTradeKind;
                break;
            case 2:
                h.kind = kSegmentSealKind;
                break;
            default:
                h.kind = in.u16();
                break;
        }
        h.wal_sequence = (how & 0x10) != 0 ? in.u64() : sequence;
        h.previous_checksum = (how & 0x20) != 0 ? in.u32() : chain;
        h.source_sequence_1 = h.source_sequence_2 = in.u8();
        h.ts_exchange_ns = in.u64();
        h.ts_recv_ns = in.u64();
        std::vector<std::uint8_t> payload;
        if ((how & 0x40) != 0) {
            const std::string raw = in.short_text();
            payload.assign(raw.begin(), raw.end());
        } else if (h.kind != kSegmentSealKind) {
            payload = qx_fuzz::fuzzed_record(in, h.kind);
        }
        chain = qx_fuzz::append_frame(bytes, h, payload);
        sequence = h.wal_sequence + 1;
    }
    return bytes;
}

void damage(qx_fuzz::ByteReader& in, std::string& bytes) {
    const std::uint8_t how = in.u8();
    const std::uint16_t at = in.u16();
    switch (how % 8) {
        case 0:
            if (!bytes.empty()) {
                bytes.resize(at % bytes.size());
            }
            break;
        case 1:
            if (!bytes.empty()) {
                bytes[at % bytes.size()] ^= static_cast<char>(in.u8() | 1);
            }
            break;
        case 2:
            bytes += in.short_text();
            break;
        default:
            break;
    }
}

// Reads `root` as the replay tool does and returns whether it was taken; `events` gets what
// its stream handed out.
bool read_root(const std::string& root, bool allow_damaged, replay::Input& input,
               std::optional<replay::ReadError>& error, std::vector<replay::ReplayEvent>& events) {
    replay::ReadRules rules;
    rules.allow_damaged = allow_damaged;
    replay::ReadContext context{input, rules, 0, 0, std::nullopt};
    replay::Streams streams;
    const bool taken = replay::open_wal_input(root, context, streams) && streams.size() == 1 &&
                       streams[0]->drain(events);
    error = context.error;
    for (const replay::ReplayEvent& e : events) {
        FUZZ_CHECK(e.instrument < input.instruments.size());
    }
    return taken;
}

// Read as the replay tool reads: a root it refuses as damaged must be one whose clean prefix
// it replays with --allow-damaged, reporting the damage; a root it takes must be clean.
void read_back(const std::string& root) {
    replay::Input input;
    std::optional<replay::ReadError> error;
    std::vector<replay::ReplayEvent> events;
    const bool taken = read_root(root, false, input, error, events);
    if (taken) {
        FUZZ_CHECK(input.damaged_logs.empty());
    } else {
        FUZZ_CHECK(error && !error->message.empty());
    }

    replay::Input prefix;
    std::optional<replay::ReadError> prefix_error;
    std::vector<replay::ReplayEvent> prefix_events;
    const bool prefix_taken = read_root(root, true, prefix, prefix_error, prefix_events);
    if (!taken && error && error->failure == replay::ReadFailure::DamagedLog) {
        FUZZ_CHECK(prefix_taken && prefix.damaged_logs.size() == 1);
    }
    if (taken) {
        FUZZ_CHECK(prefix_taken && prefix_events.size() == events.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qx_fuzz::ByteReader in(data, size);
    auto& scratch = qx_fuzz::ScratchDir::instance();
    const std::string root = scratch / "root";
    std::filesystem::create_directory(root);

    const std::uint8_t flags = in.u8();
    const unsigned files = 1 + (flags & 3);
    std::uint64_t sequence = 1;
    std::uint32_t chain = 0;
    for (unsigned i = 0; i < files && !in.empty(); ++i) {
        const std::string name = fuzzed_name(in, i + 1);
        const std::uint8_t mode = in.u8();
        std::string bytes;
        if ((mode & 1) != 0) {
            bytes = in.bytes(in.u16() % 4096);
            if ((mode & 2) != 0) {
                chain = qx_fuzz::repair_frame_chain(bytes, chain);
            }
        } else {
            bytes = built_frames(in, sequence, chain);
        }
        damage(in, bytes);
        scratch.write("root/" + name, bytes);
    }

    read_back(root);

    SegmentedMarketDataWalConfig config;
    config.segment_root = root;
    config.segment_byte_target = kMinSegmentByteTarget + in.u16() % 1024;
    config.max_payload_bytes = 1 + in.u16() % 512;
    config.sync_policy = MarketDataWalSyncPolicy::never();
    config.write_buffer_bytes = (flags & 4) != 0 ? 0 : 512;
    bool opened = false;
    {
        auto wal = SegmentedMarketDataWal::open(config);
        if (wal) {
            opened = true;
            const unsigned appends = in.u8() % 6;
            for (unsigned i = 0; i < appends; ++i) {
                const std::uint16_t kind = (i & 1) != 0 ? kTradeKind : kBookUpdateKind;
                const std::vector<std::uint8_t> payload = qx_fuzz::fuzzed_record(in, kind);
                auto seq = (*wal)->append_record(kind, i, i, i, i, payload);
                FUZZ_CHECK(seq || payload.size() > config.max_payload_bytes);
            }
            if ((flags & 8) != 0) {
                FUZZ_CHECK((*wal)->seal_active_segment());
            }
        } else {
            FUZZ_CHECK(!wal.error().message.empty());
        }
    }
    if (opened) {
        // What the log itself left behind must open again and read clean.
        const auto report = inspect_segment_root(root);
        FUZZ_CHECK(report && report->clean);
        FUZZ_CHECK(SegmentedMarketDataWal::open(config));
        read_back(root);
    }
    scratch.clear();
    return 0;
}
