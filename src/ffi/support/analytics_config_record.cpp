/*
 * Converts between the host's C analytics record and the engine's AnalyticsConfig, in both
 * directions. analytics_config_from_ffi copies every record field into an AnalyticsConfig.
 * analytics_record_from_json goes the other way: it parses settings text with the strict reader,
 * then fills a record in which each key left out takes the value of a default-constructed
 * AnalyticsConfig. Neither function checks ranges, so any value the record or the text gives
 * passes through unchanged.
 */
#include "ffi/support/analytics_config_record.h"

#include "runtime/config/strict_readers.h"

namespace qx::ffi {

AnalyticsConfig analytics_config_from_ffi(const qx_analytics_config_t* r) {
    if (r == nullptr) {
        return AnalyticsConfig{};
    }
    // This is a plain field-by-field copy with no range checks. A zero window or capacity in the
    // record stays zero in the config.
    AnalyticsConfig c;
    c.institutional_min_size = r->institutional_min_size;
    c.book_event_window_ns = r->book_event_window_ns;
    c.vpin_bucket_volume = r->vpin_bucket_volume;
    c.vpin_window = r->vpin_window;
    c.kyle_window = r->kyle_window;
    c.cvd_window = r->cvd_window;
    c.volatility_window = r->volatility_window;
    c.noise_window = r->noise_window;
    c.hasbrouck_window = r->hasbrouck_window;
    c.almgren_chriss_window = r->almgren_chriss_window;
    c.acd_window = r->acd_window;
    c.vol_signature_window = r->vol_signature_window;
    c.agent_type_window = r->agent_type_window;
    c.institutional_window = r->institutional_window;
    c.resiliency_window = r->resiliency_window;
    c.spread_decomposition_window = r->spread_decomposition_window;
    c.regime_window = r->regime_window;
    c.book_event_capacity = r->book_event_capacity;
    c.spread_window = r->spread_window;
    return c;
}

Expected<qx_analytics_config_t, std::string> analytics_record_from_json(std::string_view text) {
    auto read = read_strict_analytics_json(text);
    // The strict reader's error is passed on unchanged, so the message still starts with the key
    // it concerns.
    if (!read) {
        return Unexpected(std::move(read.error()));
    }
    const AnalyticsSettingsFile& f = *read;
    // A default-constructed config supplies the fallback for every absent key. For example, the
    // text {"kyle_window": 50} gives kyle_window 50 and every other field its AnalyticsConfig
    // default.
    const AnalyticsConfig d;
    qx_analytics_config_t r{};
    r.institutional_min_size = f.institutional_min_size.value_or(d.institutional_min_size);
    r.book_event_window_ns = f.book_event_window_ns.value_or(d.book_event_window_ns);
    // Unlike the other fields, this default is cast to std::uint32_t explicitly before value_or
    // uses it as the fallback.
    r.vpin_bucket_volume =
        f.vpin_bucket_volume.value_or(static_cast<std::uint32_t>(d.vpin_bucket_volume));
    r.vpin_window = f.vpin_window.value_or(d.vpin_window);
    r.kyle_window = f.kyle_window.value_or(d.kyle_window);
    r.cvd_window = f.cvd_window.value_or(d.cvd_window);
    r.volatility_window = f.volatility_window.value_or(d.volatility_window);
    r.noise_window = f.noise_window.value_or(d.noise_window);
    r.hasbrouck_window = f.hasbrouck_window.value_or(d.hasbrouck_window);
    r.almgren_chriss_window = f.almgren_chriss_window.value_or(d.almgren_chriss_window);
    r.acd_window = f.acd_window.value_or(d.acd_window);
    r.vol_signature_window = f.vol_signature_window.value_or(d.vol_signature_window);
    r.agent_type_window = f.agent_type_window.value_or(d.agent_type_window);
    r.institutional_window = f.institutional_window.value_or(d.institutional_window);
    r.resiliency_window = f.resiliency_window.value_or(d.resiliency_window);
    r.spread_decomposition_window =
        f.spread_decomposition_window.value_or(d.spread_decomposition_window);
    r.regime_window = f.regime_window.value_or(d.regime_window);
    r.book_event_capacity = f.book_event_capacity.value_or(d.book_event_capacity);
    r.spread_window = f.spread_window.value_or(d.spread_window);
    return r;
}

}  // namespace qx::ffi
