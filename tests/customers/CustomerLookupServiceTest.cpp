// The member phone rules as tables, and search and registration through the
// repository on a migrated database.
#include <gtest/gtest.h>

#include "customers/CustomerLookupService.h"
#include "support/FakeClock.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

using L = TCustomerLookupService;

// Digits count, not characters: "010-234-567" has eleven characters but nine digits, so it can be
// searched and not registered. Searching starts at 4 digits and registration at 10. From 8 digits
// on, the mask keeps the first three and last four around four stars, however many digits it
// hides. The guest name takes the last four digits and goes without a number when there are fewer.
TEST(CustomerLookupRules, DigitCountsDecideSearchRegistrationMaskAndGuestName) {
  struct TCase {
    const char* Phone;
    size_t Digits;
    bool Search;
    bool Register;
    const char* Masked;
    const char* Guest;
  } cases[] = {
      {"", 0, false, false, "-", "손님"},
      {" - ", 0, false, false, "-", "손님"},
      {"567", 3, false, false, "567", "손님"},
      {"5678", 4, true, false, "5678", "손님-5678"},
      {"1234567", 7, true, false, "1234567", "손님-4567"},
      {"12345678", 8, true, false, "123****5678", "손님-5678"},
      {"010-123-4567", 10, true, true, "010****4567", "손님-4567"},
      {"010-234-567", 9, true, false, "010****4567", "손님-4567"},
      {"010-1234-5678", 11, true, true, "010****5678", "손님-5678"},
      {" 010 1234 5678 ", 11, true, true, "010****5678", "손님-5678"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(L::PhoneDigitCount(c.Phone), c.Digits) << c.Phone;
    EXPECT_EQ(L::CanSearch(c.Phone), c.Search) << c.Phone;
    EXPECT_EQ(L::IsValidPhone(c.Phone), c.Register) << c.Phone;
    EXPECT_EQ(L::MaskPhone(c.Phone), c.Masked) << c.Phone;
    EXPECT_EQ(L::GuestName(c.Phone), c.Guest) << c.Phone;
  }
}

class CustomerLookupServiceTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    // The application's clock points at a member of this fixture, so TearDown has to take it out
    // again before the fixture is destroyed.
    SetAppClockSource(&clock_);
  }
  void TearDown() override {
    SetAppClockSource(nullptr);
    DatabaseTest::TearDown();
  }
  TCustomerSummary Register(const std::string& name, const std::string& phone) {
    // Each registration happens a second after the one before. Without the step the members would
    // share one change time and the newest-first order would not be settled.
    clock_.AdvanceMs(1000);
    std::string message;
    TCustomerSummary s;
    EXPECT_TRUE(service_.Register(name, phone, message, s, "")) << message;
    return s;
  }
  TFakeClock clock_;
  TCustomerLookupService service_;
};

TEST_F(CustomerLookupServiceTest, SearchNeedsFourDigitsAndFindsEveryPhoneEndingInThem) {
  Register("Kim", "010-1111-5678");
  Register("Lee", "010-2222-5678");
  Register("Park", "010-3333-1234");
  EXPECT_TRUE(service_.Search("678").empty()) << "three digits are not searched";
  std::vector<std::string> names;
  for (const auto& s : service_.Search("5678")) names.push_back(s.Name);
  EXPECT_EQ(names, (std::vector<std::string>{"Lee", "Kim"})) << "newest change first";
  // The whole typed text has to match the end of the phone. Both members end in 5678, but the
  // digits before it differ.
  EXPECT_EQ(service_.Search("99995678").size(), 0u);
  // Pattern characters typed on a keyboard are matched as they are.
  for (const char* typed : {"%%%%", "____", "%678", "5_78", "\\%%"}) EXPECT_TRUE(service_.Search(typed).empty()) << typed;
}

TEST_F(CustomerLookupServiceTest, SearchStopsAtTwentyMembers) {
  // The 25 phones run from 01011005678 to 01011245678. All end in 5678, which goes past the limit
  // of twenty, while 1205678 fits only the one made from 120.
  for (int i = 100; i < 125; ++i) Register("M" + std::to_string(i), "0101" + std::to_string(i) + "5678");
  EXPECT_EQ(service_.Search("5678").size(), 20u);
  EXPECT_EQ(service_.Search("1205678").size(), 1u);
}

TEST_F(CustomerLookupServiceTest, RegistrationRefusesShortPhonesAndUpdatesAStoredOne) {
  std::string message;
  TCustomerSummary s;
  // A summary left over from an earlier call must come back empty after a refusal, or a caller
  // could go on with the wrong member.
  s.Name = "stale";
  EXPECT_FALSE(service_.Register("Kim", "010-234-567", message, s, ""));
  EXPECT_EQ(message, "Phone must be at least 10 digits.");
  EXPECT_TRUE(s.CustomerId.empty());
  EXPECT_EQ(s.Name, "");
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM customers"), "0");

  const TCustomerSummary first = Register("Kim", "010-1234-5678");
  EXPECT_EQ(first.Phone, "01012345678");
  // The same number without dashes reaches the same member, since the phone is stored as digits.
  // The name is replaced and the id stays.
  const TCustomerSummary again = Register("Kim Minji", "01012345678");
  EXPECT_EQ(again.CustomerId, first.CustomerId);
  EXPECT_EQ(again.Name, "Kim Minji");
  TCustomerSummary found;
  // A third spelling, with blanks, is normalised before the lookup and finds the same row.
  EXPECT_TRUE(service_.FindByPhone("010 1234 5678", found));
  EXPECT_EQ(found.CustomerId, first.CustomerId);
  EXPECT_EQ(QueryText("SELECT COUNT(*) FROM customers"), "1");
}

}  // namespace
}  // namespace varnel::test
