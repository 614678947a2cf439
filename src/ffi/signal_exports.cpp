// Signal catalogue, configuration validation and replay validation at the C boundary.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "ffi/support/delivery.h"
#include "ffi/support/guard.h"
#include "ffi/support/status_mapping.h"
#include "ffi/support/text_args.h"
#include "qx/qx.h"
#include "signals/replay_validation.h"
#include "signals/signal_registry.h"
#include "support/expected.h"

namespace {

using qx::SignalConfig;
using qx::SignalParameterValue;
using qx::ffi::invalid_argument;

// nullopt when the value does not fit its kind (the caller names the parameter).
std::optional<SignalParameterValue> convert_value(const qx_signal_config_parameter_t& p) {
    // Each kind reads only its own field of the record; the other value fields are ignored. An
    // integer is always accepted. An unknown kind gives nullopt like a bad value, and
    // convert_config reports both with one message.
    switch (p.kind) {
        case QX_SIGNAL_PARAMETER_INTEGER:
            return SignalParameterValue::integer(p.integer_value);
        case QX_SIGNAL_PARAMETER_FLOAT:
            // NaN and both infinities are rejected here, before anything is validated.
            if (!std::isfinite(p.float_value)) {
                return std::nullopt;
            }
            return SignalParameterValue::floating(p.float_value);
        case QX_SIGNAL_PARAMETER_BOOLEAN:
            // Only 0 and 1 are accepted. For example, 2 gives nullopt rather than being read as
            // true, so callers cannot pass a C truthy value other than 1.
            if (p.boolean_value > 1) {
                return std::nullopt;
            }
            return SignalParameterValue::boolean(p.boolean_value == 1);
        case QX_SIGNAL_PARAMETER_TEXT: {
            // required_text rejects NULL or invalid UTF-8. An accepted view is copied into an
            // owned std::string, so the configuration keeps nothing that points into caller
            // memory.
            const std::optional<std::string_view> text = qx::ffi::required_text(p.text_value);
            if (!text) {
                return std::nullopt;
            }
            return SignalParameterValue::text(std::string(*text));
        }
        default:
            return std::nullopt;
    }
}

// The signal id and the parameter records as a configuration, or the text naming what cannot
// be converted (nothing is validated then).
qx::Expected<SignalConfig, std::string> convert_config(
    const char* signal_id, const qx_signal_config_parameter_t* parameters,
    uint32_t parameter_count) {
    // Callers check for NULL before this point, which is why the message only mentions UTF-8.
    const std::optional<std::string_view> id = qx::ffi::required_text(signal_id);
    if (!id) {
        return qx::Unexpected(std::string("signal_id is not valid UTF-8"));
    }
    // A NULL array is accepted only with a count of 0, which gives a configuration with no
    // parameters.
    if (parameters == nullptr && parameter_count > 0) {
        return qx::Unexpected(std::string("parameters is NULL but parameter_count is ") +
                              std::to_string(parameter_count));
    }
    SignalConfig config;
    config.signal_id = std::string(*id);
    config.parameters.reserve(parameter_count);
    // Conversion stops at the first bad record and reports its index. For example, a NaN float in
    // the third record gives "parameters[2] has an unknown kind...". Duplicate names are not
    // checked here; they are kept in input order.
    for (uint32_t i = 0; i < parameter_count; ++i) {
        const std::optional<std::string_view> name = qx::ffi::required_text(parameters[i].name);
        if (!name) {
            return qx::Unexpected("parameters[" + std::to_string(i) +
                                  "].name is NULL or not valid UTF-8");
        }
        std::optional<SignalParameterValue> value = convert_value(parameters[i]);
        if (!value) {
            return qx::Unexpected(
                "parameters[" + std::to_string(i) +
                "] has an unknown kind or a value its kind does not allow (a non-finite float, "
                "a boolean above 1, a NULL or invalid UTF-8 text)");
        }
        config.parameters.push_back({std::string(*name), std::move(*value)});
    }
    return config;
}

}  // namespace

extern "C" {

QX_API qx_status_t qx_get_signal_descriptors_json(char** out_json, uint32_t* out_len) {
    return qx::ffi::guarded([&] {
        if (const qx_status_t out = qx::ffi::check_string_out(out_json, out_len);
            out != QX_STATUS_OK) {
            return out;
        }
        // The built-in catalogue is wrapped in an envelope whose schema_version is fixed at 1.
        const std::string text =
            "{\"schema_version\":1,\"signals\":" + qx::built_in_signal_descriptors_json() + "}";
        return qx::ffi::deliver_string(text, out_json, out_len);
    });
}

QX_API qx_status_t qx_validate_signal_config_json(const char* signal_id,
                                                  const qx_signal_config_parameter_t* parameters,
                                                  uint32_t parameter_count, char** out_json,
                                                  uint32_t* out_len) {
    return qx::ffi::guarded([&] {
        // signal_id NULL is rejected before the outputs are checked. The order of the checks
        // decides which error a caller sees when several arguments are wrong.
        if (signal_id == nullptr) {
            return invalid_argument("signal_id is NULL");
        }
        if (const qx_status_t out = qx::ffi::check_string_out(out_json, out_len);
            out != QX_STATUS_OK) {
            return out;
        }
        const auto config = convert_config(signal_id, parameters, parameter_count);
        if (!config) {
            // A conversion failure is an INVALID_ARGUMENT status carrying the message from
            // convert_config, and no JSON is delivered.
            return qx::ffi::fail_with(QX_STATUS_INVALID_ARGUMENT, config.error());
        }
        // Validation runs against a registry built from the built-ins for this call. Its JSON text
        // is delivered whatever the outcome of validation.
        const std::string text = qx::SignalRegistry::with_built_ins().validate_config_json(*config);
        return qx::ffi::deliver_string(text, out_json, out_len);
    });
}

QX_API qx_status_t qx_validate_signal_replay_json(
    const char* signal_id, const qx_signal_config_parameter_t* parameters, uint32_t parameter_count,
    const qx_signal_replay_event_t* events, uint32_t event_count,
    const qx_signal_replay_config_t* config, char** out_json, uint32_t* out_len) {
    return qx::ffi::guarded([&] {
        if (signal_id == nullptr) {
            return invalid_argument("signal_id is NULL");
        }
        if (config == nullptr) {
            return invalid_argument("config is NULL");
        }
        if (const qx_status_t out = qx::ffi::check_string_out(out_json, out_len);
            out != QX_STATUS_OK) {
            return out;
        }
        const auto signal = convert_config(signal_id, parameters, parameter_count);
        if (!signal) {
            return qx::ffi::fail_with(QX_STATUS_INVALID_ARGUMENT, signal.error());
        }
        // The events check comes after the signal conversion, so a bad parameter is reported even
        // when events is also wrong.
        if (event_count > 0 && events == nullptr) {
            return invalid_argument("events is NULL but event_count is above 0");
        }
        // Every event starts value-initialized, so ts_exchange_ns keeps its default unless
        // has_ts_exchange_ns is nonzero.
        std::vector<qx::SignalReplayEvent> replay(event_count);
        for (uint32_t i = 0; i < event_count; ++i) {
            const qx_signal_replay_event_t& e = events[i];
            // The order in this braced list must follow the member order of the analytics type.
            // Swapping two fields of the same type would compile silently.
            replay[i].analytics = {e.delta,          e.cumulative_delta, e.buy_volume,
                                   e.sell_volume,    e.last_price,       e.point_of_control,
                                   e.value_area_low, e.value_area_high};
            if (e.has_ts_exchange_ns != 0) {
                replay[i].ts_exchange_ns = e.ts_exchange_ns;
            }
        }
        // Each nonzero flag becomes true. The numeric fields are copied without range checks, so
        // their limits are left to validate_signal_replay_json.
        qx::SignalValidationConfig validation;
        validation.markout_horizon_events = config->markout_horizon_events;
        validation.flat_price_threshold = config->flat_price_threshold;
        validation.min_confidence_bps = config->min_confidence_bps;
        validation.store_samples = config->store_samples != 0;
        validation.check_monotonic_timestamps = config->check_monotonic_timestamps != 0;
        const std::string text = qx::validate_signal_replay_json(*signal, replay, validation);
        return qx::ffi::deliver_string(text, out_json, out_len);
    });
}

}  // extern "C"
