// Reading the fields of one record handed in by the host, in record order. The first invalid
// field stops the reading and names itself in the error text, "<record>.<field> <problem>";
// later reads do nothing.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "execution_core/fixed_ascii.h"
#include "ffi/support/execution_identifiers.h"

namespace qx::ffi {

class FieldReader {
  public:
    explicit FieldReader(std::string record) : record_(std::move(record)) {}

    bool failed() const noexcept { return field_ != nullptr; }

    // "<record>.<field> <problem>", for example "order.account is NULL, blank, not valid UTF-8,
    // not ASCII or longer than 32 bytes". Only meaningful when failed().
    std::string error() const {
        std::string text = record_ + "." + field_ + " " + problem_;
        if (limit_ != 0) {
            text += " or longer than " + std::to_string(limit_) + " bytes";
        }
        return text;
    }

    // A required identifier of at most N bytes (the rule of required_identifier).
    template <std::size_t N>
    void identifier(const char* text, const char* field, exec::FixedAscii<N>& out) {
        if (failed()) {
            return;
        }
        if (auto id = required_identifier<N>(text)) {
            out = *id;
            return;
        }
        fail(field, "is NULL, blank, not valid UTF-8, not ASCII");
        limit_ = N;
    }

    // An enumeration code already looked up: nullopt means out of range.
    template <typename E>
    void code(const std::optional<E>& value, const char* field, E& out) {
        if (failed()) {
            return;
        }
        if (value) {
            out = *value;
            return;
        }
        fail(field, "is out of range");
    }

    // Records a failure of `field` found by the caller (the first one wins).
    void fail(const char* field, const char* problem) noexcept {
        if (!failed()) {
            field_ = field;
            problem_ = problem;
        }
    }

  private:
    std::string record_;
    const char* field_ = nullptr;
    const char* problem_ = "";
    std::size_t limit_ = 0;
};

}  // namespace qx::ffi
