#include <gtest/gtest.h>

#include "core/market_data.h"

namespace qx {
namespace {

// assign() copies every field; the size checks fail when a field is added, so that the copy is
// extended with it.
TEST(MarketData, AssignCopiesEveryField) {
    static_assert(sizeof(TradePrint) == sizeof(SymbolId) + 6 * 8, "extend TradePrint::assign");
    static_assert(sizeof(BookUpdate) == sizeof(SymbolId) + 7 * 8, "extend BookUpdate::assign");
    const TradePrint t{{"VENUE-WITH-A-LONG-NAME", "S"}, -5, 7, Side::Ask, 9, 11, 13};
    TradePrint tc{{"V", "SYMBOL-WITH-A-LONG-NAME"}, 1, 2, Side::Bid, 3, 4, 5};
    tc.assign(t);
    EXPECT_EQ(tc, t);
    const BookUpdate u{{"X", "Y"}, Side::Ask, 7, -3, 4, BookAction::Delete, 8, 9, 10};
    BookUpdate uc{{"X", "Z"}, Side::Bid, 1, 2, 3, BookAction::Upsert, 4, 5, 6};
    uc.assign(u);
    EXPECT_EQ(uc, u);
    SymbolId same{"X", "Y"};
    same.assign(SymbolView{"X", "Y"});
    EXPECT_EQ(same, (SymbolId{"X", "Y"}));
}

}  // namespace
}  // namespace qx
