/*
 * Builds a details object by appending typed members in call order. Each call returns the object
 * for chaining, and values are copied into owned strings while keys stay views.
 */
#include "runtime/engine/audit_details.h"

namespace qx {

AuditDetails& AuditDetails::text(std::string_view key, std::string_view value) {
    members_.push_back({key, Kind::Text, std::string(value)});
    return *this;
}

AuditDetails& AuditDetails::own_text(std::string_view key, std::string_view value) {
    members_.push_back({key, Kind::OwnText, std::string(value)});
    return *this;
}

AuditDetails& AuditDetails::u64(std::string_view key, std::uint64_t value) {
    members_.push_back({key, Kind::U64, {}, value});
    return *this;
}

AuditDetails& AuditDetails::boolean(std::string_view key, bool value) {
    members_.push_back({key, Kind::Bool, {}, value ? 1u : 0u});
    return *this;
}

std::string AuditDetails::to_json() const {
    JsonWriter w;
    // The identity redactor writes text members exactly as they were given.
    write(w, [](std::string_view text) { return text; });
    return std::move(w).take();
}

}  // namespace qx
