/*
 * Encodes journal records as compact bytes relative to a JournalCodecContext that encoder and
 * decoder update in step: identifiers are written only when they differ from the last one written,
 * figures only when non-zero, and time stamps as zigzag varint deltas. A record can therefore be
 * decoded only with a context that has seen every earlier record since the same starting state,
 * and decode_event must read fields in exactly the order the encoder writes them.
 */
#include "execution/journal_record_codec.h"

#include <cstring>
#include <string_view>

#include "support/varint.h"

namespace qx::exec {
namespace {

// The first byte of a record.
enum Tag : std::uint8_t {
    // The command tags let a repeated client order id cost no bytes; the event tag is followed by
    // its own layout.
    kCommandSameClient = 0,  // a command naming the context's client order id
    kCommandNewClient = 1,   // a command with its client order id written out
    kEvent = 2,
};

// One bit per event field: set when the field is written out (differs from the context, or
// is not zero for the figures).
enum EventField : std::uint16_t {
    // Fifteen bits are used, so the mask fits in the two bytes reserved after an event's header.
    kClient = 1 << 0,
    kOrigClient = 1 << 1,
    kVenueOrder = 1 << 2,
    kExecution = 1 << 3,
    kAccount = 1 << 4,
    kRoute = 1 << 5,
    kVenue = 1 << 6,
    kSymbol = 1 << 7,
    kText = 1 << 8,
    kLastQty = 1 << 9,
    kLastPrice = 1 << 10,
    kCumQty = 1 << 11,
    kLeavesQty = 1 << 12,
    kAvgPrice = 1 << 13,
    kOriginTs = 1 << 14,
};

class Writer {
  public:
    explicit Writer(std::uint8_t* out) noexcept : begin_(out), at_(out) {}

    // No bounds are checked: the caller's buffer must have room for the largest possible record.
    void byte(std::uint8_t b) noexcept { *at_++ = b; }
    void number(std::uint64_t v) noexcept { at_ = varint::put(at_, v); }
    void text(std::string_view t) noexcept {
        // The length is stored in one byte, ahead of the characters.
        byte(static_cast<std::uint8_t>(t.size()));
        if (!t.empty()) {
            std::memcpy(at_, t.data(), t.size());
            at_ += t.size();
        }
    }
    // Writes `value` and makes it the context's when it differs from it; returns the bit.
    template <std::size_t N>
    std::uint16_t changed(const FixedAscii<N>& value, FixedAscii<N>& known,
                          std::uint16_t bit) noexcept {
        // When equal, nothing is written and no bit is set, so the decoder keeps its context
        // value.
        if (value == known) {
            return 0;
        }
        text(value.text());
        known = value;
        return bit;
    }
    std::uint16_t figure(std::int64_t value, std::uint16_t bit) noexcept {
        // Zero is omitted, and read_figure restores an absent figure as zero.
        if (value == 0) {
            return 0;
        }
        // Zigzag keeps small negatives short: -3 becomes 5.
        number(varint::zigzag(value));
        return bit;
    }
    // The time stamp as the wrapping difference from the context's.
    void stamp(std::uint64_t ts, std::uint64_t& known) noexcept {
        // Unsigned subtraction wraps, so an earlier stamp still round-trips: known 1000, ts 990
        // gives -10, zigzag 19, and read_stamp adds -10 back.
        number(varint::zigzag(static_cast<std::int64_t>(ts - known)));
        known = ts;
    }
    std::uint8_t* at() noexcept { return at_; }
    std::size_t size() const noexcept { return static_cast<std::size_t>(at_ - begin_); }

  private:
    std::uint8_t* begin_;
    std::uint8_t* at_;
};

template <std::size_t N>
FixedAscii<N> read_text(const std::uint8_t*& in) noexcept {
    const std::size_t length = *in++;
    const std::string_view view(reinterpret_cast<const char*>(in), length);
    in += length;
    // Text that does not form a valid identifier decodes as an empty default value.
    const auto id = FixedAscii<N>::from_text(view);  // written from a valid identifier
    return id ? *id : FixedAscii<N>{};
}

template <std::size_t N>
void read_if(const std::uint8_t*& in, std::uint16_t mask, std::uint16_t bit,
             FixedAscii<N>& known) noexcept {
    if ((mask & bit) != 0) {
        known = read_text<N>(in);
    }
}

std::int64_t read_figure(const std::uint8_t*& in, std::uint16_t mask, std::uint16_t bit) noexcept {
    return (mask & bit) != 0 ? varint::unzigzag(varint::get(in)) : 0;
}

// Wrapping addition undoes the encoder's wrapping subtraction.
std::uint64_t read_stamp(const std::uint8_t*& in, std::uint64_t& known) noexcept {
    known += static_cast<std::uint64_t>(varint::unzigzag(varint::get(in)));
    return known;
}

}  // namespace

std::size_t encode_journal_record(const JournalCommand& c, JournalCodecContext& ctx,
                                  std::uint8_t* out) noexcept {
    Writer w(out);
    // The command's identifier shares ctx.client_order_id with events, so an event following its
    // command for the same order omits the identifier too.
    const bool same = c.client_order_id == ctx.client_order_id;
    w.byte(same ? kCommandSameClient : kCommandNewClient);
    w.byte(static_cast<std::uint8_t>(c.kind));
    if (!same) {
        w.text(c.client_order_id.text());
        ctx.client_order_id = c.client_order_id;
    }
    // The stamp is always written, even when the delta is zero.
    w.stamp(c.ts_ns, ctx.ts_ns);
    return w.size();
}

std::size_t encode_journal_record(const ExecutionEvent& e, JournalCodecContext& ctx,
                                  std::uint8_t* out) noexcept {
    Writer w(out);
    w.byte(kEvent);
    w.byte(static_cast<std::uint8_t>(e.kind));
    w.byte(static_cast<std::uint8_t>(e.status));
    w.byte(static_cast<std::uint8_t>(e.reject_reason));
    // Two mask bytes are reserved now and filled in once all fields are written.
    std::uint8_t* mask_at = w.at();
    w.byte(0);
    w.byte(0);
    std::uint16_t mask = 0;
    mask |= w.changed(e.client_order_id, ctx.client_order_id, kClient);
    mask |= w.changed(e.orig_client_order_id, ctx.orig_client_order_id, kOrigClient);
    mask |= w.changed(e.venue_order_id, ctx.venue_order_id, kVenueOrder);
    mask |= w.changed(e.execution_id, ctx.execution_id, kExecution);
    mask |= w.changed(e.account, ctx.account, kAccount);
    mask |= w.changed(e.route, ctx.route, kRoute);
    mask |= w.changed(e.symbol.venue, ctx.symbol.venue, kVenue);
    mask |= w.changed(e.symbol.symbol, ctx.symbol.symbol, kSymbol);
    mask |= w.changed(e.text, ctx.text, kText);
    mask |= w.figure(e.last_qty, kLastQty);
    mask |= w.figure(e.last_price, kLastPrice);
    mask |= w.figure(e.cum_qty, kCumQty);
    mask |= w.figure(e.leaves_qty, kLeavesQty);
    mask |= w.figure(e.avg_price, kAvgPrice);
    // The origin stamp is written as its full value, not as a delta, and only when it changes.
    if (e.origin_ts_ns != ctx.origin_ts_ns) {
        w.number(e.origin_ts_ns);
        ctx.origin_ts_ns = e.origin_ts_ns;
        mask |= kOriginTs;
    }
    w.stamp(e.ts_ns, ctx.ts_ns);
    // The mask is stored low byte first, matching the decoder's in[0] | in[1] << 8.
    mask_at[0] = static_cast<std::uint8_t>(mask & 0xFF);
    mask_at[1] = static_cast<std::uint8_t>(mask >> 8);
    return w.size();
}

namespace {

ExecutionEvent decode_event(const std::uint8_t*& in, JournalCodecContext& ctx) noexcept {
    ExecutionEvent e;
    e.kind = static_cast<ExecutionType>(*in++);
    e.status = static_cast<OrderStatus>(*in++);
    e.reject_reason = static_cast<RiskRejectReason>(*in++);
    const auto mask = static_cast<std::uint16_t>(in[0] | (in[1] << 8));
    in += 2;
    // Each present identifier replaces the context value before the event copies the context, so
    // absent fields inherit the previous record's values.
    read_if(in, mask, kClient, ctx.client_order_id);
    read_if(in, mask, kOrigClient, ctx.orig_client_order_id);
    read_if(in, mask, kVenueOrder, ctx.venue_order_id);
    read_if(in, mask, kExecution, ctx.execution_id);
    read_if(in, mask, kAccount, ctx.account);
    read_if(in, mask, kRoute, ctx.route);
    read_if(in, mask, kVenue, ctx.symbol.venue);
    read_if(in, mask, kSymbol, ctx.symbol.symbol);
    read_if(in, mask, kText, ctx.text);
    e.client_order_id = ctx.client_order_id;
    e.orig_client_order_id = ctx.orig_client_order_id;
    e.venue_order_id = ctx.venue_order_id;
    e.execution_id = ctx.execution_id;
    e.account = ctx.account;
    e.route = ctx.route;
    e.symbol = ctx.symbol;
    e.text = ctx.text;
    e.last_qty = read_figure(in, mask, kLastQty);
    e.last_price = read_figure(in, mask, kLastPrice);
    e.cum_qty = read_figure(in, mask, kCumQty);
    e.leaves_qty = read_figure(in, mask, kLeavesQty);
    e.avg_price = read_figure(in, mask, kAvgPrice);
    if ((mask & kOriginTs) != 0) {
        ctx.origin_ts_ns = varint::get(in);
    }
    e.origin_ts_ns = ctx.origin_ts_ns;
    e.ts_ns = read_stamp(in, ctx.ts_ns);
    return e;
}

}  // namespace

// A command is encoded as a command, and anything else is encoded as an event.
std::size_t encode_journal_record(const JournalRecord& record, JournalCodecContext& context,
                                  std::uint8_t* out) noexcept {
    if (const auto* command = std::get_if<JournalCommand>(&record)) {
        return encode_journal_record(*command, context, out);
    }
    return encode_journal_record(*std::get_if<ExecutionEvent>(&record), context, out);
}

JournalRecord decode_journal_record(const std::uint8_t*& in,
                                    JournalCodecContext& context) noexcept {
    const std::uint8_t tag = *in++;
    // Any tag other than the event tag is decoded as a command; only the new-client tag reads an
    // identifier.
    if (tag == kEvent) {
        return decode_event(in, context);
    }
    JournalCommand c;
    c.kind = static_cast<JournalCommandKind>(*in++);
    if (tag == kCommandNewClient) {
        context.client_order_id = read_text<40>(in);
    }
    c.client_order_id = context.client_order_id;
    c.ts_ns = read_stamp(in, context.ts_ns);
    return c;
}

}  // namespace qx::exec
