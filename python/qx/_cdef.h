/* Generated from include/qx/qx.h by qx._cdef_gen: do not edit. */
typedef int32_t qx_status_t;
#define QX_STATUS_OK 0
#define QX_STATUS_INVALID_ARGUMENT 1
#define QX_STATUS_REFUSED 2
#define QX_STATUS_IO 3
#define QX_STATUS_CAPACITY 5
#define QX_STATUS_RISK_REJECTED 7
#define QX_STATUS_UNDELIVERABLE 255
const char* qx_status_string(qx_status_t status);
const char* qx_last_error_message(void);
typedef struct qx_engine qx_engine_t;
typedef struct qx_subscription qx_subscription_t;
typedef struct qx_symbol_ref_t {
    const char* venue;
    const char* symbol;
    uint16_t depth_levels;
} qx_symbol_ref_t;
uint32_t qx_api_version(void);
uint32_t qx_execution_api_version(void);
const char* qx_build_info(void);
void qx_string_free(char* s);
#define QX_QUALITY_STALE_FEED 1
#define QX_QUALITY_SEQUENCE_GAP 2
#define QX_QUALITY_CLOCK_SKEW 4
#define QX_QUALITY_DEPTH_TRUNCATED 8
#define QX_QUALITY_OUT_OF_ORDER 16
#define QX_QUALITY_ADAPTER_DEGRADED 32
typedef struct qx_engine_config_t {
    const char* instance_id;
    const char* config_path;
    uint8_t enable_persistence;
    uint64_t audit_max_bytes;
    uint32_t audit_max_files;
    const char* audit_redact_tokens;
    uint64_t data_retention_max_bytes;
    uint64_t data_retention_max_age_secs;
} qx_engine_config_t;
#define QX_SIDE_BID 0
#define QX_SIDE_ASK 1
#define QX_BOOK_UPSERT 0
#define QX_BOOK_DELETE 1
typedef struct qx_trade_t {
    qx_symbol_ref_t symbol;
    int64_t price;
    int64_t size;
    uint32_t aggressor;
    uint64_t sequence;
    uint64_t ts_exchange_ns;
    uint64_t ts_recv_ns;
} qx_trade_t;
typedef struct qx_book_update_t {
    qx_symbol_ref_t symbol;
    uint32_t side;
    uint16_t level;
    int64_t price;
    int64_t size;
    uint32_t action;
    uint64_t sequence;
    uint64_t ts_exchange_ns;
    uint64_t ts_recv_ns;
} qx_book_update_t;
typedef struct qx_external_feed_config_t {
    uint64_t stale_after_ms;
    uint8_t enforce_sequence;
} qx_external_feed_config_t;
typedef struct qx_callback_event_t {
    uint64_t ts_exchange_ns;
    uint64_t ts_recv_ns;
    uint32_t kind;
    const char* json;
    uint32_t json_len;
    uint32_t reserved;
    uint32_t quality_flags;
} qx_callback_event_t;
typedef void (*qx_callback_fn)(const qx_callback_event_t* event, void* user_data);
#define QX_CALLBACK_BOOK_UPDATE 1
#define QX_CALLBACK_TRADE 2
#define QX_CALLBACK_ANALYTICS 3
#define QX_CALLBACK_SIGNAL 4
#define QX_CALLBACK_HEALTH 5
#define QX_CALLBACK_BOOK_SNAPSHOT 6
#define QX_CALLBACK_DERIVED_ANALYTICS 7
typedef struct qx_analytics_config_t {
    int64_t institutional_min_size;
    uint64_t book_event_window_ns;
    uint32_t vpin_bucket_volume;
    uint32_t vpin_window;
    uint32_t kyle_window;
    uint32_t cvd_window;
    uint32_t volatility_window;
    uint32_t noise_window;
    uint32_t hasbrouck_window;
    uint32_t almgren_chriss_window;
    uint32_t acd_window;
    uint32_t vol_signature_window;
    uint32_t agent_type_window;
    uint32_t institutional_window;
    uint32_t resiliency_window;
    uint32_t spread_decomposition_window;
    uint32_t regime_window;
    uint32_t book_event_capacity;
    uint32_t spread_window;
} qx_analytics_config_t;
qx_status_t qx_engine_create(const qx_engine_config_t* config, qx_engine_t** out_engine);
void qx_engine_destroy(qx_engine_t* engine);
qx_status_t qx_engine_start(qx_engine_t* engine);
qx_status_t qx_engine_stop(qx_engine_t* engine);
qx_status_t qx_ingest_trade(qx_engine_t* engine, const qx_trade_t* trade, uint32_t flags);
qx_status_t qx_ingest_book(qx_engine_t* engine, const qx_book_update_t* update, uint32_t flags);
qx_status_t qx_subscribe(qx_engine_t* engine, const qx_symbol_ref_t* symbol, int32_t kind, qx_callback_fn callback, void* user_data, qx_subscription_t** out_subscription);
qx_status_t qx_unsubscribe(qx_subscription_t* subscription);
qx_status_t qx_unsubscribe_symbol(qx_engine_t* engine, const qx_symbol_ref_t* symbol);
qx_status_t qx_reset_symbol_session(qx_engine_t* engine, const qx_symbol_ref_t* symbol);
qx_status_t qx_configure_external_feed(qx_engine_t* engine, const qx_external_feed_config_t* config);
qx_status_t qx_external_health_tick(qx_engine_t* engine);
qx_status_t qx_external_set_reconnecting(qx_engine_t* engine, uint8_t reconnecting);
qx_status_t qx_engine_poll_once(qx_engine_t* engine, uint32_t flags);
qx_status_t qx_engine_set_analytics_config(qx_engine_t* engine, const qx_analytics_config_t* config);
qx_status_t qx_engine_set_tickbar_interval(qx_engine_t* engine, uint64_t interval_ns);
qx_status_t qx_get_bar_series(qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf, uint32_t* len);
qx_status_t qx_get_mid_price(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf, uint32_t* len);
qx_status_t qx_get_book_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf, uint32_t* len);
qx_status_t qx_get_book_analytics_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf, uint32_t* len);
qx_status_t qx_compute_lob_features(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf, uint32_t* len, double trade_flow_imbalance, double cancel_intensity, double arrival_intensity);
qx_status_t qx_compute_depth_slope(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, uint32_t levels, void* buf, uint32_t* len);
qx_status_t qx_compute_weighted_average_price(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, int64_t quantity, void* buf, uint32_t* len);
qx_status_t qx_get_analytics_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf, uint32_t* len);
qx_status_t qx_get_derived_analytics_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf, uint32_t* len);
qx_status_t qx_get_session_candle_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf, uint32_t* len);
qx_status_t qx_get_interval_candle_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, uint64_t window_ns, void* buf, uint32_t* len);
qx_status_t qx_get_signal_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf, uint32_t* len);
qx_status_t qx_get_effective_spread_bps(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf, uint32_t* len);
qx_status_t qx_get_realised_spread_bps(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, uint32_t lag, void* buf, uint32_t* len);
qx_status_t qx_get_half_spread_cost_bps(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, uint32_t count, void* buf, uint32_t* len);
qx_status_t qx_get_resiliency_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf, uint32_t* len);
qx_status_t qx_get_kyle_lambda_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf, uint32_t* len);
qx_status_t qx_get_amihud_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf, uint32_t* len);
qx_status_t qx_get_hasbrouck_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf, uint32_t* len);
qx_status_t qx_get_almgren_chriss_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf, uint32_t* len);
qx_status_t qx_get_spread_decomp_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf, uint32_t* len);
qx_status_t qx_get_vpin_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf, uint32_t* len);
qx_status_t qx_get_volatility_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf, uint32_t* len);
qx_status_t qx_get_vol_signature_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf, uint32_t* len);
qx_status_t qx_get_noise_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf, uint32_t* len);
qx_status_t qx_get_acd_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf, uint32_t* len);
qx_status_t qx_get_cvd_enhancement_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf, uint32_t* len);
qx_status_t qx_get_regime_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf, uint32_t* len);
qx_status_t qx_get_pattern_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf, uint32_t* len);
qx_status_t qx_get_book_event_analytics(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, uint64_t window_ns, void* buf, uint32_t* len);
qx_status_t qx_get_agent_type_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf, uint32_t* len);
qx_status_t qx_get_institutional_flow_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf, uint32_t* len);
qx_status_t qx_get_kinetic_energy_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf, uint32_t* len);
qx_status_t qx_get_dark_pool_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf, uint32_t* len);
qx_status_t qx_get_dark_lit_correlation_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf, uint32_t* len);
qx_status_t qx_get_options_flow_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf, uint32_t* len);
qx_status_t qx_get_oi_analysis_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf, uint32_t* len);
qx_status_t qx_get_futures_snapshot(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, void* buf, uint32_t* len);
qx_status_t qx_get_signal_explanation_json(const qx_engine_t* engine, const qx_symbol_ref_t* symbol, char** out_json, uint32_t* out_len);
qx_status_t qx_get_signal_metrics_json(const qx_engine_t* engine, char** out_json, uint32_t* out_len);
qx_status_t qx_get_metrics_json(qx_engine_t* engine, char** out_json, uint32_t* out_len);
qx_status_t qx_get_active_adapter_status_json(qx_engine_t* engine, char** out_json, uint32_t* out_len);
qx_status_t qx_get_adapter_inventory_json(char** out_json, uint32_t* out_len);
#define QX_SIGNAL_PARAMETER_INTEGER 1
#define QX_SIGNAL_PARAMETER_FLOAT 2
#define QX_SIGNAL_PARAMETER_BOOLEAN 3
#define QX_SIGNAL_PARAMETER_TEXT 4
typedef struct qx_signal_config_parameter_t {
    const char* name;
    int32_t kind;
    int64_t integer_value;
    double float_value;
    uint8_t boolean_value;
    const char* text_value;
} qx_signal_config_parameter_t;
typedef struct qx_signal_replay_event_t {
    int64_t delta;
    int64_t cumulative_delta;
    int64_t buy_volume;
    int64_t sell_volume;
    int64_t last_price;
    int64_t point_of_control;
    int64_t value_area_low;
    int64_t value_area_high;
    uint64_t ts_exchange_ns;
    uint8_t has_ts_exchange_ns;
} qx_signal_replay_event_t;
typedef struct qx_signal_replay_config_t {
    uint32_t markout_horizon_events;
    int64_t flat_price_threshold;
    uint16_t min_confidence_bps;
    uint8_t store_samples;
    uint8_t check_monotonic_timestamps;
} qx_signal_replay_config_t;
qx_status_t qx_get_signal_descriptors_json(char** out_json, uint32_t* out_len);
qx_status_t qx_validate_signal_config_json(const char* signal_id, const qx_signal_config_parameter_t* parameters, uint32_t parameter_count, char** out_json, uint32_t* out_len);
qx_status_t qx_validate_signal_replay_json(const char* signal_id, const qx_signal_config_parameter_t* parameters, uint32_t parameter_count, const qx_signal_replay_event_t* events, uint32_t event_count, const qx_signal_replay_config_t* config, char** out_json, uint32_t* out_len);
#define QX_MARKET_DATA_WAL_MAX_QUEUE_CAPACITY 1048576
#define QX_WAL_SYNC_ON_SEAL 0
#define QX_WAL_SYNC_NEVER 1
#define QX_WAL_SYNC_EVERY_RECORD 2
#define QX_WAL_SYNC_EVERY_N_RECORDS 3
#define QX_WAL_FAILURE_MARK_DEGRADED 0
#define QX_WAL_FAILURE_STOP_MARKET_DATA 1
#define QX_WAL_FAILURE_STOP_TRADING 2
#define QX_WAL_FAILURE_FAIL_CLOSED 3
#define QX_WAL_FAILURE_MEMORY_ONLY 4
typedef struct qx_market_data_wal_config_t {
    const char* root_dir;
    uint64_t segment_target_bytes;
    uint64_t max_payload_bytes;
    uint32_t sync_mode;
    uint64_t sync_every_records;
    uint8_t sync_manifest;
    uint32_t queue_capacity;
    uint64_t queued_payload_capacity;
    uint32_t failure_action;
    const char* thread_name;
} qx_market_data_wal_config_t;
qx_status_t qx_configure_market_data_wal(qx_engine_t* engine, const qx_market_data_wal_config_t* config);
qx_status_t qx_flush_market_data_wal(qx_engine_t* engine);
qx_status_t qx_get_market_data_persistence_health_json(const qx_engine_t* engine, char** out_json, uint32_t* out_len);
qx_status_t qx_shutdown_market_data_wal(qx_engine_t* engine);
#define QX_ORDER_SIDE_BUY 1
#define QX_ORDER_SIDE_SELL 2
#define QX_ORDER_TYPE_MARKET 1
#define QX_ORDER_TYPE_LIMIT 2
#define QX_ORDER_TYPE_STOP 3
#define QX_ORDER_TYPE_STOP_LIMIT 4
#define QX_TIF_DAY 1
#define QX_TIF_GTC 2
#define QX_TIF_IOC 3
#define QX_TIF_FOK 4
#define QX_TIF_GTD 5
#define QX_ORDER_STATUS_PENDING_NEW 1
#define QX_ORDER_STATUS_NEW 2
#define QX_ORDER_STATUS_PARTIALLY_FILLED 3
#define QX_ORDER_STATUS_FILLED 4
#define QX_ORDER_STATUS_PENDING_CANCEL 5
#define QX_ORDER_STATUS_CANCELED 6
#define QX_ORDER_STATUS_PENDING_REPLACE 7
#define QX_ORDER_STATUS_REPLACED 8
#define QX_ORDER_STATUS_REJECTED 9
#define QX_ORDER_STATUS_EXPIRED 10
#define QX_ORDER_STATUS_RESTATED 11
#define QX_ORDER_STATUS_UNKNOWN 12
#define QX_EXEC_NEW 1
#define QX_EXEC_REJECTED 2
#define QX_EXEC_TRADE 3
#define QX_EXEC_PENDING_CANCEL 4
#define QX_EXEC_CANCELED 5
#define QX_EXEC_CANCEL_REJECTED 6
#define QX_EXEC_PENDING_REPLACE 7
#define QX_EXEC_REPLACED 8
#define QX_EXEC_REPLACE_REJECTED 9
#define QX_EXEC_EXPIRED 10
#define QX_EXEC_RESTATEMENT 11
#define QX_EXEC_STATUS_REPORT 12
#define QX_EXEC_INFORMATIONAL 13
#define QX_REJECT_NONE 0
#define QX_REJECT_KILL_SWITCH 1
#define QX_REJECT_ACCOUNT_DISABLED 2
#define QX_REJECT_ROUTE_DISABLED 3
#define QX_REJECT_SYMBOL_DISABLED 4
#define QX_REJECT_MAX_ORDER_QTY 5
#define QX_REJECT_MAX_ORDER_NOTIONAL 6
#define QX_REJECT_MAX_OPEN_ORDERS 7
#define QX_REJECT_MAX_OPEN_NOTIONAL 8
#define QX_REJECT_PRICE_BAND 9
#define QX_REJECT_DUPLICATE_CLIENT_ORDER_ID 10
#define QX_REJECT_UNSUPPORTED_ORDER_TYPE 11
#define QX_REJECT_UNSUPPORTED_TIME_IN_FORCE 12
typedef struct qx_execution_engine qx_execution_engine_t;
typedef struct qx_route_config_t {
    const char* route;
    const char* account;
    const char* venue;
    const char* symbol;
    uint8_t enabled;
    uint8_t kill_switch;
    int64_t max_order_qty;
    int64_t max_order_notional;
    uint32_t max_open_orders;
    int64_t max_open_notional;
    int64_t price_band;
} qx_route_config_t;
typedef struct qx_order_request_t {
    const char* client_order_id;
    const char* account;
    const char* route;
    const char* tag;
    const char* venue;
    const char* symbol;
    uint32_t side;
    uint32_t order_type;
    uint32_t time_in_force;
    int64_t quantity;
    int64_t limit_price;
    int64_t stop_price;
    uint64_t origin_ts_ns;
    uint64_t ts_ns;
} qx_order_request_t;
typedef struct qx_amend_request_t {
    const char* client_order_id;
    const char* orig_client_order_id;
    const char* venue_order_id;
    const char* account;
    const char* route;
    const char* venue;
    const char* symbol;
    int64_t new_quantity;
    int64_t new_price;
    uint64_t ts_ns;
} qx_amend_request_t;
typedef struct qx_cancel_request_t {
    const char* client_order_id;
    const char* orig_client_order_id;
    const char* venue_order_id;
    const char* account;
    const char* route;
    const char* venue;
    const char* symbol;
    uint64_t ts_ns;
} qx_cancel_request_t;
typedef struct qx_execution_event_t {
    uint32_t kind;
    uint32_t status;
    char client_order_id[41];
    char orig_client_order_id[41];
    char venue_order_id[49];
    char execution_id[49];
    char account[33];
    char route[33];
    char venue[17];
    char symbol[33];
    int64_t last_qty;
    int64_t last_price;
    int64_t cum_qty;
    int64_t leaves_qty;
    int64_t avg_price;
    uint64_t origin_ts_ns;
    uint64_t ts_ns;
    uint32_t reject_reason;
    char text[129];
} qx_execution_event_t;
typedef struct qx_order_state_t {
    char client_order_id[41];
    char venue_order_id[49];
    char account[33];
    char route[33];
    char venue[17];
    char symbol[33];
    uint32_t status;
    int64_t quantity;
    int64_t filled_qty;
    int64_t leaves_qty;
    int64_t avg_price;
    uint64_t updated_ts_ns;
} qx_order_state_t;
typedef struct qx_execution_health_t {
    uint8_t connected;
    uint8_t degraded;
    uint64_t connect_count;
} qx_execution_health_t;
typedef struct qx_execution_metrics_t {
    uint64_t orders_submitted;
    uint64_t cancels_sent;
    uint64_t amends_sent;
    uint64_t events_applied;
    uint64_t risk_rejects;
} qx_execution_metrics_t;
qx_status_t qx_execution_engine_create(const qx_route_config_t* route, qx_execution_engine_t** out);
qx_status_t qx_execution_engine_create_multi(const qx_route_config_t* routes, uint32_t count, qx_execution_engine_t** out);
#define QX_JOURNAL_SYNC_EVERY_RECORD 0
#define QX_JOURNAL_SYNC_EVERY_N 1
#define QX_JOURNAL_SYNC_ON_ROTATION 2
#define QX_JOURNAL_SYNC_NEVER 3
typedef struct qx_execution_journal_config_t {
    const char* wal_root;
    uint8_t sync_policy;
    uint32_t sync_every;
    uint64_t segment_target_bytes;
} qx_execution_journal_config_t;
qx_status_t qx_execution_engine_create_journaled(const qx_route_config_t* routes, uint32_t count, const qx_execution_journal_config_t* journal, qx_execution_engine_t** out);
qx_status_t qx_execution_engine_sync_journal(qx_execution_engine_t* engine);
void qx_execution_engine_destroy(qx_execution_engine_t* engine);
qx_status_t qx_execution_engine_start(qx_execution_engine_t* engine);
qx_status_t qx_execution_engine_stop(qx_execution_engine_t* engine);
qx_status_t qx_execution_submit_order(qx_execution_engine_t* engine, const qx_order_request_t* request, qx_execution_event_t* events, uint32_t* event_count);
qx_status_t qx_execution_amend_order(qx_execution_engine_t* engine, const qx_amend_request_t* request, qx_execution_event_t* events, uint32_t* event_count);
qx_status_t qx_execution_cancel_order(qx_execution_engine_t* engine, const qx_cancel_request_t* request, qx_execution_event_t* events, uint32_t* event_count);
qx_status_t qx_execution_poll(qx_execution_engine_t* engine, qx_execution_event_t* events, uint32_t* event_count);
qx_status_t qx_execution_get_order_state(const qx_execution_engine_t* engine, const char* client_order_id, qx_order_state_t* out);
qx_status_t qx_execution_health(const qx_execution_engine_t* engine, qx_execution_health_t* out);
qx_status_t qx_execution_metrics(const qx_execution_engine_t* engine, qx_execution_metrics_t* out);
typedef struct qx_wal_integrity_report_t {
    uint64_t records;
    uint64_t valid_bytes;
    uint64_t first_sequence;
    uint64_t last_sequence;
    uint64_t checksum_mismatches;
    uint64_t sequence_errors;
    uint8_t has_first_sequence;
    uint8_t has_last_sequence;
    uint8_t truncated;
    uint8_t clean;
} qx_wal_integrity_report_t;
qx_status_t qx_execution_wal_integrity_report(const char* path, qx_wal_integrity_report_t* out);
typedef struct qx_segmented_wal_integrity_report_t {
    uint64_t segments;
    uint64_t records;
    uint64_t bytes;
    uint64_t first_sequence;
    uint64_t last_sequence;
    uint64_t checksum_failures;
    uint64_t sequence_failures;
    uint8_t has_first_sequence;
    uint8_t has_last_sequence;
    uint8_t clean;
} qx_segmented_wal_integrity_report_t;
qx_status_t qx_execution_segmented_wal_integrity_report(const char* root, qx_segmented_wal_integrity_report_t* out);
typedef struct qx_checkpoint_store_integrity_report_t {
    uint64_t files;
    uint64_t valid;
    uint64_t invalid;
    uint64_t bytes;
    uint64_t latest_checkpoint_id;
    uint64_t latest_wal_sequence;
    uint64_t latest_generation;
    uint8_t has_latest;
    uint8_t clean;
} qx_checkpoint_store_integrity_report_t;
qx_status_t qx_execution_checkpoint_store_integrity_report(const char* root, qx_checkpoint_store_integrity_report_t* out);
typedef struct qx_recovery_request_t {
    const char* wal_root;
    const char* checkpoint_root;
    uint8_t require_checkpoint;
} qx_recovery_request_t;
qx_status_t qx_execution_recovery_report_json(const qx_recovery_request_t* request, char** out_json, uint32_t* out_len);
typedef struct qx_concurrent_execution_engine qx_concurrent_execution_engine_t;
typedef struct qx_concurrent_engine_config_t {
    uint32_t command_capacity;
    uint32_t report_capacity;
    uint32_t event_capacity;
} qx_concurrent_engine_config_t;
#define QX_COMMAND_SUBMIT 1
#define QX_COMMAND_CANCEL 2
#define QX_COMMAND_AMEND 3
#define QX_COMMAND_POLL 4
#define QX_COMMAND_STOP 6
typedef struct qx_execution_command_report_t {
    uint64_t command_id;
    uint32_t kind;
    uint32_t status;
    uint32_t event_count;
} qx_execution_command_report_t;
qx_status_t qx_execution_concurrent_engine_create_multi(const qx_route_config_t* routes, uint32_t count, const qx_concurrent_engine_config_t* config, qx_concurrent_execution_engine_t** out);
void qx_execution_concurrent_engine_destroy(qx_concurrent_execution_engine_t* engine);
qx_status_t qx_execution_concurrent_submit_order(qx_concurrent_execution_engine_t* engine, const qx_order_request_t* request, uint64_t* command_id);
qx_status_t qx_execution_concurrent_amend_order(qx_concurrent_execution_engine_t* engine, const qx_amend_request_t* request, uint64_t* command_id);
qx_status_t qx_execution_concurrent_cancel_order(qx_concurrent_execution_engine_t* engine, const qx_cancel_request_t* request, uint64_t* command_id);
qx_status_t qx_execution_concurrent_poll(qx_concurrent_execution_engine_t* engine, uint64_t* command_id);
qx_status_t qx_execution_concurrent_stop(qx_concurrent_execution_engine_t* engine, uint64_t* command_id);
qx_status_t qx_execution_concurrent_try_recv_report(qx_concurrent_execution_engine_t* engine, qx_execution_command_report_t* out, qx_execution_event_t* events, uint32_t* event_count);
typedef struct qx_twap_algo qx_twap_algo_t;
typedef struct qx_twap_parent_order_t {
    const char* parent_order_id;
    const char* account;
    const char* route;
    const char* tag;
    const char* venue;
    const char* symbol;
    uint32_t side;
    uint32_t order_type;
    uint32_t time_in_force;
    int64_t quantity;
    int64_t limit_price;
    int64_t stop_price;
    uint64_t start_ns;
    uint64_t end_ns;
    int64_t min_child_qty;
    int64_t max_child_qty;
    uint64_t slice_interval_ns;
} qx_twap_parent_order_t;
typedef struct qx_twap_child_plan_t {
    char slice_id[41];
    char parent_order_id[41];
    char client_order_id[41];
    char account[33];
    char route[33];
    char tag[33];
    char venue[17];
    char symbol[33];
    uint32_t side;
    uint32_t order_type;
    uint32_t time_in_force;
    int64_t quantity;
    int64_t limit_price;
    int64_t stop_price;
    uint64_t planned_at_ns;
    uint64_t ts_ns;
    uint8_t has_plan;
} qx_twap_child_plan_t;
typedef struct qx_twap_progress_t {
    int64_t total_qty;
    int64_t released_qty;
    int64_t filled_qty;
    int64_t outstanding_qty;
    uint64_t rejected_children;
    uint64_t terminal_children;
    uint8_t has_pending;
} qx_twap_progress_t;
qx_status_t qx_execution_twap_algo_create(const qx_twap_parent_order_t* request, qx_twap_algo_t** out);
void qx_execution_twap_algo_destroy(qx_twap_algo_t* algo);
qx_status_t qx_execution_twap_algo_plan(qx_twap_algo_t* algo, uint64_t now_ns, const char* slice_id, const char* client_order_id, uint64_t ts_ns, qx_twap_child_plan_t* out);
qx_status_t qx_execution_twap_algo_commit_pending(qx_twap_algo_t* algo);
qx_status_t qx_execution_twap_algo_discard_pending(qx_twap_algo_t* algo);
qx_status_t qx_execution_twap_algo_progress(const qx_twap_algo_t* algo, qx_twap_progress_t* out);
qx_status_t qx_execution_twap_algo_record_execution(qx_twap_algo_t* algo, int64_t last_qty, int64_t leaves_qty, uint32_t status);
