/*
 * Numbers instruments densely in first-seen order: the first (venue, symbol) pair gets 0, the next
 * new one 1, and a repeated pair gets its existing index. Bad rows beyond kListedBadRows are
 * dropped from the list.
 */
#include "replay/input.h"

namespace replay {

std::uint32_t Input::instrument(const std::string& venue, const std::string& symbol) {
    auto [it, inserted] = index_.try_emplace({venue, symbol}, 0);
    if (inserted) {
        it->second = static_cast<std::uint32_t>(instruments.size());
        instruments.push_back({venue, symbol, 0, 0});
    }
    return it->second;
}

void Input::note_bad_row(BadRow row) {
    if (bad_rows.size() < kListedBadRows) {
        bad_rows.push_back(std::move(row));
    }
}

void Input::warn(std::string text) {
    warnings.push_back(std::move(text));
}

}  // namespace replay
