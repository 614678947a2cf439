// Opening a market-data write-ahead-log segment root (the directory configured with
// qx_configure_market_data_wal) as an event stream.
//
// The root is verified first, as the log itself verifies a root it opens: every segment and
// frame is checked (sequence, checksum chain, checksums, segment numbering, sealing, torn
// frames). A damaged root is refused with the place and kind of its first damage, unless
// ReadRules::allow_damaged asks for its clean prefix - every frame before that place - which
// is then replayed and reported in Input::damaged_logs. Frames that verify but do not decode
// as market records are bad rows. The records are then read one at a time, in log order, one
// segment file open at a time, and that one only while the pool lets the stream keep it
// (replay/file_pool.h).
#pragma once

#include <string>

#include "replay/event_stream.h"

namespace replay {

// True when `path` is a directory holding a manifest or segment files of the log.
bool is_wal_root(const std::string& path);

// Verifies the root and appends its stream to `streams`. False with the context's error set
// when the root cannot be read or is damaged (without allow_damaged).
bool open_wal_input(const std::string& root, ReadContext& context, Streams& streams);

}  // namespace replay
