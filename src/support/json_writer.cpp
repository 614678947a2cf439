/*
 * Builds JSON text by appending to out_, which is either the writer's own string or a caller's
 * buffer. depth_ counts the open containers, and one bit per level, for the first 64 levels,
 * records whether that container already holds an item. Every key and value passes through
 * before_value, which uses these bits to place commas and, when indent is set, line breaks. key
 * sets after_key_ so that the value following it gets no separator of its own.
 */
#include "support/json_writer.h"

#include <cmath>

#include "support/number_format.h"

namespace qx {

void JsonWriter::new_line(int depth) {
    *out_ += '\n';
    // Writes indent × depth spaces: with indent 2 at depth 3, that is 6 spaces.
    out_->append(static_cast<std::size_t>(style_.indent) * static_cast<std::size_t>(depth), ' ');
}

void JsonWriter::before_value() {
    // A value written straight after its key is already separated, since the comma and line break
    // came before the key.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    // Top-level values have no container and get no comma. Levels deeper than 64 have no bit, so
    // no commas are inserted at those levels.
    if (depth_ > 0 && depth_ <= 64) {
        const std::uint64_t bit = std::uint64_t{1} << (depth_ - 1);
        if (has_items_ & bit) {
            *out_ += ',';
        }
        has_items_ |= bit;
    }
    if (style_.indent > 0 && depth_ > 0) {
        new_line(depth_);
    }
}

void JsonWriter::open(char c) {
    before_value();
    *out_ += c;
    ++depth_;
    if (depth_ <= 64) {
        // The bit is cleared because an earlier container at this same depth may have set it.
        has_items_ &= ~(std::uint64_t{1} << (depth_ - 1));
    }
}

void JsonWriter::close(char c) {
    // The closing bracket goes on its own line only when the container held items, so empty
    // containers stay {} and [].
    if (style_.indent > 0 && depth_ > 0 && depth_ <= 64 &&
        (has_items_ & (std::uint64_t{1} << (depth_ - 1))) != 0) {
        new_line(depth_ - 1);
    }
    *out_ += c;
    // An unmatched end call leaves depth_ at zero instead of letting it go negative.
    if (depth_ > 0) {
        --depth_;
    }
}

JsonWriter& JsonWriter::begin_object() {
    open('{');
    return *this;
}

JsonWriter& JsonWriter::end_object() {
    close('}');
    return *this;
}

JsonWriter& JsonWriter::begin_array() {
    open('[');
    return *this;
}

JsonWriter& JsonWriter::end_array() {
    close(']');
    return *this;
}

JsonWriter& JsonWriter::key(std::string_view name) {
    before_value();
    *out_ += '"';
    // Keys are copied without escaping.
    out_->append(name);
    *out_ += style_.indent > 0 ? "\": " : "\":";
    after_key_ = true;
    return *this;
}

JsonWriter& JsonWriter::string(std::string_view text) {
    before_value();
    *out_ += '"';
    append_escaped_json(*out_, text, style_.escaping);
    *out_ += '"';
    return *this;
}

JsonWriter& JsonWriter::i64(std::int64_t value) {
    before_value();
    append_i64(*out_, value);
    return *this;
}

JsonWriter& JsonWriter::u64(std::uint64_t value) {
    before_value();
    append_u64(*out_, value);
    return *this;
}

JsonWriter& JsonWriter::boolean(bool value) {
    before_value();
    *out_ += value ? "true" : "false";
    return *this;
}

JsonWriter& JsonWriter::null() {
    before_value();
    *out_ += "null";
    return *this;
}

JsonWriter& JsonWriter::f64(double value) {
    before_value();
    append_f64_shortest(*out_, value);
    return *this;
}

JsonWriter& JsonWriter::f64_fixed(double value, int decimals) {
    before_value();
    append_f64_fixed(*out_, value, decimals);
    return *this;
}

JsonWriter& JsonWriter::f64_literal(double value) {
    // JSON has no literal for NaN or infinity, so these values are written through null(), which
    // inserts its own separator.
    if (!std::isfinite(value)) {
        return null();
    }
    before_value();
    append_f64_literal(*out_, value);
    return *this;
}

JsonWriter& JsonWriter::raw(std::string_view json) {
    // The raw text counts as one item for comma placement and is not checked.
    before_value();
    out_->append(json);
    return *this;
}

}  // namespace qx
