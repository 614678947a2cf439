/* Checks the public header from plain C99: record sizes and field offsets for x86-64, and a
 * few calls through the shared library. */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "qx/qx.h"

/* Counts failed checks across both check functions; main turns any non-zero count into exit status
   1. */
static int failures = 0;

/* A failed check prints its source location and the stringified condition and carries on, so one
   run reports every mismatch; the do/while(0) wrapper makes the macro a single statement that is
   safe after an unbraced if. */
#define CHECK(cond)                                                                  \
    do {                                                                             \
        if (!(cond)) {                                                               \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            ++failures;                                                              \
        }                                                                            \
    } while (0)

/* Compares a field's byte offset with the expected value; together with the sizeof checks this
   pins each record's layout, which C callers and the library must agree on. */
#define CHECK_LAYOUT(type, field, offset) CHECK(offsetof(type, field) == (offset))

/* Each record is checked for total size and for the offset of each field; a field's room is the
   distance to the next offset, and any space left over is padding. */
static void check_layouts(void) {
    CHECK(sizeof(qx_status_t) == 4);
    /* Three 8-byte slots at 0, 8 and 16, with no padding. */
    CHECK(sizeof(qx_symbol_ref_t) == 24);
    CHECK_LAYOUT(qx_symbol_ref_t, venue, 0);
    CHECK_LAYOUT(qx_symbol_ref_t, symbol, 8);
    CHECK_LAYOUT(qx_symbol_ref_t, depth_levels, 16);
    /* @@QX_ABI_LAYOUTS@@ later record layouts are checked here */
    CHECK(sizeof(qx_market_data_wal_config_t) == 72);
    CHECK_LAYOUT(qx_market_data_wal_config_t, root_dir, 0);
    CHECK_LAYOUT(qx_market_data_wal_config_t, segment_target_bytes, 8);
    CHECK_LAYOUT(qx_market_data_wal_config_t, max_payload_bytes, 16);
    CHECK_LAYOUT(qx_market_data_wal_config_t, sync_mode, 24);
    CHECK_LAYOUT(qx_market_data_wal_config_t, sync_every_records, 32);
    CHECK_LAYOUT(qx_market_data_wal_config_t, sync_manifest, 40);
    CHECK_LAYOUT(qx_market_data_wal_config_t, queue_capacity, 44);
    CHECK_LAYOUT(qx_market_data_wal_config_t, queued_payload_capacity, 48);
    CHECK_LAYOUT(qx_market_data_wal_config_t, failure_action, 56);
    CHECK_LAYOUT(qx_market_data_wal_config_t, thread_name, 64);

    /* Eight fields at 8-byte steps fill 64 bytes exactly. */
    CHECK(sizeof(qx_engine_config_t) == 64);
    CHECK_LAYOUT(qx_engine_config_t, instance_id, 0);
    CHECK_LAYOUT(qx_engine_config_t, config_path, 8);
    CHECK_LAYOUT(qx_engine_config_t, enable_persistence, 16);
    CHECK_LAYOUT(qx_engine_config_t, audit_max_bytes, 24);
    CHECK_LAYOUT(qx_engine_config_t, audit_max_files, 32);
    CHECK_LAYOUT(qx_engine_config_t, audit_redact_tokens, 40);
    CHECK_LAYOUT(qx_engine_config_t, data_retention_max_bytes, 48);
    CHECK_LAYOUT(qx_engine_config_t, data_retention_max_age_secs, 56);

    /* symbol takes the first 24 bytes, the size checked for qx_symbol_ref_t, so price starts at
       24. */
    CHECK(sizeof(qx_trade_t) == 72);
    CHECK_LAYOUT(qx_trade_t, symbol, 0);
    CHECK_LAYOUT(qx_trade_t, price, 24);
    CHECK_LAYOUT(qx_trade_t, size, 32);
    CHECK_LAYOUT(qx_trade_t, aggressor, 40);
    CHECK_LAYOUT(qx_trade_t, sequence, 48);
    CHECK_LAYOUT(qx_trade_t, ts_exchange_ns, 56);
    CHECK_LAYOUT(qx_trade_t, ts_recv_ns, 64);

    /* side and level are 4-byte slots at 24 and 28; action at 48 has room up to sequence at 56. */
    CHECK(sizeof(qx_book_update_t) == 80);
    CHECK_LAYOUT(qx_book_update_t, symbol, 0);
    CHECK_LAYOUT(qx_book_update_t, side, 24);
    CHECK_LAYOUT(qx_book_update_t, level, 28);
    CHECK_LAYOUT(qx_book_update_t, price, 32);
    CHECK_LAYOUT(qx_book_update_t, size, 40);
    CHECK_LAYOUT(qx_book_update_t, action, 48);
    CHECK_LAYOUT(qx_book_update_t, sequence, 56);
    CHECK_LAYOUT(qx_book_update_t, ts_exchange_ns, 64);
    CHECK_LAYOUT(qx_book_update_t, ts_recv_ns, 72);

    /* enforce_sequence at 8 is the last field, so the record is padded out to 16. */
    CHECK(sizeof(qx_external_feed_config_t) == 16);
    CHECK_LAYOUT(qx_external_feed_config_t, stale_after_ms, 0);
    CHECK_LAYOUT(qx_external_feed_config_t, enforce_sequence, 8);

    /* kind at 16 has room up to json at 24; json_len and reserved are 4-byte slots at 32 and 36,
       ahead of quality_flags at 40. */
    CHECK(sizeof(qx_callback_event_t) == 48);
    CHECK_LAYOUT(qx_callback_event_t, ts_exchange_ns, 0);
    CHECK_LAYOUT(qx_callback_event_t, ts_recv_ns, 8);
    CHECK_LAYOUT(qx_callback_event_t, kind, 16);
    CHECK_LAYOUT(qx_callback_event_t, json, 24);
    CHECK_LAYOUT(qx_callback_event_t, json_len, 32);
    CHECK_LAYOUT(qx_callback_event_t, reserved, 36);
    CHECK_LAYOUT(qx_callback_event_t, quality_flags, 40);

    /* vpin_window spans the 52 bytes from 20 to 72, far more than one number needs; the three
       fields after it are 4-byte slots at 72, 76 and 80. */
    CHECK(sizeof(qx_analytics_config_t) == 88);
    CHECK_LAYOUT(qx_analytics_config_t, institutional_min_size, 0);
    CHECK_LAYOUT(qx_analytics_config_t, book_event_window_ns, 8);
    CHECK_LAYOUT(qx_analytics_config_t, vpin_bucket_volume, 16);
    CHECK_LAYOUT(qx_analytics_config_t, vpin_window, 20);
    CHECK_LAYOUT(qx_analytics_config_t, regime_window, 72);
    CHECK_LAYOUT(qx_analytics_config_t, book_event_capacity, 76);
    CHECK_LAYOUT(qx_analytics_config_t, spread_window, 80);
    /* Six fields at 8-byte steps; check_calls zeroes the whole record and then sets only name,
       kind and integer_value. */
    CHECK(sizeof(qx_signal_config_parameter_t) == 48);
    CHECK_LAYOUT(qx_signal_config_parameter_t, name, 0);
    CHECK_LAYOUT(qx_signal_config_parameter_t, kind, 8);
    CHECK_LAYOUT(qx_signal_config_parameter_t, integer_value, 16);
    CHECK_LAYOUT(qx_signal_config_parameter_t, float_value, 24);
    CHECK_LAYOUT(qx_signal_config_parameter_t, boolean_value, 32);
    CHECK_LAYOUT(qx_signal_config_parameter_t, text_value, 40);
    /* Eight 8-byte values come before has_ts_exchange_ns at 72, which is followed by padding up to
       80. */
    CHECK(sizeof(qx_signal_replay_event_t) == 80);
    CHECK_LAYOUT(qx_signal_replay_event_t, delta, 0);
    CHECK_LAYOUT(qx_signal_replay_event_t, cumulative_delta, 8);
    CHECK_LAYOUT(qx_signal_replay_event_t, buy_volume, 16);
    CHECK_LAYOUT(qx_signal_replay_event_t, sell_volume, 24);
    CHECK_LAYOUT(qx_signal_replay_event_t, last_price, 32);
    CHECK_LAYOUT(qx_signal_replay_event_t, point_of_control, 40);
    CHECK_LAYOUT(qx_signal_replay_event_t, value_area_low, 48);
    CHECK_LAYOUT(qx_signal_replay_event_t, value_area_high, 56);
    CHECK_LAYOUT(qx_signal_replay_event_t, ts_exchange_ns, 64);
    CHECK_LAYOUT(qx_signal_replay_event_t, has_ts_exchange_ns, 72);
    /* min_confidence_bps has at most 2 bytes (16 to 18), and the two flags are single bytes at 18
       and 19, padded to 24. */
    CHECK(sizeof(qx_signal_replay_config_t) == 24);
    CHECK_LAYOUT(qx_signal_replay_config_t, markout_horizon_events, 0);
    CHECK_LAYOUT(qx_signal_replay_config_t, flat_price_threshold, 8);
    CHECK_LAYOUT(qx_signal_replay_config_t, min_confidence_bps, 16);
    CHECK_LAYOUT(qx_signal_replay_config_t, store_samples, 18);
    CHECK_LAYOUT(qx_signal_replay_config_t, check_monotonic_timestamps, 19);
    /* Three 4-byte capacities give a size of 12, so this record needs no more than 4-byte
       alignment. */
    CHECK(sizeof(qx_concurrent_engine_config_t) == 12);
    CHECK_LAYOUT(qx_concurrent_engine_config_t, command_capacity, 0);
    CHECK_LAYOUT(qx_concurrent_engine_config_t, report_capacity, 4);
    CHECK_LAYOUT(qx_concurrent_engine_config_t, event_capacity, 8);
    /* An 8-byte command id at 0, then 4-byte slots at 8, 12 and 16, padded to 24. */
    CHECK(sizeof(qx_execution_command_report_t) == 24);
    CHECK_LAYOUT(qx_execution_command_report_t, command_id, 0);
    CHECK_LAYOUT(qx_execution_command_report_t, kind, 8);
    CHECK_LAYOUT(qx_execution_command_report_t, status, 12);
    CHECK_LAYOUT(qx_execution_command_report_t, event_count, 16);
    /* Six 8-byte slots, then side, order type and time in force as 4-byte slots at 48, 52 and 56,
       padding to 64, then 8-byte values from quantity through slice_interval_ns. */
    CHECK(sizeof(qx_twap_parent_order_t) == 128);
    CHECK_LAYOUT(qx_twap_parent_order_t, parent_order_id, 0);
    CHECK_LAYOUT(qx_twap_parent_order_t, account, 8);
    CHECK_LAYOUT(qx_twap_parent_order_t, route, 16);
    CHECK_LAYOUT(qx_twap_parent_order_t, tag, 24);
    CHECK_LAYOUT(qx_twap_parent_order_t, venue, 32);
    CHECK_LAYOUT(qx_twap_parent_order_t, symbol, 40);
    CHECK_LAYOUT(qx_twap_parent_order_t, side, 48);
    CHECK_LAYOUT(qx_twap_parent_order_t, order_type, 52);
    CHECK_LAYOUT(qx_twap_parent_order_t, time_in_force, 56);
    CHECK_LAYOUT(qx_twap_parent_order_t, quantity, 64);
    CHECK_LAYOUT(qx_twap_parent_order_t, limit_price, 72);
    CHECK_LAYOUT(qx_twap_parent_order_t, stop_price, 80);
    CHECK_LAYOUT(qx_twap_parent_order_t, start_ns, 88);
    CHECK_LAYOUT(qx_twap_parent_order_t, end_ns, 96);
    CHECK_LAYOUT(qx_twap_parent_order_t, min_child_qty, 104);
    CHECK_LAYOUT(qx_twap_parent_order_t, max_child_qty, 112);
    CHECK_LAYOUT(qx_twap_parent_order_t, slice_interval_ns, 120);
    /* The identifiers here are inline character arrays, not 8-byte slots: read off as gaps between
       offsets they are 41, 41, 41, 33, 33, 33, 17 and 33 bytes wide, and side is then aligned to
       272. The strcmp on plan.client_order_id in check_calls reads this inline text. */
    CHECK(sizeof(qx_twap_child_plan_t) == 336);
    CHECK_LAYOUT(qx_twap_child_plan_t, slice_id, 0);
    CHECK_LAYOUT(qx_twap_child_plan_t, parent_order_id, 41);
    CHECK_LAYOUT(qx_twap_child_plan_t, client_order_id, 82);
    CHECK_LAYOUT(qx_twap_child_plan_t, account, 123);
    CHECK_LAYOUT(qx_twap_child_plan_t, route, 156);
    CHECK_LAYOUT(qx_twap_child_plan_t, tag, 189);
    CHECK_LAYOUT(qx_twap_child_plan_t, venue, 222);
    CHECK_LAYOUT(qx_twap_child_plan_t, symbol, 239);
    CHECK_LAYOUT(qx_twap_child_plan_t, side, 272);
    CHECK_LAYOUT(qx_twap_child_plan_t, order_type, 276);
    CHECK_LAYOUT(qx_twap_child_plan_t, time_in_force, 280);
    CHECK_LAYOUT(qx_twap_child_plan_t, quantity, 288);
    CHECK_LAYOUT(qx_twap_child_plan_t, limit_price, 296);
    CHECK_LAYOUT(qx_twap_child_plan_t, stop_price, 304);
    CHECK_LAYOUT(qx_twap_child_plan_t, planned_at_ns, 312);
    CHECK_LAYOUT(qx_twap_child_plan_t, ts_ns, 320);
    CHECK_LAYOUT(qx_twap_child_plan_t, has_plan, 328);
    /* Six 8-byte counters and a has_pending flag at 48, padded to 56. */
    CHECK(sizeof(qx_twap_progress_t) == 56);
    CHECK_LAYOUT(qx_twap_progress_t, total_qty, 0);
    CHECK_LAYOUT(qx_twap_progress_t, released_qty, 8);
    CHECK_LAYOUT(qx_twap_progress_t, filled_qty, 16);
    CHECK_LAYOUT(qx_twap_progress_t, outstanding_qty, 24);
    CHECK_LAYOUT(qx_twap_progress_t, rejected_children, 32);
    CHECK_LAYOUT(qx_twap_progress_t, terminal_children, 40);
    CHECK_LAYOUT(qx_twap_progress_t, has_pending, 48);
    /* enabled and kill_switch are single bytes at 32 and 33, and the limits start at 40 after
       padding. */
    CHECK(sizeof(qx_route_config_t) == 80);
    CHECK_LAYOUT(qx_route_config_t, route, 0);
    CHECK_LAYOUT(qx_route_config_t, account, 8);
    CHECK_LAYOUT(qx_route_config_t, venue, 16);
    CHECK_LAYOUT(qx_route_config_t, symbol, 24);
    CHECK_LAYOUT(qx_route_config_t, enabled, 32);
    CHECK_LAYOUT(qx_route_config_t, kill_switch, 33);
    CHECK_LAYOUT(qx_route_config_t, max_order_qty, 40);
    CHECK_LAYOUT(qx_route_config_t, max_order_notional, 48);
    CHECK_LAYOUT(qx_route_config_t, max_open_orders, 56);
    CHECK_LAYOUT(qx_route_config_t, max_open_notional, 64);
    CHECK_LAYOUT(qx_route_config_t, price_band, 72);
    /* The first 104 bytes follow the same pattern as the TWAP parent order: six 8-byte slots,
       three 4-byte enum slots, padding to 64, then five 8-byte values. */
    CHECK(sizeof(qx_order_request_t) == 104);
    CHECK_LAYOUT(qx_order_request_t, client_order_id, 0);
    CHECK_LAYOUT(qx_order_request_t, account, 8);
    CHECK_LAYOUT(qx_order_request_t, route, 16);
    CHECK_LAYOUT(qx_order_request_t, tag, 24);
    CHECK_LAYOUT(qx_order_request_t, venue, 32);
    CHECK_LAYOUT(qx_order_request_t, symbol, 40);
    CHECK_LAYOUT(qx_order_request_t, side, 48);
    CHECK_LAYOUT(qx_order_request_t, order_type, 52);
    CHECK_LAYOUT(qx_order_request_t, time_in_force, 56);
    CHECK_LAYOUT(qx_order_request_t, quantity, 64);
    CHECK_LAYOUT(qx_order_request_t, limit_price, 72);
    CHECK_LAYOUT(qx_order_request_t, stop_price, 80);
    CHECK_LAYOUT(qx_order_request_t, origin_ts_ns, 88);
    CHECK_LAYOUT(qx_order_request_t, ts_ns, 96);
    /* Seven 8-byte slots, then three 8-byte values, with no padding. */
    CHECK(sizeof(qx_amend_request_t) == 80);
    CHECK_LAYOUT(qx_amend_request_t, client_order_id, 0);
    CHECK_LAYOUT(qx_amend_request_t, orig_client_order_id, 8);
    CHECK_LAYOUT(qx_amend_request_t, venue_order_id, 16);
    CHECK_LAYOUT(qx_amend_request_t, account, 24);
    CHECK_LAYOUT(qx_amend_request_t, route, 32);
    CHECK_LAYOUT(qx_amend_request_t, venue, 40);
    CHECK_LAYOUT(qx_amend_request_t, symbol, 48);
    CHECK_LAYOUT(qx_amend_request_t, new_quantity, 56);
    CHECK_LAYOUT(qx_amend_request_t, new_price, 64);
    CHECK_LAYOUT(qx_amend_request_t, ts_ns, 72);
    /* Seven 8-byte slots, then ts_ns at 56. */
    CHECK(sizeof(qx_cancel_request_t) == 64);
    CHECK_LAYOUT(qx_cancel_request_t, client_order_id, 0);
    CHECK_LAYOUT(qx_cancel_request_t, orig_client_order_id, 8);
    CHECK_LAYOUT(qx_cancel_request_t, venue_order_id, 16);
    CHECK_LAYOUT(qx_cancel_request_t, account, 24);
    CHECK_LAYOUT(qx_cancel_request_t, route, 32);
    CHECK_LAYOUT(qx_cancel_request_t, venue, 40);
    CHECK_LAYOUT(qx_cancel_request_t, symbol, 48);
    CHECK_LAYOUT(qx_cancel_request_t, ts_ns, 56);
    /* kind and status are 4-byte slots. The identifiers from 8 to 304 are inline arrays of 41, 41,
       49, 49, 33, 33, 17 and 33 bytes, and events[1].execution_id is compared with strcmp in
       check_calls. The numeric fields then run at 8-byte steps, reject_reason is a 4-byte slot at
       360, and text with any tail padding takes the last 132 bytes. */
    CHECK(sizeof(qx_execution_event_t) == 496);
    CHECK_LAYOUT(qx_execution_event_t, kind, 0);
    CHECK_LAYOUT(qx_execution_event_t, status, 4);
    CHECK_LAYOUT(qx_execution_event_t, client_order_id, 8);
    CHECK_LAYOUT(qx_execution_event_t, orig_client_order_id, 49);
    CHECK_LAYOUT(qx_execution_event_t, venue_order_id, 90);
    CHECK_LAYOUT(qx_execution_event_t, execution_id, 139);
    CHECK_LAYOUT(qx_execution_event_t, account, 188);
    CHECK_LAYOUT(qx_execution_event_t, route, 221);
    CHECK_LAYOUT(qx_execution_event_t, venue, 254);
    CHECK_LAYOUT(qx_execution_event_t, symbol, 271);
    CHECK_LAYOUT(qx_execution_event_t, last_qty, 304);
    CHECK_LAYOUT(qx_execution_event_t, last_price, 312);
    CHECK_LAYOUT(qx_execution_event_t, cum_qty, 320);
    CHECK_LAYOUT(qx_execution_event_t, leaves_qty, 328);
    CHECK_LAYOUT(qx_execution_event_t, avg_price, 336);
    CHECK_LAYOUT(qx_execution_event_t, origin_ts_ns, 344);
    CHECK_LAYOUT(qx_execution_event_t, ts_ns, 352);
    CHECK_LAYOUT(qx_execution_event_t, reject_reason, 360);
    CHECK_LAYOUT(qx_execution_event_t, text, 364);
    /* Inline arrays of 41, 49, 33, 33 and 17 bytes, then symbol from 173 with room up to status at
       208; the numeric fields follow at 8-byte steps from 216. */
    CHECK(sizeof(qx_order_state_t) == 256);
    CHECK_LAYOUT(qx_order_state_t, client_order_id, 0);
    CHECK_LAYOUT(qx_order_state_t, venue_order_id, 41);
    CHECK_LAYOUT(qx_order_state_t, account, 90);
    CHECK_LAYOUT(qx_order_state_t, route, 123);
    CHECK_LAYOUT(qx_order_state_t, venue, 156);
    CHECK_LAYOUT(qx_order_state_t, symbol, 173);
    CHECK_LAYOUT(qx_order_state_t, status, 208);
    CHECK_LAYOUT(qx_order_state_t, quantity, 216);
    CHECK_LAYOUT(qx_order_state_t, filled_qty, 224);
    CHECK_LAYOUT(qx_order_state_t, leaves_qty, 232);
    CHECK_LAYOUT(qx_order_state_t, avg_price, 240);
    CHECK_LAYOUT(qx_order_state_t, updated_ts_ns, 248);
    /* Two single-byte flags, then connect_count aligned to 8. */
    CHECK(sizeof(qx_execution_health_t) == 16);
    CHECK_LAYOUT(qx_execution_health_t, connected, 0);
    CHECK_LAYOUT(qx_execution_health_t, degraded, 1);
    CHECK_LAYOUT(qx_execution_health_t, connect_count, 8);
    /* Five 8-byte counters with no padding. */
    CHECK(sizeof(qx_execution_metrics_t) == 40);
    CHECK_LAYOUT(qx_execution_metrics_t, orders_submitted, 0);
    CHECK_LAYOUT(qx_execution_metrics_t, cancels_sent, 8);
    CHECK_LAYOUT(qx_execution_metrics_t, amends_sent, 16);
    CHECK_LAYOUT(qx_execution_metrics_t, events_applied, 24);
    CHECK_LAYOUT(qx_execution_metrics_t, risk_rejects, 32);
    /* sync_policy and sync_every are 4-byte slots at 8 and 12, between two 8-byte fields. */
    CHECK(sizeof(qx_execution_journal_config_t) == 24);
    CHECK_LAYOUT(qx_execution_journal_config_t, wal_root, 0);
    CHECK_LAYOUT(qx_execution_journal_config_t, sync_policy, 8);
    CHECK_LAYOUT(qx_execution_journal_config_t, sync_every, 12);
    CHECK_LAYOUT(qx_execution_journal_config_t, segment_target_bytes, 16);
    /* Six 8-byte fields, then four single-byte flags at 48 to 51, padded to 56. */
    CHECK(sizeof(qx_wal_integrity_report_t) == 56);
    CHECK_LAYOUT(qx_wal_integrity_report_t, records, 0);
    CHECK_LAYOUT(qx_wal_integrity_report_t, valid_bytes, 8);
    CHECK_LAYOUT(qx_wal_integrity_report_t, first_sequence, 16);
    CHECK_LAYOUT(qx_wal_integrity_report_t, last_sequence, 24);
    CHECK_LAYOUT(qx_wal_integrity_report_t, checksum_mismatches, 32);
    CHECK_LAYOUT(qx_wal_integrity_report_t, sequence_errors, 40);
    CHECK_LAYOUT(qx_wal_integrity_report_t, has_first_sequence, 48);
    CHECK_LAYOUT(qx_wal_integrity_report_t, has_last_sequence, 49);
    CHECK_LAYOUT(qx_wal_integrity_report_t, truncated, 50);
    CHECK_LAYOUT(qx_wal_integrity_report_t, clean, 51);
    /* Seven 8-byte fields, then three single-byte flags from 56. */
    CHECK(sizeof(qx_segmented_wal_integrity_report_t) == 64);
    CHECK_LAYOUT(qx_segmented_wal_integrity_report_t, segments, 0);
    CHECK_LAYOUT(qx_segmented_wal_integrity_report_t, records, 8);
    CHECK_LAYOUT(qx_segmented_wal_integrity_report_t, bytes, 16);
    CHECK_LAYOUT(qx_segmented_wal_integrity_report_t, first_sequence, 24);
    CHECK_LAYOUT(qx_segmented_wal_integrity_report_t, last_sequence, 32);
    CHECK_LAYOUT(qx_segmented_wal_integrity_report_t, checksum_failures, 40);
    CHECK_LAYOUT(qx_segmented_wal_integrity_report_t, sequence_failures, 48);
    CHECK_LAYOUT(qx_segmented_wal_integrity_report_t, has_first_sequence, 56);
    CHECK_LAYOUT(qx_segmented_wal_integrity_report_t, has_last_sequence, 57);
    CHECK_LAYOUT(qx_segmented_wal_integrity_report_t, clean, 58);
    /* Seven 8-byte fields, then two single-byte flags at 56 and 57. */
    CHECK(sizeof(qx_checkpoint_store_integrity_report_t) == 64);
    CHECK_LAYOUT(qx_checkpoint_store_integrity_report_t, files, 0);
    CHECK_LAYOUT(qx_checkpoint_store_integrity_report_t, valid, 8);
    CHECK_LAYOUT(qx_checkpoint_store_integrity_report_t, invalid, 16);
    CHECK_LAYOUT(qx_checkpoint_store_integrity_report_t, bytes, 24);
    CHECK_LAYOUT(qx_checkpoint_store_integrity_report_t, latest_checkpoint_id, 32);
    CHECK_LAYOUT(qx_checkpoint_store_integrity_report_t, latest_wal_sequence, 40);
    CHECK_LAYOUT(qx_checkpoint_store_integrity_report_t, latest_generation, 48);
    CHECK_LAYOUT(qx_checkpoint_store_integrity_report_t, has_latest, 56);
    CHECK_LAYOUT(qx_checkpoint_store_integrity_report_t, clean, 57);
    /* Two 8-byte slots, then require_checkpoint at 16, padded to 24. */
    CHECK(sizeof(qx_recovery_request_t) == 24);
    CHECK_LAYOUT(qx_recovery_request_t, wal_root, 0);
    CHECK_LAYOUT(qx_recovery_request_t, checkpoint_root, 8);
    CHECK_LAYOUT(qx_recovery_request_t, require_checkpoint, 16);
}

/* Several checks here depend on call order; for example, the last-error text is read before the
   first failing call and again right after it. */
static void check_calls(void) {
    const char* info = qx_build_info();
    CHECK(qx_api_version() == 65536u);
    /* Both version queries must report the same value. */
    CHECK(qx_execution_api_version() == 65536u);
    CHECK(info != NULL && strcmp(info, "qx_ffi_c/0.5.0") == 0);
    /* A second call must return the very same pointer, so the build text stays owned by the
       library rather than being handed to the caller. */
    CHECK(qx_build_info() == info);
    /* Freeing NULL must be accepted and must do nothing. */
    qx_string_free(NULL);
    /* Failure texts: a static text per status, and the thread's last failure. */
    CHECK(strcmp(qx_status_string(QX_STATUS_REFUSED), "refused") == 0);
    /* A status code the library does not know still yields a text rather than NULL. */
    CHECK(strcmp(qx_status_string(42), "unknown status") == 0);
    /* This must run before any failing call on this thread: the last-error text starts out
       non-NULL and empty. */
    CHECK(qx_last_error_message() != NULL && qx_last_error_message()[0] == '\0');
    /* A NULL engine fails with INVALID_ARGUMENT and leaves a message that qx_last_error_message
       returns. */
    CHECK(qx_engine_start(NULL) == QX_STATUS_INVALID_ARGUMENT);
    CHECK(strcmp(qx_last_error_message(), "engine is NULL") == 0);
    /* @@QX_ABI_CALLS@@ later calls are checked here */
    {
        char* inventory = NULL;
        uint32_t inventory_len = 0;
        /* The library allocates the JSON and reports its length without the terminator, as strlen
           equal to inventory_len shows; the caller releases it with qx_string_free. */
        CHECK(qx_get_adapter_inventory_json(&inventory, &inventory_len) == QX_STATUS_OK);
        CHECK(inventory != NULL && strlen(inventory) == inventory_len);
        /* Only the 20-byte prefix carrying the schema version is checked, not the rest of the
           document. */
        CHECK(inventory != NULL && strncmp(inventory, "{\"schema_version\":1,", 20) == 0);
        qx_string_free(inventory);
        /* A NULL output pointer is rejected as INVALID_ARGUMENT even when the length pointer is
           valid. */
        CHECK(qx_get_adapter_inventory_json(NULL, &inventory_len) == QX_STATUS_INVALID_ARGUMENT);
        char* json = NULL;
        uint32_t len = 0;
        qx_signal_config_parameter_t threshold;
        qx_signal_replay_event_t events[2];
        qx_signal_replay_config_t config;
        /* Zeroing first leaves the unused value fields and any padding at zero; only the name, the
           integer kind and the value 100 are then set. */
        memset(&threshold, 0, sizeof threshold);
        threshold.name = "threshold";
        threshold.kind = QX_SIGNAL_PARAMETER_INTEGER;
        threshold.integer_value = 100;
        /* json and len are reused across calls, so each result is freed before the next call
           overwrites the pointer. */
        CHECK(qx_get_signal_descriptors_json(&json, &len) == QX_STATUS_OK);
        CHECK(json != NULL && strlen(json) == len);
        qx_string_free(json);
        /* A single parameter, threshold = 100, must validate for this signal, reported as
           "valid":true in the returned JSON. */
        CHECK(qx_validate_signal_config_json("delta_momentum_v1", &threshold, 1, &json, &len) ==
              QX_STATUS_OK);
        CHECK(json != NULL && strstr(json, "\"valid\":true") != NULL);
        qx_string_free(json);
        /* Two zeroed events: event 0 has delta 150 and price 100, event 1 has price 101; with a
           markout horizon of one event, the result must report 10000 bps directional accuracy. */
        memset(events, 0, sizeof events);
        memset(&config, 0, sizeof config);
        events[0].delta = 150;
        events[0].last_price = 100;
        events[1].last_price = 101;
        config.markout_horizon_events = 1;
        CHECK(qx_validate_signal_replay_json("delta_momentum_v1", &threshold, 1, events, 2, &config,
                                             &json, &len) == QX_STATUS_OK);
        CHECK(json != NULL && strstr(json, "\"directional_accuracy_bps\":10000") != NULL);
        qx_string_free(json);
    }
    {
        /* Positional initialisers follow the field order checked in check_layouts, so a reordered
           header field would misplace these values: the four identifiers, enabled = 1, kill switch
           0 and all five limits 0. */
        qx_route_config_t route = {"r1", "acct", "CME", "ESZ6", 1, 0, 0, 0, 0, 0, 0};
        /* No tag (NULL), a buy limit day order for 10 at 4500, stop price 0, origin timestamp 0
           and ts_ns 1000. */
        qx_order_request_t order = {
            "o-1",      "acct", "r1", NULL, "CME", "ESZ6", QX_ORDER_SIDE_BUY, QX_ORDER_TYPE_LIMIT,
            QX_TIF_DAY, 10,     4500, 0,    0,     1000};
        /* Command and report capacities of 4 and an event capacity of 0. */
        qx_concurrent_engine_config_t config = {4, 4, 0};
        qx_concurrent_execution_engine_t* engine = NULL;
        qx_execution_command_report_t report;
        qx_execution_event_t events[2];
        uint32_t count = 2;
        uint64_t id = 0;
        qx_status_t st;
        /* Creates the engine from an array holding one route. */
        CHECK(qx_execution_concurrent_engine_create_multi(&route, 1, &config, &engine) ==
              QX_STATUS_OK);
        /* Command ids are handed out in order: the submit gets 1 and the stop issued after it gets
           2. */
        CHECK(qx_execution_concurrent_submit_order(engine, &order, &id) == QX_STATUS_OK);
        CHECK(id == 1);
        CHECK(qx_execution_concurrent_stop(engine, &id) == QX_STATUS_OK);
        CHECK(id == 2);
        do { /* the worker answers shortly */
            /* count is both the room in events on entry and the number written on return, so it is
               reset to 2 before each poll; polling repeats only while the call returns CAPACITY
               and leaves count at 2, and any other outcome ends the loop. */
            count = 2;
            st = qx_execution_concurrent_try_recv_report(engine, &report, events, &count);
        } while (st == QX_STATUS_CAPACITY && count == 2);
        /* The report received is for the submit, command 1, with status 0 and two events, the
           second a trade, even though the stop was queued before polling began. */
        CHECK(st == QX_STATUS_OK && report.command_id == 1 && report.kind == QX_COMMAND_SUBMIT);
        CHECK(report.status == 0 && report.event_count == 2 && events[1].kind == QX_EXEC_TRADE);
        /* Destroy takes a live engine and also accepts NULL. */
        qx_execution_concurrent_engine_destroy(engine);
        qx_execution_concurrent_engine_destroy(NULL);
    }
    {
        /* A buy market day order for 10 with no tag, a window from 0 to 300, child sizes from 1 to
           100 and a slice interval of 100. */
        qx_twap_parent_order_t parent = {"p-1",
                                         "acct",
                                         "r1",
                                         NULL,
                                         "CME",
                                         "ESZ6",
                                         QX_ORDER_SIDE_BUY,
                                         QX_ORDER_TYPE_MARKET,
                                         QX_TIF_DAY,
                                         10,
                                         0,
                                         0,
                                         0,
                                         300,
                                         1,
                                         100,
                                         100};
        qx_twap_algo_t* algo = NULL;
        qx_twap_child_plan_t plan;
        qx_twap_progress_t progress;
        CHECK(qx_execution_twap_algo_create(&parent, &algo) == QX_STATUS_OK);
        /* Plans a child at time 0 with slice id s-1 and client order id c-1; the plan must carry 4
           of the 10 and copy c-1 into its inline client_order_id array. */
        CHECK(qx_execution_twap_algo_plan(algo, 0, "s-1", "c-1", 5, &plan) == QX_STATUS_OK);
        CHECK(plan.has_plan == 1 && plan.quantity == 4 && strcmp(plan.client_order_id, "c-1") == 0);
        /* Committing clears the pending plan, which progress later shows as has_pending == 0. */
        CHECK(qx_execution_twap_algo_commit_pending(algo) == QX_STATUS_OK);
        /* Records an execution on the algo, after which the released and filled quantities must
           both be 4. */
        CHECK(qx_execution_twap_algo_record_execution(algo, 4, 0, 4) == QX_STATUS_OK);
        CHECK(qx_execution_twap_algo_progress(algo, &progress) == QX_STATUS_OK);
        CHECK(progress.released_qty == 4 && progress.filled_qty == 4 && progress.has_pending == 0);
        qx_execution_twap_algo_destroy(algo);
    }
    {
        qx_route_config_t route = {"r1", "acct", "CME", "ESZ6", 1, 0, 0, 0, 0, 0, 0};
        qx_order_request_t order = {
            "o-1",      "acct", "r1", NULL, "CME", "ESZ6", QX_ORDER_SIDE_BUY, QX_ORDER_TYPE_LIMIT,
            QX_TIF_DAY, 10,     4500, 0,    0,     1000};
        qx_execution_engine_t* engine = NULL;
        qx_execution_event_t events[2];
        qx_order_state_t state;
        qx_execution_metrics_t metrics;
        uint32_t count = 2;
        /* A newly created engine refuses orders until it is started. */
        CHECK(qx_execution_engine_create(&route, &engine) == QX_STATUS_OK);
        CHECK(qx_execution_submit_order(engine, &order, events, &count) == QX_STATUS_REFUSED);
        CHECK(qx_execution_engine_start(engine) == QX_STATUS_OK);
        /* count is in/out and the refused call may have rewritten it, so it is reset before the
           second submit. */
        count = 2;
        CHECK(qx_execution_submit_order(engine, &order, events, &count) == QX_STATUS_OK);
        /* The order fills at once: a NEW event and then a TRADE, carrying the execution id checked
           below. */
        CHECK(count == 2 && events[0].kind == QX_EXEC_NEW && events[1].kind == QX_EXEC_TRADE);
        CHECK(strcmp(events[1].execution_id, "SIMX-1") == 0);
        /* Looking up the state by client order id shows the order filled for all 10. */
        CHECK(qx_execution_get_order_state(engine, "o-1", &state) == QX_STATUS_OK);
        CHECK(state.status == QX_ORDER_STATUS_FILLED && state.filled_qty == 10);
        CHECK(qx_execution_metrics(engine, &metrics) == QX_STATUS_OK);
        /* Submit was called twice but only the accepted call counts as submitted, and both of its
           events count as applied. */
        CHECK(metrics.orders_submitted == 1 && metrics.events_applied == 2);
        qx_execution_engine_destroy(engine);
        qx_execution_engine_destroy(NULL);
    }
}

/* Runs all layout checks before the calls, prints the failure count if any check failed and exits
   with 1 in that case, otherwise 0. */
int main(void) {
    check_layouts();
    check_calls();
    if (failures != 0) {
        fprintf(stderr, "%d ABI checks failed\n", failures);
        return 1;
    }
    return 0;
}
