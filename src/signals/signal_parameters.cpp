/*
 * Gives each SignalParameterKind a lowercase JSON name and a capitalized display name, and writes
 * a parameter value as the JSON type that matches its kind.
 */
#include "signals/signal_parameters.h"

#include "support/json_writer.h"

namespace qx {

// A kind outside the four enumerators falls through the switch and is named as Integer; the
// display-name function does the same.
std::string_view signal_parameter_kind_json_name(SignalParameterKind kind) noexcept {
    switch (kind) {
        case SignalParameterKind::Integer:
            return "integer";
        case SignalParameterKind::Float:
            return "float";
        case SignalParameterKind::Boolean:
            return "boolean";
        case SignalParameterKind::Text:
            return "text";
    }
    return "integer";
}

std::string_view signal_parameter_kind_display_name(SignalParameterKind kind) noexcept {
    switch (kind) {
        case SignalParameterKind::Integer:
            return "Integer";
        case SignalParameterKind::Float:
            return "Float";
        case SignalParameterKind::Boolean:
            return "Boolean";
        case SignalParameterKind::Text:
            return "Text";
    }
    return "Integer";
}

// Dispatching on kind() before calling an accessor keeps each std::get matched to the held
// alternative, so none of them throws std::bad_variant_access.
void push_parameter_value_json(JsonWriter& w, const SignalParameterValue& value) {
    switch (value.kind()) {
        case SignalParameterKind::Integer:
            w.i64(value.as_integer());
            return;
        case SignalParameterKind::Float:
            w.f64(value.as_float());
            return;
        case SignalParameterKind::Boolean:
            w.boolean(value.as_boolean());
            return;
        case SignalParameterKind::Text:
            w.string(value.as_text());
            return;
    }
}

}  // namespace qx
