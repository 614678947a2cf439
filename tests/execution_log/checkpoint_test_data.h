// Checkpoints for tests: a full one with distinct values in every field, and helpers to put
// checkpoint bytes on disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "execution_log/checkpoint_codec.h"
#include "execution_log/execution_checkpoint.h"

namespace qx_test {

using Bytes = std::vector<std::uint8_t>;

// Offsets in a checkpoint; the side and status ones are those of the first order's bytes.
namespace checkpoint_offset {
inline constexpr std::size_t kSchema = 4;
inline constexpr std::size_t kReserved = 6;
inline constexpr std::size_t kKillSwitch = 40;
inline constexpr std::size_t kOrderCount = 41;
inline constexpr std::size_t kPositionCount = 45;
inline constexpr std::size_t kFirstOrder = 49;
// Two client order ids (41 each), the venue order id (49), account and route (33 each) and
// the symbol (50) come before the side.
inline constexpr std::size_t kFirstSide = kFirstOrder + 2 * 41 + 49 + 2 * 33 + 50;
inline constexpr std::size_t kFirstStatus = kFirstSide + 1;
}  // namespace checkpoint_offset

inline qx::exec::OrderState test_order(std::uint64_t n) {
    using namespace qx::exec;
    OrderState o;
    o.client_order_id = ClientOrderId::literal("ord-1");
    o.current_client_order_id = ClientOrderId::literal("ord-1-r");
    o.venue_order_id = VenueOrderId::literal("V-778899");
    o.account = AccountId::literal("acct");
    o.route = RouteId::literal("route-a");
    o.symbol = ExecutionSymbol{VenueCode::literal("XCME"), SymbolCode::literal("ESZ6")};
    o.side = n % 2 == 0 ? OrderSide::Buy : OrderSide::Sell;
    o.status = OrderStatus::PartiallyFilled;
    o.quantity = 10 + static_cast<std::int64_t>(n);
    o.filled_qty = 4;
    o.leaves_qty = 6 + static_cast<std::int64_t>(n);
    o.avg_price = -1234567;
    o.updated_ts_ns = 1'700'000'000'000'000'000ull + n;
    return o;
}

inline qx::exec::CheckpointPosition test_position(std::uint64_t n) {
    using namespace qx::exec;
    CheckpointPosition p;
    p.first_id = FixedAscii<32>::literal("acct");
    p.second_id = FixedAscii<32>::literal("book-7");
    p.symbol = ExecutionSymbol{VenueCode::literal("XEUR"), SymbolCode::literal("FDAX")};
    p.value_1 = 1 + n;
    p.value_2 = 0xFFFF'FFFF'FFFF'FFFFull;
    p.value_3 = 3;
    p.amount = -(static_cast<qx::Int128>(1) << 100) + static_cast<qx::Int128>(n);
    p.value_4 = -42;
    return p;
}

// A checkpoint with `orders` orders and `positions` positions and its checksum set.
inline qx::exec::ExecutionCheckpoint test_checkpoint(std::size_t orders = 2,
                                                     std::size_t positions = 1,
                                                     std::uint64_t id = 7,
                                                     std::uint64_t generation = 3,
                                                     std::uint64_t wal_sequence = 1200) {
    qx::exec::ExecutionCheckpoint c;
    c.checkpoint_id = id;
    c.generation = generation;
    c.wal_sequence = wal_sequence;
    c.route_config_hash = 0x0123'4567'89AB'CDEFull;
    c.kill_switch = true;
    for (std::size_t i = 0; i < orders; ++i) {
        c.orders.push_back(test_order(i));
    }
    for (std::size_t i = 0; i < positions; ++i) {
        c.positions.push_back(test_position(i));
    }
    c.checksum = qx::exec::checkpoint_checksum(c);
    return c;
}

inline Bytes checkpoint_bytes(const qx::exec::ExecutionCheckpoint& c) {
    return qx::exec::encode_checkpoint(c);
}

inline void write_bytes(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace qx_test
