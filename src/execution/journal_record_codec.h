// The byte form of journal records kept in memory. A record is encoded against the fields of
// the records before it in its group (the codec context): an identifier, account, route,
// symbol or text equal to the last one seen in that field costs one bit, and time stamps are
// stored as the difference from the previous record's. Quantities and prices are zigzag
// varints, omitted when zero; identifiers are stored by their length, not their capacity. So
// the New and Trade events of an order, which repeat its identifiers, route and symbol, take a
// few dozen bytes instead of a full record each. Decoding gives back exactly the record that
// was encoded.
#pragma once

#include <cstddef>
#include <cstdint>

#include "execution/journal_record.h"

namespace qx::exec {

// The previous values of every field a record may be encoded against. A fresh context (all
// empty, time stamps 0) starts each group; encoder and decoder update theirs record by record.
struct JournalCodecContext {
    ClientOrderId client_order_id;
    ClientOrderId orig_client_order_id;
    VenueOrderId venue_order_id;
    ExecutionId execution_id;
    AccountId account;
    RouteId route;
    ExecutionSymbol symbol;
    EventText text;
    std::uint64_t ts_ns = 0;
    std::uint64_t origin_ts_ns = 0;
};

// No record encodes to more bytes than this (every identifier at its capacity, every number
// at its longest varint).
constexpr std::size_t kMaxJournalRecordBytes = 512;

// Writes `record` at `out` (room for kMaxJournalRecordBytes) and returns the bytes written.
std::size_t encode_journal_record(const JournalRecord& record, JournalCodecContext& context,
                                  std::uint8_t* out) noexcept;
std::size_t encode_journal_record(const JournalCommand& command, JournalCodecContext& context,
                                  std::uint8_t* out) noexcept;
std::size_t encode_journal_record(const ExecutionEvent& event, JournalCodecContext& context,
                                  std::uint8_t* out) noexcept;

// Reads one record written by encode_journal_record with the same context, and advances `in`
// past it.
JournalRecord decode_journal_record(const std::uint8_t*& in, JournalCodecContext& context) noexcept;

}  // namespace qx::exec
