// The strict JSON reader. Duplicate keys are detected through the JSON library's parser
// callback, which sees every key as it is read; the library itself would keep the last one.
#include <nlohmann/json.hpp>

#include <set>

#include "runtime/config/config_file_fields.h"
#include "runtime/config/strict_readers.h"

namespace qx {
namespace {

using Json = nlohmann::json;

// Gives a node's kind with its article, for error texts such as "found an array". Signed and
// unsigned integers share one name, and binary or discarded nodes fall to the fallback text.
std::string_view json_type_name(const Json& n) {
    switch (n.type()) {
        case Json::value_t::object:
            return "an object";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
            return "an integer";
        case Json::value_t::number_float:
            return "a floating-point number";
        case Json::value_t::null:
            return "null";
        case Json::value_t::binary:
        case Json::value_t::discarded:
            break;
    }
    return "an unsupported value";
}

// Adapts the JSON library's tree to the access interface that ConfigFieldReader is instantiated
// with. Table and Node are one type, because any JSON value may be an object.
struct JsonAccess {
    using Table = Json;
    using Node = Json;

    static const Node* find(const Table& t, std::string_view key) {
        const auto it = t.find(key);
        // A key whose value is null is reported as absent. This is how `null` counts as a missing
        // setting.
        if (it == t.end() || it->is_null()) {
            return nullptr;
        }
        return &*it;
    }
    // get_ptr yields null when the node is not a string, so a number under a text key reads as a
    // wrong type.
    static const std::string* as_string(const Node& n) { return n.get_ptr<const std::string*>(); }
    static std::optional<bool> as_bool(const Node& n) {
        return n.is_boolean() ? std::optional<bool>(n.get<bool>()) : std::nullopt;
    }
    // Returns the sign and magnitude. A float such as 5.0 gives nullopt, so it is never taken as
    // an integer.
    static std::optional<ConfigInteger> as_integer(const Node& n) {
        // Checked before the signed case because the library's is_number_integer is also true for
        // unsigned values. Values above INT64_MAX are therefore never read through int64.
        if (n.is_number_unsigned()) {
            return ConfigInteger{false, n.get<std::uint64_t>()};
        }
        if (n.is_number_integer()) {
            const std::int64_t i = n.get<std::int64_t>();
            const auto u = static_cast<std::uint64_t>(i);
            // Negation is done in unsigned arithmetic: -5 gives {true, 5}, and INT64_MIN gives
            // magnitude 9223372036854775808 without signed overflow.
            return i < 0 ? ConfigInteger{true, ~u + 1} : ConfigInteger{false, u};
        }
        return std::nullopt;
    }
    static const Table* as_table(const Node& n) { return n.is_object() ? &n : nullptr; }
    // The pointers point into n and stay valid only while the parsed document lives.
    static std::optional<std::vector<const Node*>> as_array(const Node& n) {
        if (!n.is_array()) {
            return std::nullopt;
        }
        std::vector<const Node*> out;
        for (const Json& item : n) {
            out.push_back(&item);
        }
        return out;
    }
    static std::vector<std::string> keys(const Table& t) {
        std::vector<std::string> out;
        for (const auto& item : t.items()) {
            out.push_back(item.key());
        }
        return out;
    }
    static std::string_view type_name(const Node& n) { return json_type_name(n); }
    // The document tree keeps no positions.
    static std::string position(const Node&) { return {}; }
};

// The whole text as one JSON object, refusing a key given twice in any object.
Expected<Json, std::string> parse_object(std::string_view text) {
    // One set of keys per open object, innermost last.
    std::vector<std::set<std::string>> open_objects;
    // Only the first repeated key is kept. Later repeats do not replace it.
    std::optional<std::string> duplicate;
    // Always returns true, so the callback never discards a value and the tree is built as the
    // library would build it without it.
    const Json::parser_callback_t on_event = [&](int, Json::parse_event_t event, Json& parsed) {
        switch (event) {
            case Json::parse_event_t::object_start:
                // Each object gets its own key set, popped at its end. In
                // {"a":{"x":1},"b":{"x":2}} the two "x" keys never meet.
                open_objects.emplace_back();
                break;
            case Json::parse_event_t::object_end:
                if (!open_objects.empty()) {
                    open_objects.pop_back();
                }
                break;
            case Json::parse_event_t::key:
                if (!open_objects.empty() && !duplicate &&
                    !open_objects.back().insert(parsed.get<std::string>()).second) {
                    duplicate = parsed.get<std::string>();
                }
                break;
            default:
                break;
        }
        return true;
    };

    Json doc;
    try {
        // The whole text is parsed, so anything but white space after the object throws a parse
        // error.
        doc = Json::parse(text.begin(), text.end(), on_event);
    } catch (const Json::exception& e) {
        // The library's message, with its position, becomes the error text as it stands.
        return Unexpected(std::string(e.what()));
    }
    // This is checked only after a parse that did not throw. A syntax error anywhere therefore
    // wins over a duplicate key.
    if (duplicate) {
        return Unexpected("duplicate key `" + *duplicate + "`");
    }
    // A valid document that is not an object, such as [1], fails here with "found an array".
    if (!doc.is_object()) {
        return Unexpected("expected an object at the top level, found " +
                          std::string(json_type_name(doc)));
    }
    return doc;
}

}  // namespace

// Parse failures pass through as their text. Otherwise the field reader maps the object into the
// configuration record.
Expected<RuntimeConfigFile, std::string> read_strict_json(std::string_view text) {
    auto doc = parse_object(text);
    if (!doc) {
        return Unexpected(std::move(doc.error()));
    }
    return ConfigFieldReader<JsonAccess>::read(*doc);
}

// Uses the same duplicate-refusing parse as the engine configuration, then the analytics field
// mapping.
Expected<AnalyticsSettingsFile, std::string> read_strict_analytics_json(std::string_view text) {
    auto doc = parse_object(text);
    if (!doc) {
        return Unexpected(std::move(doc.error()));
    }
    return ConfigFieldReader<JsonAccess>::read_analytics(*doc);
}

}  // namespace qx
