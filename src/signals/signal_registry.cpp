/*
 * Keeps a list of descriptor and factory pairs, checks a SignalConfig against the descriptor it
 * names, and builds a module through the factory once the config passes. find scans the list by
 * id. validate_config walks the supplied parameters in order and stops at the first failure.
 * create_signal chains find, validation and the factory. Errors carry the kind, the signal id and
 * the parameter name, plus the expected and supplied kinds for type errors; message turns them
 * into text, which validate_config_json embeds in a small JSON verdict.
 */
#include "signals/signal_registry.h"

#include "signals/signal_json_style.h"

namespace qx {
namespace {

using Kind = SignalRegistryError::Kind;

// The parameter name defaults to empty, for errors about the whole signal.
SignalRegistryError error(Kind kind, std::string_view signal_id, std::string_view parameter = {}) {
    SignalRegistryError e;
    e.kind = kind;
    e.signal_id = std::string(signal_id);
    e.parameter = std::string(parameter);
    return e;
}

// -1, 0 or 1 when both values are integers or both floats; nullopt when they cannot be ordered.
std::optional<int> compare(const SignalParameterValue& a, const SignalParameterValue& b) {
    if (a.kind() != b.kind()) {
        return std::nullopt;
    }
    if (a.kind() == SignalParameterKind::Integer) {
        return a.as_integer() < b.as_integer() ? -1 : (a.as_integer() > b.as_integer() ? 1 : 0);
    }
    if (a.kind() == SignalParameterKind::Float) {
        return a.as_float() < b.as_float() ? -1 : (a.as_float() > b.as_float() ? 1 : 0);
    }
    // Booleans and texts have no order, so a min or max on them never trips the checks in
    // validate_config, which act only on -1 or 1.
    return std::nullopt;
}

}  // namespace

std::string SignalRegistryError::message() const {
    // Built for every kind but used only by the type and bound messages. Signal `x` with parameter
    // `y` gives `x.y`.
    const std::string qualified = signal_id + "." + parameter;
    switch (kind) {
        case Kind::UnknownSignal:
            return "unknown signal id `" + signal_id + "`";
        case Kind::DuplicateParameter:
            return "duplicate parameter `" + parameter + "` for signal `" + signal_id + "`";
        case Kind::UnknownParameter:
            return "unknown parameter `" + parameter + "` for signal `" + signal_id + "`";
        case Kind::InvalidParameterType:
            return "invalid parameter type for `" + qualified + "`: expected " +
                   std::string(signal_parameter_kind_display_name(expected)) + ", got " +
                   std::string(signal_parameter_kind_display_name(supplied));
        case Kind::BelowMinimum:
            return "parameter `" + qualified + "` is below the descriptor minimum";
        case Kind::AboveMaximum:
            return "parameter `" + qualified + "` is above the descriptor maximum";
        case Kind::NoFactory:
            return "signal `" + signal_id + "` has no construction factory";
    }
    // Reached only for a kind outside the enumerators, and yields an empty message.
    return {};
}

// Only the descriptor's address is stored, so the descriptor must outlive the registry. Ids are
// not checked for duplicates; find returns the first entry added with a given id.
void SignalRegistry::add(const SignalDescriptor& descriptor, SignalFactory factory) {
    entries_.push_back({&descriptor, factory});
}

// Linear in the number of entries. The returned pointer points into entries_, and a later add that
// reallocates the vector invalidates it.
const SignalRegistryEntry* SignalRegistry::find(std::string_view signal_id) const noexcept {
    for (const SignalRegistryEntry& e : entries_) {
        if (e.descriptor->id == signal_id) {
            return &e;
        }
    }
    return nullptr;
}

Expected<void, SignalRegistryError> SignalRegistry::validate_config(
    const SignalConfig& config) const {
    const SignalRegistryEntry* entry = find(config.signal_id);
    if (entry == nullptr) {
        return Unexpected(error(Kind::UnknownSignal, config.signal_id));
    }
    const SignalDescriptor& d = *entry->descriptor;
    // Checks run per parameter in supplied order, so the first failing parameter decides the
    // error. Parameters the config omits are not checked, and descriptor defaults are not
    // validated here.
    for (std::size_t i = 0; i < config.parameters.size(); ++i) {
        const SignalConfigParameter& p = config.parameters[i];
        // Compares each name with every earlier one, so the second occurrence of a name is
        // reported, before its own type or bounds are looked at.
        for (std::size_t j = 0; j < i; ++j) {
            if (config.parameters[j].name == p.name) {
                return Unexpected(error(Kind::DuplicateParameter, config.signal_id, p.name));
            }
        }
        const SignalParameterDescriptor* pd = d.parameter(p.name);
        if (pd == nullptr) {
            return Unexpected(error(Kind::UnknownParameter, config.signal_id, p.name));
        }
        // The kind must match exactly: an integer supplied for a float parameter is rejected, not
        // converted.
        if (p.value.kind() != pd->kind) {
            SignalRegistryError e = error(Kind::InvalidParameterType, config.signal_id, p.name);
            e.expected = pd->kind;
            e.supplied = p.value.kind();
            return Unexpected(std::move(e));
        }
        // If the bound's kind differs from the value's, for example a float bound on an integer
        // parameter, compare returns nullopt and the check passes. With min 5, a value of 4
        // compares -1 and fails, while 5 compares 0 and passes.
        if (pd->min && compare(p.value, *pd->min) == -1) {
            return Unexpected(error(Kind::BelowMinimum, config.signal_id, p.name));
        }
        if (pd->max && compare(p.value, *pd->max) == 1) {
            return Unexpected(error(Kind::AboveMaximum, config.signal_id, p.name));
        }
    }
    return {};
}

Expected<SignalModulePtr, SignalRegistryError> SignalRegistry::create_signal(
    const SignalConfig& config) const {
    // validate_config repeats this lookup; doing it here first keeps the entry at hand for the
    // factory call.
    const SignalRegistryEntry* entry = find(config.signal_id);
    if (entry == nullptr) {
        return Unexpected(error(Kind::UnknownSignal, config.signal_id));
    }
    if (auto valid = validate_config(config); !valid) {
        return Unexpected(valid.error());
    }
    // An entry registered without a factory is reported only after the config validates, so config
    // errors are reported first.
    if (entry->factory == nullptr) {
        return Unexpected(error(Kind::NoFactory, config.signal_id));
    }
    // The factory's own result, success or error, is returned unchanged.
    return entry->factory(config);
}

std::string SignalRegistry::descriptors_json() const {
    JsonWriter w(kSignalJsonStyle);
    w.begin_array();
    // Descriptors are written in registration order.
    for (const SignalRegistryEntry& entry : entries_) {
        write_signal_descriptor_json(w, *entry.descriptor);
    }
    w.end_array();
    return std::move(w).take();
}

// A failed validation still produces a JSON object, with valid false and the message text under
// error; on success, error is null.
std::string SignalRegistry::validate_config_json(const SignalConfig& config) const {
    const auto valid = validate_config(config);
    JsonWriter w(kSignalJsonStyle);
    w.begin_object();
    w.key("schema_version").u64(1);
    w.key("signal_id").string(config.signal_id);
    w.key("valid").boolean(valid.has_value());
    w.key("error");
    if (valid) {
        w.null();
    } else {
        w.string(valid.error().message());
    }
    w.end_object();
    return std::move(w).take();
}

// A supplied integer value takes precedence over the default, and among duplicate names the first
// wins. A same-named value of another kind is skipped. If no integer is found in the config or as
// the descriptor's default, 0 is returned.
std::int64_t integer_parameter(const SignalConfig& config, const SignalDescriptor& descriptor,
                               std::string_view name) {
    for (const SignalConfigParameter& p : config.parameters) {
        if (p.name == name && p.value.kind() == SignalParameterKind::Integer) {
            return p.value.as_integer();
        }
    }
    const SignalParameterDescriptor* pd = descriptor.parameter(name);
    if (pd != nullptr && pd->default_value &&
        pd->default_value->kind() == SignalParameterKind::Integer) {
        return pd->default_value->as_integer();
    }
    return 0;
}

}  // namespace qx
