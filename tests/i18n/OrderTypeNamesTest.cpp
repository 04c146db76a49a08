// One name per order type on every screen and paper: the counter sale the
// sale flow stores as "store" is a counter sale, a takeaway stays a
// takeaway, and no raw key is ever shown.
#include <gtest/gtest.h>

#include "I18nTestEnv.h"
#include "i18n/AppLanguage.h"
#include "i18n/OrderTypeNames.h"

namespace varnel {
namespace {

class OrderTypeNamesTest : public test::I18nTest {};

TEST_F(OrderTypeNamesTest, EveryKeyHasItsNameInBothLanguages) {
  struct TCase {
    const char* Key;
    const char* Korean;
    const char* English;
  };
  const TCase cases[] = {
      {"store", "매장 (카운터)", "Counter Sale"},  {" STORE ", "매장 (카운터)", "Counter Sale"},
      {"counter", "매장 (카운터)", "Counter Sale"}, {"sale", "매장 (카운터)", "Counter Sale"},
      {"table", "매장 (테이블)", "Table"},          {"DINE_IN", "매장 (테이블)", "Table"},
      {"takeout", "포장", "Takeout"},               {"take_out", "포장", "Takeout"},
      {"Pickup", "포장", "Takeout"},                {"delivery", "배달", "Delivery"},
      {"unknown", "기타", "Other"},                 {"drive_thru", "기타", "Other"},
      {"", "-", "-"},                               {"  ", "-", "-"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string("'") + c.Key + "'");
    {
      TThreadAppLangScope korean(TAppLang::Korean);
      EXPECT_EQ(OrderTypeName(c.Key), c.Korean);
    }
    TThreadAppLangScope english(TAppLang::English);
    EXPECT_EQ(OrderTypeName(c.Key), c.English);
  }
}

}  // namespace
}  // namespace varnel
