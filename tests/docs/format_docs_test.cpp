// The worked examples of the binary-format documents in docs/formats. Every fenced block tagged
// "qx-example=<name>" must hold exactly what the library's own encoders and writers produce for
// the instance the document describes, the annotation table under a hex block must describe
// those very bytes, and the library's readers must read the bytes back to that instance. A
// document and the code therefore cannot drift apart: a change of either fails here, and the
// failure message shows the block as the code now produces it.
//
// A hex block is one line per 16 bytes: the decimal offset, the bytes as two hex digits each,
// then the printable text between bars ("0000  51 58 4e 45 ...  |QXNE....|"). Its annotation
// table ("| Offset | Size | Field | Value |", an optional fifth column for prose) covers the
// bytes from first to last without gap or overlap; each Value is one of
//   123, -5, 0x1f       a little-endian integer of Size bytes (1, 2, 4 or 8)
//   "text"              exactly these ASCII bytes
//   fixed "text"        a fixed-capacity text field: length byte, text, zero padding
//   zeros               every byte zero
//   example <name>      the bytes of another example
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "execution_core/wal_record_view.h"
#include "execution_log/checkpoint_codec.h"
#include "execution_log/checkpoint_store.h"
#include "execution_log/checkpoint_writer.h"
#include "execution_log/segment_scan.h"
#include "execution_log/wal_log_writer.h"
#include "execution_log/wal_payload.h"
#include "execution_log/wal_segments.h"
#include "helpers/scratch_dir.h"
#include "persist/market_data_segmented/segment_root.h"
#include "persist/market_data_segmented/segmented_wal.h"
#include "persist/normalized_codec/normalized_decoder.h"
#include "persist/normalized_codec/normalized_record.h"
#include "persist/wal_frame.h"
#include "persist/wal_scan.h"
#include "support/fs.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Built from the QX_SOURCE_DIR macro, so the documents are read from the source tree wherever the
// test binary runs; the trailing slash lets file names be appended directly.
const std::string kFormatsDir = std::string(QX_SOURCE_DIR) + "/docs/formats/";
// documents() loads these files in this order, and IndexLinksEveryFormatDocument requires
// README.md to link each one. Example names share one map across all the files, so the same name
// in two documents is reported as a duplicate.
const char* const kDocuments[] = {"market-data-record.md", "market-data-log.md",
                                  "order-manager-log.md", "checkpoint.md"};
// Every example the documents hold, each checked by one of the tests below.
const std::set<std::string> kCheckedExamples = {
    "trade-record",  "book-record",      "trade-frame",          "seal-frame",          "manifest",
    "submit-record", "new-event-record", "checkpoint-one-order", "checkpoint-file-name"};

// One row of a hex example's annotation table.
struct Annotation {
    // The decimal offset from the row's first cell. The parse test requires it to equal the end of
    // the previous row, starting at 0.
    std::size_t offset = 0;
    std::size_t size = 0;
    std::string field;
    std::string value;
    // The row's 1-based line number in its document, shown in the trace when a row fails.
    int line = 0;
};

// One fenced block tagged with qx-example=. Either bytes or text is filled, depending on the fence
// type.
struct Example {
    std::string where;  // "docs/formats/<file>:<line>"
    // True for a ```hex fence, false for ```text. It decides how the block's lines are read and
    // whether an annotation table may follow.
    bool hex = false;
    Bytes bytes;       // hex blocks
    std::string text;  // text blocks, every line ending in a line feed
    // Filled only for hex blocks, from the table that follows the block. The parse test fails a
    // hex block whose table is empty.
    std::vector<Annotation> annotations;
};

// Built once by documents() and shared by every test.
struct Documents {
    std::map<std::string, Example> examples;
    // Parse problems are collected rather than failing at once, so that ExampleBlocksParse...
    // reports them all together.
    std::vector<std::string> problems;  // anything that does not parse, with its place
};

// Bytes 0x20 to 0x7e show as themselves and all others as '.'. Writing dumps and checking gutters
// share this rule, so a dump from hex_dump always passes parse_hex_line.
char printable(std::uint8_t b) {
    return b >= 0x20 && b < 0x7f ? static_cast<char>(b) : '.';
}

// The hex block text for `bytes`, in the documents' layout.
std::string hex_dump(const Bytes& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 16) {
        char buf[32];
        // The offset is decimal, padded to at least four digits; offsets above 9999 just grow
        // wider.
        std::snprintf(buf, sizeof buf, "%04zu  ", i);
        out += buf;
        std::string gutter;
        for (std::size_t j = 0; j < 16; ++j) {
            // An extra space between the 8th and 9th byte. parse_hex_line splits on whitespace, so
            // the gap costs nothing on reading.
            if (j == 8) {
                out += ' ';
            }
            if (i + j < bytes.size()) {
                std::snprintf(buf, sizeof buf, "%02x ", bytes[i + j]);
                out += buf;
                gutter += printable(bytes[i + j]);
            } else {
                // Padding for the missing bytes of a short last line keeps the text column
                // aligned.
                out += "   ";
            }
        }
        out += " |" + gutter + "|\n";
    }
    return out;
}

// Only spaces and tabs are stripped. A blank or empty string gives "", which the npos check
// handles before substr.
std::string trim(const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return "";
    }
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

// Skips the leading bar and closes a cell at each later bar. For example, "| 0 | 4 | a | b |"
// gives {"0","4","a","b"}. Any text after the last bar is dropped, and a bar inside a cell splits
// it.
std::vector<std::string> table_cells(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    for (std::size_t i = 1; i < line.size(); ++i) {
        if (line[i] == '|') {
            cells.push_back(trim(cell));
            cell.clear();
        } else {
            cell += line[i];
        }
    }
    return cells;
}

// An empty string is rejected, so an empty offset cell or a bare "0x" never passes as a number.
// Characters are cast to unsigned char before the ctype calls.
bool all_digits(const std::string& s, bool hex) {
    if (s.empty()) {
        return false;
    }
    for (const char c : s) {
        if (!(hex ? std::isxdigit(static_cast<unsigned char>(c))
                  : std::isdigit(static_cast<unsigned char>(c)))) {
            return false;
        }
    }
    return true;
}

// Adds one dump line's bytes to `out`; returns a problem text, empty when the line is sound.
std::string parse_hex_line(const std::string& line, Bytes& out) {
    // The gutter lies between the first and last bar. A '|' byte shown inside it does not end it
    // early, because the hex part before it never holds a bar.
    const auto bar = line.find('|');
    const auto last_bar = line.rfind('|');
    // A line needs two distinct bars. One bar, or none, means the text column is missing.
    if (bar == std::string::npos || last_bar == bar) {
        return "hex line without its |text| column";
    }
    // Only the part before the first bar is tokenized: the offset first, then the bytes.
    std::istringstream in(line.substr(0, bar));
    std::string offset;
    in >> offset;
    // The offset must equal the number of bytes already gathered. Lines must therefore be in order
    // with none missing; the second line must read 0016.
    if (!all_digits(offset, false) || std::stoull(offset) != out.size()) {
        return "hex line offset " + offset + " is not " + std::to_string(out.size());
    }
    const std::size_t start = out.size();
    std::string token;
    // Each remaining token must be exactly two hex digits. Bytes read before a bad token stay in
    // `out`.
    while (in >> token) {
        if (token.size() != 2 || !all_digits(token, true)) {
            return "not a hex byte: " + token;
        }
        out.push_back(static_cast<std::uint8_t>(std::stoul(token, nullptr, 16)));
    }
    // A line with only an offset, or with more than 16 bytes, is rejected.
    if (out.size() == start || out.size() - start > 16) {
        return "a hex line holds 1 to 16 bytes";
    }
    std::string gutter;
    for (std::size_t i = start; i < out.size(); ++i) {
        gutter += printable(out[i]);
    }
    // The gutter is compared exactly, with no trimming. A space inside the bars, or a '.' where
    // the byte is printable, fails the line.
    if (line.substr(bar + 1, last_bar - bar - 1) != gutter) {
        return "text column does not show the line's bytes";
    }
    return "";
}

// An unreadable file becomes a recorded problem and adds no examples. The other documents still
// load.
void load_document(const std::string& file, Documents& docs) {
    std::ifstream in(kFormatsDir + file);
    if (!in) {
        docs.problems.push_back("cannot read docs/formats/" + file);
        return;
    }
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    // Line numbers in messages are 1-based, matching an editor's numbering.
    const auto where = [&](std::size_t i) {
        return "docs/formats/" + file + ":" + std::to_string(i + 1);
    };
    // Points into docs.examples, whose map nodes stay put as later examples are added. It is set
    // only right after a hex block is stored, and cleared by a table, a text block or a duplicate
    // name. Prose may therefore sit between a hex block and its table.
    Example* last_hex = nullptr;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // An example fence is a line starting with ``` that names qx-example= somewhere.
        if (line.rfind("```", 0) == 0 && line.find("qx-example=") != std::string::npos) {
            // For "```hex qx-example=trade-frame", this takes the text between the backticks and
            // the first space, "hex". The name after "qx-example=" (11 characters) is
            // "trade-frame".
            const std::string type = trim(line.substr(3, line.find(' ') - 3));
            const std::string name = trim(line.substr(line.find("qx-example=") + 11));
            // Only the fence line is skipped. The block's lines that follow are then scanned as
            // ordinary lines.
            if ((type != "hex" && type != "text") || name.empty()) {
                docs.problems.push_back(where(i) + ": example fence not ```hex or ```text");
                continue;
            }
            Example ex;
            ex.where = where(i);
            ex.hex = type == "hex";
            std::size_t j = i + 1;
            // The body runs to the next line starting with ```. Without a closing fence it takes
            // the rest of the file.
            for (; j < lines.size() && lines[j].rfind("```", 0) != 0; ++j) {
                if (!ex.hex) {
                    // Each text line gets a line feed, so the text produced by the code must end
                    // with one. That is why the checkpoint test appends "\n" to the file name.
                    ex.text += lines[j] + "\n";
                } else if (const std::string p = parse_hex_line(lines[j], ex.bytes); !p.empty()) {
                    docs.problems.push_back(where(j) + ": " + p);
                }
            }
            // Jumps to the closing fence; the loop's ++i then moves past it.
            i = j;
            // emplace keeps the first block of a name. A later one is reported at its closing
            // fence line and dropped, along with any table under it.
            if (!docs.examples.emplace(name, std::move(ex)).second) {
                docs.problems.push_back(where(i) + ": second example named " + name);
                last_hex = nullptr;
                continue;
            }
            // The block was moved into the map, so the pointer is taken from the map entry, not
            // from `ex`.
            last_hex = type == "hex" ? &docs.examples[name] : nullptr;
            continue;
        }
        // Only the start of the header line is matched, which allows the optional fifth prose
        // column.
        if (last_hex != nullptr && line.rfind("| Offset | Size | Field | Value |", 0) == 0) {
            // The annotation table of the hex block above; its separator line follows.
            std::size_t j = i + 2;
            // Rows run while lines start with a bar, beginning after the separator line. The first
            // other line ends the table.
            for (; j < lines.size() && lines[j].rfind("|", 0) == 0; ++j) {
                const std::vector<std::string> cells = table_cells(lines[j]);
                // A row with fewer than four cells, or a non-decimal offset or size, is reported
                // and skipped. The skipped bytes then also fail the coverage check as a gap.
                if (cells.size() < 4 || !all_digits(cells[0], false) ||
                    !all_digits(cells[1], false)) {
                    docs.problems.push_back(where(j) + ": annotation row not offset|size|...");
                    continue;
                }
                // The row is stored with its 1-based line number, for the trace.
                last_hex->annotations.push_back(Annotation{std::stoull(cells[0]),
                                                           std::stoull(cells[1]), cells[2],
                                                           cells[3], static_cast<int>(j + 1)});
            }
            // A hex block takes one table. A second table under the same block is not read as
            // annotations.
            last_hex = nullptr;
            // Resumes after the table's rows.
            i = j;
        }
    }
}

// Parsed once, on first use; the function-local static is initialised once even across threads.
// All tests share the result and its problem list.
const Documents& documents() {
    static const Documents docs = [] {
        Documents d;
        for (const char* file : kDocuments) {
            load_document(file, d);
        }
        return d;
    }();
    return docs;
}

// Reads from the highest byte down. For size 2, the bytes 34 12 give 0x1234.
std::uint64_t read_le(const std::uint8_t* p, std::size_t size) {
    std::uint64_t v = 0;
    for (std::size_t i = size; i-- > 0;) {
        v = (v << 8) | p[i];
    }
    return v;
}

// Whether the row's bytes hold its value; a problem text, empty when they do.
std::string check_annotation(const Annotation& a, const Bytes& bytes, const Documents& docs) {
    const std::uint8_t* p = bytes.data() + a.offset;
    const std::string& v = a.value;
    // At least two characters are needed, so a lone quote mark is not quoted text.
    const auto quoted = [](const std::string& s) {
        return s.size() >= 2 && s.front() == '"' && s.back() == '"';
    };
    if (v == "zeros") {
        for (std::size_t i = 0; i < a.size; ++i) {
            if (p[i] != 0) {
                return "not all zeros";
            }
        }
        return "";
    }
    // The row's bytes must equal the whole of the named hex example, length included. The example
    // may come from any of the documents.
    if (v.rfind("example ", 0) == 0) {
        const auto other = docs.examples.find(v.substr(8));
        if (other == docs.examples.end() || !other->second.hex) {
            return "no hex example " + v.substr(8);
        }
        return Bytes(p, p + a.size) == other->second.bytes ? "" : "differs from " + v;
    }
    // For `fixed "SIM"` with Size 8, the expected bytes are 03 'S' 'I' 'M' 00 00 00 00. The first
    // byte holds the length and the rest is zero padding.
    if (v.rfind("fixed ", 0) == 0 && quoted(v.substr(6))) {
        const std::string text = v.substr(7, v.size() - 8);
        Bytes want(a.size, 0);
        // The text must leave room for the length byte, so it needs at least one byte fewer than
        // Size.
        if (a.size == 0 || text.size() >= a.size) {
            return "text does not fit";
        }
        want[0] = static_cast<std::uint8_t>(text.size());
        std::copy(text.begin(), text.end(), want.begin() + 1);
        return Bytes(p, p + a.size) == want ? "" : "bytes are not " + v;
    }
    if (quoted(v)) {
        const std::string text = v.substr(1, v.size() - 2);
        // The lengths must match exactly. No padding and no escapes are allowed.
        return text.size() == a.size && std::equal(text.begin(), text.end(), p)
                   ? ""
                   : "bytes are not " + v;
    }
    // Only widths of 1, 2, 4 or 8 bytes can hold a number. Any other width with an unrecognised
    // form fails here.
    if (a.size != 1 && a.size != 2 && a.size != 4 && a.size != 8) {
        return "value form not recognised: " + v;
    }
    const std::uint64_t stored = read_le(p, a.size);
    const unsigned bits = static_cast<unsigned>(a.size * 8);
    // A hex value is compared as unsigned. "0x" with no digits falls through the later checks to
    // unrecognised.
    if (v.rfind("0x", 0) == 0 && all_digits(v.substr(2), true)) {
        return std::stoull(v.substr(2), nullptr, 16) == stored ? "" : "value is not " + v;
    }
    if (v.rfind('-', 0) == 0 && all_digits(v.substr(1), false)) {
        // Sign-extend the stored value from its width.
        const std::uint64_t sign = std::uint64_t{1} << (bits - 1);
        const auto extended = static_cast<std::int64_t>((stored ^ sign) - sign);
        return extended == std::stoll(v) ? "" : "value is not " + v;
    }
    // The stored value never exceeds its width, so a decimal too wide for Size never matches. For
    // example, 300 in a 1-byte field fails.
    if (all_digits(v, false)) {
        return std::stoull(v) == stored ? "" : "value is not " + v;
    }
    return "value form not recognised: " + v;
}

// The example's block as the documents hold it, or nullptr (with a failure) when absent.
const Example* example(const std::string& name) {
    const auto it = documents().examples.find(name);
    if (it == documents().examples.end()) {
        ADD_FAILURE() << "no example " << name << " in docs/formats";
        return nullptr;
    }
    return &it->second;
}

// Checks that the example holds exactly `actual`; on a difference the failure shows the block
// the code produces, ready to paste into the document.
void expect_example_bytes(const std::string& name, const Bytes& actual) {
    const Example* ex = example(name);
    if (ex == nullptr) {
        return;
    }
    // Compares with EXPECT_TRUE so that the message carries the hex dump of the produced bytes,
    // not gtest's printing of two vectors.
    EXPECT_TRUE(ex->bytes == actual)
        << ex->where << ": example " << name << " is not what the code produces, which is:\n"
        << "```hex qx-example=" << name << "\n"
        << hex_dump(actual) << "```";
}

// `actual` must end each line with a line feed, as the parsed text block does.
void expect_example_text(const std::string& name, const std::string& actual) {
    const Example* ex = example(name);
    if (ex == nullptr) {
        return;
    }
    EXPECT_EQ(ex->text, actual) << ex->where << ": example " << name
                                << " is not what the code produces";
}

// An absent example gives no bytes. Readers fed it then fail their own checks after the
// missing-example failure.
Bytes example_bytes(const std::string& name) {
    const Example* ex = example(name);
    return ex == nullptr ? Bytes{} : ex->bytes;
}

// A read failure is recorded without stopping the test, and empty bytes are returned.
Bytes read_bytes(const std::string& path) {
    qx::fs::Result<std::string> text = qx::fs::read_file(path);
    EXPECT_TRUE(text.has_value()) << path;
    return text ? Bytes(text->begin(), text->end()) : Bytes{};
}

// Takes `a` by value and appends `b` to that copy.
Bytes concat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(FormatDocs, IndexLinksEveryFormatDocument) {
    std::ifstream in(kFormatsDir + "README.md");
    ASSERT_TRUE(in) << "cannot read docs/formats/README.md";
    std::stringstream text;
    text << in.rdbuf();
    for (const char* file : kDocuments) {
        EXPECT_NE(text.str().find(std::string("(") + file + ")"), std::string::npos)
            << "docs/formats/README.md does not link " << file;
    }
}

// Every parse problem is reported first. Then each hex block's rows must start at 0, follow one
// another without gap or overlap, stay inside the bytes and end at the last byte. An ASSERT here
// ends the whole test, so examples after a broken one go unchecked.
TEST(FormatDocs, ExampleBlocksParseAndTheirAnnotationsDescribeTheirBytes) {
    const Documents& docs = documents();
    for (const std::string& problem : docs.problems) {
        ADD_FAILURE() << problem;
    }
    std::set<std::string> names;
    for (const auto& [name, ex] : docs.examples) {
        names.insert(name);
        if (!ex.hex) {
            continue;
        }
        SCOPED_TRACE(ex.where + " (" + name + ")");
        ASSERT_FALSE(ex.annotations.empty()) << "hex example without an annotation table";
        std::size_t next = 0;
        for (const Annotation& a : ex.annotations) {
            SCOPED_TRACE("annotation line " + std::to_string(a.line) + " (" + a.field + ")");
            // Requiring each offset to equal the previous end rules out both gaps and overlaps.
            ASSERT_EQ(a.offset, next) << "annotations must cover the bytes in order";
            // Keeps check_annotation's reads inside the block's bytes.
            ASSERT_LE(a.offset + a.size, ex.bytes.size());
            EXPECT_EQ(check_annotation(a, ex.bytes, docs), "");
            next = a.offset + a.size;
        }
        EXPECT_EQ(next, ex.bytes.size()) << "annotations stop before the last byte";
    }
    // The parsed names must equal kCheckedExamples exactly. A new example without a check fails,
    // and so does an example dropped from the documents.
    EXPECT_EQ(names, kCheckedExamples) << "every example is checked against the code";
}

// --- Market-data record and log ------------------------------------------------------------

using namespace qx::persist;

// Carried in the frame header, not in the encoded record.
constexpr std::uint64_t kTradeSequence = 4711;
constexpr std::uint64_t kTsExchange = 1765627200000000000ull;  // 2025-12-13 12:00:00 UTC
// The receive time is 250000 ns after the exchange time.
constexpr std::uint64_t kTsRecv = kTsExchange + 250000;

// The trade instance the documents describe. Its fields must agree with the trade-record and
// trade-frame tables.
NormalizedMarketDataRecord documented_trade() {
    NormalizedMarketDataRecord r;
    r.kind = NormalizedMarketDataKind::Trade;
    r.quality_flags = 2;  // SEQUENCE_GAP
    r.venue = "XCME";
    r.symbol = "ESZ6";
    r.price = 512350;
    r.size = 3;
    r.side = qx::Side::Ask;
    r.sequence = kTradeSequence;
    r.ts_exchange_ns = kTsExchange;
    r.ts_recv_ns = kTsRecv;
    return r;
}

// The book update leaves sequence and timestamps at their defaults and sets the level and action a
// trade does not use.
NormalizedMarketDataRecord documented_book_update() {
    NormalizedMarketDataRecord r;
    r.kind = NormalizedMarketDataKind::BookUpdate;
    r.quality_flags = 0;
    r.venue = "XCME";
    r.symbol = "ESZ6";
    r.price = 512325;
    r.size = 0;
    r.side = qx::Side::Bid;
    r.level = 2;
    r.action = qx::BookAction::Delete;
    return r;
}

// An encoding failure is recorded without stopping the test, and whatever bytes were produced are
// returned.
Bytes encode_record(const NormalizedMarketDataRecord& r) {
    Bytes out;
    EXPECT_TRUE(r.input().encode_into(out).has_value());
    return out;
}

// Checks each record twice: the encoder's bytes must equal the block, and the block's bytes must
// decode back. The frame kind is passed to the decoder separately from the record bytes.
TEST(FormatDocs, NormalizedRecordExamplesAreEncoderBytesAndDecodeBack) {
    struct Case {
        const char* name;
        NormalizedMarketDataRecord record;
        std::uint16_t frame_kind;
    };
    const Case cases[] = {{"trade-record", documented_trade(), wal::kTradeKind},
                          {"book-record", documented_book_update(), wal::kBookUpdateKind}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expect_example_bytes(c.name, encode_record(c.record));
        // The record itself holds no sequence or timestamps: those travel in the frame.
        NormalizedMarketDataRecord want = c.record;
        want.sequence = 0;
        want.ts_exchange_ns = 0;
        want.ts_recv_ns = 0;
        // Decodes the document's bytes, not the encoder's, so the block itself is shown to be
        // readable.
        NormalizedDecodeResult got = decode_normalized_record(example_bytes(c.name), c.frame_kind);
        ASSERT_TRUE(got.has_value()) << got.error().message();
        EXPECT_EQ(*got, want);
    }
}

TEST(FormatDocs, MarketDataLogExampleIsWhatTheLogWritesAndReadsBack) {
    // The first frame of a log carries the trade; the seal frame closes the segment.
    Bytes trade_frame;
    // The second field, 1, comes back as the scanned wal_sequence. The last field is 0 for this
    // first frame; the seal frame puts the trade frame's checksum there.
    ASSERT_TRUE(wal::encode_market_data_wal_frame_into(
                    trade_frame, encode_record(documented_trade()),
                    wal::FrameHeader{wal::kTradeKind, 1, kTradeSequence, kTradeSequence,
                                     kTsExchange, kTsRecv, 0})
                    .has_value());
    expect_example_bytes("trade-frame", trade_frame);
    Bytes seal_frame;
    // The seal frame has an empty payload and the next frame number, 2, and it carries the
    // checksum of the trade frame before it.
    ASSERT_TRUE(wal::encode_market_data_wal_frame_into(
                    seal_frame, {},
                    wal::FrameHeader{wal::kSegmentSealKind, 2, 0, 0, 0, 0,
                                     wal::frame_checksum(trade_frame)})
                    .has_value());
    expect_example_bytes("seal-frame", seal_frame);

    // The log itself writes the same bytes into segment 1 and describes them in the manifest.
    qx_test::ScratchDir dir("qx-format-docs-");
    const std::string root = dir.path() + "/md";
    {
        // The log lives in this block, so it is destroyed before its files are read back below.
        wal::SegmentedMarketDataWalConfig config;
        config.segment_root = root;
        auto log = wal::SegmentedMarketDataWal::open(config);
        ASSERT_TRUE(log.has_value()) << log.error().message;
        const Bytes payload = encode_record(documented_trade());
        // The arguments repeat the header built by hand above, so segment 1 must come out byte for
        // byte as the two example frames.
        ASSERT_TRUE((*log)
                        ->append_record(wal::kTradeKind, kTradeSequence, kTradeSequence,
                                        kTsExchange, kTsRecv, payload)
                        .has_value());
        // Sealing writes the seal frame; without it the segment would hold only the trade frame.
        ASSERT_TRUE((*log)->seal_active_segment().has_value());
    }
    const std::string segment = root + "/" + wal::segment_file_name(1);
    // Pins the segment name: a zero-padded 20-digit index and the .qxmw extension.
    EXPECT_EQ(wal::segment_file_name(1), "segment-00000000000000000001.qxmw");
    EXPECT_TRUE(read_bytes(segment) ==
                concat(example_bytes("trade-frame"), example_bytes("seal-frame")))
        << "segment 1 is not the trade frame followed by the seal frame";
    const Bytes manifest = read_bytes(root + "/manifest.qxmm");
    // The manifest is compared as a text example, so its lines must end in line feeds as the
    // block's do.
    expect_example_text("manifest", std::string(manifest.begin(), manifest.end()));

    // Reading the documented bytes back: a clean segment whose data frame decodes to the trade.
    const Bytes documented = concat(example_bytes("trade-frame"), example_bytes("seal-frame"));
    const std::string copy =
        dir.write("copy.qxmw", std::string(documented.begin(), documented.end()));
    std::vector<wal::MarketDataWalRecord> records;
    wal::MarketDataWalFilter filter;
    filter.records = &records;
    // The filter collects every frame scanned, the seal frame included, as the record count of two
    // shows.
    auto scan = wal::scan_market_data_wal_into_from(copy, 1, 0, &filter);
    ASSERT_TRUE(scan.has_value()) << scan.error().message;
    EXPECT_TRUE(scan->clean);
    EXPECT_EQ(scan->frames, 2u);
    // The last sequence is the seal frame's frame number, 2, not the trade's source sequence.
    EXPECT_EQ(scan->last_sequence, 2u);
    EXPECT_EQ(scan->last_kind, wal::kSegmentSealKind);
    EXPECT_EQ(scan->last_checksum, wal::frame_checksum(example_bytes("seal-frame")));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].wal_sequence, 1u);
    EXPECT_EQ(records[0].source_sequence_2, kTradeSequence);
    NormalizedDecodeResult trade = decode_normalized_wal_record(records[0]);
    ASSERT_TRUE(trade.has_value()) << trade.error().message();
    // This decode takes the sequence and timestamps from the frame, so the whole documented trade
    // compares equal, unlike the bare-record decode above.
    EXPECT_EQ(*trade, documented_trade());
    EXPECT_TRUE(records[1].payload.empty());

    // Inspects the log's own directory, not the copy: one segment, sealed and clean.
    auto report = wal::inspect_segment_root(root);
    ASSERT_TRUE(report.has_value()) << report.error().message;
    EXPECT_TRUE(report->clean);
    ASSERT_EQ(report->segments.size(), 1u);
    EXPECT_TRUE(report->segments[0].sealed);
}

// --- Order-manager log ---------------------------------------------------------------------

using namespace qx::exec;

constexpr std::uint64_t kOriginTs = kTsExchange;
// One symbol shared by the request, the event and the checkpoint's order, so all three documents
// show the same bytes for it.
const ExecutionSymbol kExecSymbol{VenueCode::literal("XCME"), SymbolCode::literal("ESZ6")};

OrderRequest documented_submit() {
    OrderRequest q;
    q.client_order_id = ClientOrderId::literal("ORD-1");
    q.account = AccountId::literal("ACC-7");
    q.route = RouteId::literal("SIM");
    q.symbol = kExecSymbol;
    q.side = OrderSide::Buy;
    q.order_type = OrderType::Limit;
    q.time_in_force = TimeInForce::Day;
    q.quantity = 5;
    q.limit_price = 512300;
    q.stop_price = 0;
    q.origin_ts_ns = kOriginTs;
    // The request is stamped 1000 ns after its origin, and the event below 2000 ns after.
    q.ts_ns = kOriginTs + 1000;
    return q;
}

ExecutionEvent documented_new_event() {
    ExecutionEvent e;
    e.kind = ExecutionType::New;
    e.status = OrderStatus::New;
    e.client_order_id = ClientOrderId::literal("ORD-1");
    e.venue_order_id = VenueOrderId::literal("SIM-1");
    e.account = AccountId::literal("ACC-7");
    e.route = RouteId::literal("SIM");
    e.symbol = kExecSymbol;
    e.leaves_qty = 5;
    e.origin_ts_ns = kOriginTs;
    e.ts_ns = kOriginTs + 2000;
    return e;
}

TEST(FormatDocs, OrderManagerLogExampleIsWhatTheWriterWritesAndScansBack) {
    Bytes submit;
    encode_submit_payload(documented_submit(), submit);
    Bytes event;
    encode_event_payload(documented_new_event(), event);

    qx_test::ScratchDir dir("qx-format-docs-");
    const std::string root = dir.path() + "/oms";
    {
        auto writer = WalLogWriter::open(root);
        ASSERT_TRUE(writer.has_value()) << writer.error().message();
        // append returns the sequence it gave the record: 1 for the first record, 2 for the
        // second.
        ASSERT_EQ(writer->append(1, submit).value(), 1u);
        ASSERT_EQ(writer->append(4, event).value(), 2u);
        ASSERT_TRUE(writer->close().has_value());
    }
    EXPECT_EQ(segment_file_name(1), "wal-000000000001.qxwal");
    const Bytes file = read_bytes(segment_path(root, 1));
    // The file holds exactly the two records, with no file header or padding. Splitting at
    // first_len therefore lands on the record boundary.
    ASSERT_EQ(file.size(), 2 * kWalHeaderLen + kSubmitPayloadLen + kEventPayloadLen);
    const std::size_t first_len = kWalHeaderLen + kSubmitPayloadLen;
    expect_example_bytes("submit-record", Bytes(file.begin(), file.begin() + first_len));
    expect_example_bytes("new-event-record", Bytes(file.begin() + first_len, file.end()));

    // Reading the documented bytes back: each record decodes to the documented request and
    // event, and the two form a sound chain from sequence 1.
    const Bytes log = concat(example_bytes("submit-record"), example_bytes("new-event-record"));
    auto first = WalRecordView::decode(log);
    ASSERT_TRUE(first.has_value()) << first.error().message();
    EXPECT_EQ(first->header.sequence, 1u);
    // A zero previous-header checksum marks the start of the chain.
    EXPECT_EQ(first->header.prev_header_checksum, 0u);
    auto first_payload = decode_recovery_wal_payload(*first);
    ASSERT_TRUE(first_payload.has_value()) << first_payload.error().message();
    EXPECT_EQ(*first_payload, WalPayload(WalCommand(documented_submit())));

    // The second record starts where the first one's header and payload end.
    auto second = WalRecordView::decode(std::span<const std::uint8_t>(log).subspan(first_len));
    ASSERT_TRUE(second.has_value()) << second.error().message();
    EXPECT_EQ(second->header.sequence, 2u);
    // The chain holds when each record carries the header checksum of the record before it.
    EXPECT_EQ(second->header.prev_header_checksum, first->header.header_checksum);
    auto second_payload = decode_recovery_wal_payload(*second);
    ASSERT_TRUE(second_payload.has_value()) << second_payload.error().message();
    EXPECT_EQ(*second_payload, WalPayload(documented_new_event()));

    // The scan ends expecting sequence 3, linked to the second record's header checksum.
    auto scan = scan_segment_bytes(log, 1, 0);
    ASSERT_TRUE(scan.has_value()) << scan.error().message();
    EXPECT_EQ(scan->records, 2u);
    EXPECT_EQ(scan->next_sequence, 3u);
    EXPECT_EQ(scan->next_link, second->header.header_checksum);
}

// --- Checkpoint ----------------------------------------------------------------------------

ExecutionCheckpoint documented_checkpoint() {
    ExecutionCheckpoint c;
    c.checkpoint_id = 1;
    c.generation = 1;
    c.wal_sequence = 2;
    c.route_config_hash = 0x0123456789abcdefull;
    c.kill_switch = false;
    OrderState o;
    o.client_order_id = ClientOrderId::literal("ORD-1");
    o.current_client_order_id = ClientOrderId::literal("ORD-1");
    o.venue_order_id = VenueOrderId::literal("SIM-1");
    o.account = AccountId::literal("ACC-7");
    o.route = RouteId::literal("SIM");
    o.symbol = kExecSymbol;
    o.side = OrderSide::Buy;
    o.status = OrderStatus::New;
    o.quantity = 5;
    o.leaves_qty = 5;
    o.updated_ts_ns = kOriginTs + 2000;
    c.orders.push_back(o);
    // The checksum is computed last, over the filled-in checkpoint. Changing any field afterwards
    // would leave it stale and break the equality with the decoded copy.
    c.checksum = checkpoint_checksum(c);
    return c;
}

TEST(FormatDocs, CheckpointExampleIsWhatTheWriterWritesAndLoadsBack) {
    const ExecutionCheckpoint want = documented_checkpoint();
    expect_example_bytes("checkpoint-one-order", encode_checkpoint(want));
    // The "\n" matches the line feed that parsing adds to each text-block line.
    expect_example_text("checkpoint-file-name", checkpoint_file_name(want) + "\n");

    qx_test::ScratchDir dir("qx-format-docs-");
    const std::string root = dir.path() + "/checkpoints";
    // The writer puts the file under root with the same name checkpoint_file_name gives, and its
    // bytes must equal the example.
    auto path = write_checkpoint_file(root, want);
    ASSERT_TRUE(path.has_value()) << path.error().message();
    EXPECT_EQ(*path, root + "/" + checkpoint_file_name(want));
    EXPECT_TRUE(read_bytes(*path) == example_bytes("checkpoint-one-order"))
        << "the written checkpoint file differs from the example";

    // Decoding the document's bytes must give the same checkpoint, checksum included.
    auto decoded = decode_checkpoint(example_bytes("checkpoint-one-order"));
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
    EXPECT_EQ(*decoded, want);
    // Listing the directory finds the one written file and reads back its WAL sequence, 2.
    auto listed = list_checkpoint_manifests(root);
    ASSERT_TRUE(listed.has_value()) << listed.error().message();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].wal_sequence, 2u);
}

}  // namespace
