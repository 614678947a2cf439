/*
 * Serialises signal descriptors to JSON and looks up their parameters by name.
 * write_signal_descriptor_json writes a descriptor's fields in a fixed order. It expands the
 * required-input bit mask into names, the warm-up requirement into a nested object, and each
 * parameter into an object whose default and bounds print as null when absent.
 */
#include "signals/signal_descriptor.h"

#include <iterator>

#include "support/json_writer.h"

namespace qx {
namespace {

// The index of each name is its bit position in required_inputs: bit 0 is analytics and bit 6 is
// risk.
constexpr std::string_view kInputNames[] = {
    "analytics", "data_quality", "book", "advanced_analytics", "market_regime", "position", "risk"};

void write_optional_value_json(JsonWriter& w, const std::optional<SignalParameterValue>& v) {
    if (v) {
        push_parameter_value_json(w, *v);
    } else {
        w.null();
    }
}

// Each kind writes only its own field next to kind. All recurses into every nested requirement, so
// the depth of the output follows the depth of the requirement tree.
void write_warmup_json(JsonWriter& w, const SignalWarmup& warmup) {
    w.begin_object();
    w.key("kind");
    switch (warmup.kind) {
        case SignalWarmup::Kind::None:
            w.string("none");
            break;
        case SignalWarmup::Kind::Events:
            w.string("events");
            w.key("events").u64(warmup.events);
            break;
        case SignalWarmup::Kind::MarketTimeNs:
            w.string("market_time_ns");
            w.key("market_time_ns").i64(warmup.market_time_ns);
            break;
        case SignalWarmup::Kind::CompletedBars:
            w.string("completed_bars");
            w.key("completed_bars").u64(warmup.completed_bars);
            break;
        case SignalWarmup::Kind::All:
            w.string("all");
            w.key("requirements").begin_array();
            for (const SignalWarmup& r : warmup.requirements) {
                write_warmup_json(w, r);
            }
            w.end_array();
            break;
    }
    w.end_object();
}

void write_parameter_json(JsonWriter& w, const SignalParameterDescriptor& p) {
    w.begin_object();
    w.key("name").string(p.name);
    w.key("description").string(p.description);
    w.key("kind").string(signal_parameter_kind_json_name(p.kind));
    w.key("default");
    write_optional_value_json(w, p.default_value);
    w.key("min");
    write_optional_value_json(w, p.min);
    w.key("max");
    write_optional_value_json(w, p.max);
    w.end_object();
}

}  // namespace

std::string_view signal_output_semantics_text(SignalOutputSemantics s) noexcept {
    switch (s) {
        case SignalOutputSemantics::DirectionalBias:
            return "directional_bias";
        case SignalOutputSemantics::CompositeBias:
            return "composite_bias";
        case SignalOutputSemantics::Informational:
            return "informational";
        case SignalOutputSemantics::Veto:
            return "veto";
    }
    // Reached only for a value outside the listed enumerators, which then reads as
    // directional_bias.
    return "directional_bias";
}

const SignalParameterDescriptor* SignalDescriptor::parameter(
    std::string_view parameter_name) const noexcept {
    // A linear scan that returns the first parameter whose name matches exactly; if names are
    // duplicated, the first one wins. It returns null when no name matches.
    for (const SignalParameterDescriptor& p : parameters) {
        if (p.name == parameter_name) {
            return &p;
        }
    }
    return nullptr;
}

void write_signal_descriptor_json(JsonWriter& w, const SignalDescriptor& d) {
    w.begin_object();
    w.key("id").string(d.id);
    w.key("name").string(d.name);
    w.key("version").string(d.version);
    w.key("description").string(d.description);
    // The raw mask is written next to the decoded names, so bits above the seven named ones appear
    // only in the mask.
    w.key("required_inputs_bits").u64(d.required_inputs);
    w.key("required_inputs").begin_array();
    for (std::size_t bit = 0; bit < std::size(kInputNames); ++bit) {
        // Example: a mask of 5 (bits 0 and 2) lists analytics and book.
        if ((d.required_inputs & (1u << bit)) != 0) {
            w.string(kInputNames[bit]);
        }
    }
    w.end_array();
    w.key("warmup");
    write_warmup_json(w, d.warmup);
    w.key("parameters").begin_array();
    for (const SignalParameterDescriptor& p : d.parameters) {
        write_parameter_json(w, p);
    }
    w.end_array();
    w.key("output_semantics").string(signal_output_semantics_text(d.output_semantics));
    w.key("deterministic").boolean(d.deterministic);
    w.key("checkpointable").boolean(d.checkpointable);
    w.end_object();
}

}  // namespace qx
