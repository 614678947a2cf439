/*
 * Builds the details object of each audit event and fixes, member by member, whether a value is
 * redactable text, library text, a number or a flag. Texts from the host, the configuration or the
 * store (instance id, venue, symbol, warnings, store errors) go through text(), so the audit log
 * redacts them. Library-made texts such as the config hash, the format and the stream name go
 * through own_text() and are written as given. Members appear in the order they are added.
 */
#include "runtime/engine/audit_events.h"

namespace qx {
namespace {

// The shared start of symbol events: venue, then symbol, with any further members added after
// them.
AuditDetails audit_with_symbol(SymbolView symbol) {
    AuditDetails d;
    d.text("venue", symbol.venue).text("symbol", symbol.symbol);
    return d;
}

}  // namespace

AuditDetails audit_engine_started_details(std::string_view instance_id,
                                          std::string_view config_hash) {
    AuditDetails d;
    // The hash is library text, so a redaction token can never alter a digest.
    d.text("instance_id", instance_id).own_text("config_hash", config_hash);
    return d;
}

AuditDetails audit_engine_stopping_details() {
    AuditDetails d;
    d.boolean("draining", true);
    return d;
}

AuditDetails audit_engine_stopped_details(std::uint64_t processed_events) {
    AuditDetails d;
    d.u64("processed_events", processed_events);
    return d;
}

AuditDetails audit_subscription_added_details(SymbolView symbol, std::uint16_t depth_levels) {
    AuditDetails d = audit_with_symbol(symbol);
    // The 16-bit depth is widened into the u64 member, so 10 levels are written as 10.
    d.u64("depth_levels", depth_levels);
    return d;
}

AuditDetails audit_subscription_removed_details(SymbolView symbol) {
    return audit_with_symbol(symbol);
}

AuditDetails audit_session_reset_details(SymbolView symbol) {
    return audit_with_symbol(symbol);
}

AuditDetails audit_external_feed_configured_details(std::uint64_t stale_after_ms,
                                                    bool enforce_sequence) {
    AuditDetails d;
    d.u64("stale_after_ms", stale_after_ms).boolean("enforce_sequence", enforce_sequence);
    return d;
}

AuditDetails audit_external_feed_reconnecting_details(bool reconnecting) {
    AuditDetails d;
    d.boolean("reconnecting", reconnecting);
    return d;
}

AuditDetails audit_signal_blocked_details(SymbolView symbol, std::uint32_t quality_flags) {
    AuditDetails d = audit_with_symbol(symbol);
    // The flags are written as one decimal number. Bits 0 and 2 set appear as 5.
    d.u64("quality_flags", quality_flags);
    return d;
}

AuditDetails audit_backpressure_details(std::uint64_t drained_events,
                                        std::uint64_t processed_events,
                                        std::uint64_t dropped_events,
                                        std::uint64_t max_events_per_poll) {
    AuditDetails d;
    d.u64("drained_events", drained_events)
        .u64("processed_events", processed_events)
        .u64("dropped_events", dropped_events)
        .u64("max_events_per_poll", max_events_per_poll);
    return d;
}

AuditDetails audit_config_legacy_fallback_details(std::string_view format,
                                                  std::string_view warning) {
    AuditDetails d;
    // The warning names the strict error, whose text can echo a key from the file (as "duplicate
    // key" does), so it is redactable.
    d.own_text("format", format).text("warning", warning);
    return d;
}

AuditDetails audit_store_write_failed_details(SymbolView symbol, std::string_view stream,
                                              std::string_view error) {
    AuditDetails d = audit_with_symbol(symbol);
    // The stream name is the library's own word. The store's error text may carry outside text, so
    // it is redacted.
    d.own_text("stream", stream).text("error", error);
    return d;
}

AuditDetails audit_store_write_recovered_details(std::uint64_t failed_rows) {
    AuditDetails d;
    // The count is written as a plain number, so zero failed rows appear as 0.
    d.u64("failed_rows", failed_rows);
    return d;
}

}  // namespace qx
