// The details object of one audit line, kept as typed members rather than JSON text so that
// redaction sees each text exactly as the host or the configuration gave it, before escaping:
// a token can then neither match inside an escape sequence or the JSON syntax (key names,
// numbers, booleans) nor miss a secret because escaping changed its bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/json_writer.h"

namespace qx {

class AuditDetails {
  public:
    // Keys are the library's own literal member names; they must outlive the object.

    // A text from the host or the configuration (venue, symbol, instance id, a warning): the
    // audit log redacts it before it is escaped.
    AuditDetails& text(std::string_view key, std::string_view value);
    // A text the library made itself and that holds no secret (a digest): never redacted.
    AuditDetails& own_text(std::string_view key, std::string_view value);
    AuditDetails& u64(std::string_view key, std::uint64_t value);
    AuditDetails& boolean(std::string_view key, bool value);

    // Writes the object with `w`; each redactable text is passed through `redact` (a callable
    // from std::string_view to text) and the result escaped.
    template <typename Redact>
    void write(JsonWriter& w, Redact&& redact) const;

    // The object as JSON text, without redaction.
    std::string to_json() const;

  private:
    enum class Kind : std::uint8_t { Text, OwnText, U64, Bool };
    struct Member {
        std::string_view key;
        Kind kind;
        std::string text;
        std::uint64_t number = 0;
    };
    std::vector<Member> members_;
};

template <typename Redact>
void AuditDetails::write(JsonWriter& w, Redact&& redact) const {
    w.begin_object();
    for (const Member& m : members_) {
        w.key(m.key);
        switch (m.kind) {
            case Kind::Text:
                w.string(redact(std::string_view(m.text)));
                break;
            case Kind::OwnText:
                w.string(m.text);
                break;
            case Kind::U64:
                w.u64(m.number);
                break;
            case Kind::Bool:
                w.boolean(m.number != 0);
                break;
        }
    }
    w.end_object();
}

}  // namespace qx
