// How the columns of a user's CSV files of trades or book updates become events: which column
// holds what, the units of time, price and size, and the spellings of sides and actions. A
// mapping comes from a small JSON file (--csv-mapping) and KEY=VALUE settings on the command
// line (--csv), which override the file's keys; it is checked as a whole before any file is
// read, and against each file's header when the file is opened.
//
// The file's keys and the settings are shared by trade and book files; a file's "trades" and
// "book" objects, and settings "trades.KEY=VALUE" and "book.KEY=VALUE", hold keys for one kind.
//
// Keys (every one optional unless said otherwise):
//   header            true (default): the first line names the columns, and columns are named
//                     by those names; false: no header line, columns are named by their
//                     position, 1 for the first
//   delimiter         one character, default ","; "tab" for a tab
//   time_column       the event time (required); it is the exchange and the receive time
//   recv_time_column  a separate receive time, in the same unit
//   time_unit         ns (default), us, ms, s (decimals allowed down to the nanosecond) or iso
//                     ("2026-01-02T09:30:00.5Z", an offset "+01:00", or no zone for UTC)
//   venue, symbol     the instrument of every row; or instead
//   venue_column, symbol_column  the columns naming it row by row (one of each pair required)
//   price_column, size_column    required; decimals, multiplied by
//   price_scale, size_scale      (default 1) to give whole ticks and lots
//   side_column       required: the book side, or for a trade the aggressor side
//   bid, ask          spellings of the sides (a list, or a comma-separated text on the command
//                     line); default "Bid" and "Ask". A trade whose aggressor is Ask is a buy
//   level_column      book files: the level, 0 for the top (required)
//   action_column     book files: Upsert or Delete; without it a size of 0 is a Delete
//   upsert, delete    spellings of the actions; default "Upsert" and "Delete"
//   seq_column        the sequence number; without it events carry 0 (never checked)
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "replay/scaled_decimal.h"

namespace replay {

// What a CSV file holds: the options --csv-trades and --csv-book name them.
enum class CsvKind { Trades, Book };

// The roles a column can have; each is at most one column.
enum class CsvRole { Time, RecvTime, Venue, Symbol, Price, Size, Side, Level, Action, Seq };
inline constexpr std::size_t kCsvRoles = 10;

enum class TimeUnit { Ns, Us, Ms, S, Iso };

struct CsvMapping {
    bool header = true;
    char delimiter = ',';
    // The column named for each role (a header name, or a position when there is no header),
    // empty when none is.
    std::string columns[kCsvRoles];
    TimeUnit time_unit = TimeUnit::Ns;
    std::string venue;  // fixed instrument, when no column names it
    std::string symbol;
    Decimal price_scale{1, 0, false};
    Decimal size_scale{1, 0, false};
    std::vector<std::string> bid{"Bid"};
    std::vector<std::string> ask{"Ask"};
    std::vector<std::string> upsert{"Upsert"};
    std::vector<std::string> del{"Delete"};

    const std::string& column(CsvRole role) const {
        return columns[static_cast<std::size_t>(role)];
    }
};

// The key of a role's column ("price_column").
const char* csv_column_key(CsvRole role);

// Reads the mapping for files of `kind` from `file` (empty: none) and then the `settings`
// ("key=value"). Keys inside the file's "trades" or "book" object, and settings named
// "trades.key" or "book.key", apply to that kind of file only, over the shared ones. Returns
// an empty text, or what is wrong: a file that cannot be read or is not a JSON object, an
// unknown key, a value of the wrong kind, a required key missing, both a fixed venue or symbol
// and its column. The text names the file or the setting.
std::string load_csv_mapping(const std::string& file, const std::vector<std::string>& settings,
                             CsvKind kind, CsvMapping& out);

// The fields of a row that hold each role, for one file; -1 for a role without a column.
struct CsvColumns {
    int field[kCsvRoles];
    std::size_t min_fields = 0;     // fields a row needs
    std::size_t header_fields = 0;  // fields of the header; 0 without one
    std::string name[kCsvRoles];    // how messages name the column: "\"px\"" or "column 3"

    int at(CsvRole role) const { return field[static_cast<std::size_t>(role)]; }
};

// Finds the mapped columns in `header` (the fields of the header line; ignored when the
// mapping has none) for a file of `kind`. Returns an empty text, or the columns the file lacks.
std::string resolve_csv_columns(const CsvMapping& mapping, CsvKind kind,
                                const std::vector<std::string>& header, CsvColumns& out);

}  // namespace replay
