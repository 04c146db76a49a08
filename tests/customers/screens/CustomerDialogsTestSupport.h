/*
 * Stores members and presses keypad digits for the member dialog tests, and resets the shared
 * session and multi-POS settings before and after each test, so a sub-terminal role set by one
 * does not reach the next.
 */
#pragma once
// The member dialogs' tests: the card dialogs' fixture (a migrated database,
// scripted message boxes, the English UI) and members stored through the
// repository.
#include <QScrollBar>

#include <functional>
#include <memory>
#include <string>

#include "core/ServerSessionService.h"
#include "customers/CustomerRepository.h"
#include "hub/MultiPosSettingsService.h"
#include "support/CardDialogTest.h"
#include "support/TestDb.h"
#include "support/UiTestSupport.h"
#include "ui/AppOnScreenKeypad.h"
#include "ui/TextHelpers.h"

namespace varnel::test {

class CustomerDialogTest : public CardDialogTest {
 protected:
  void SetUp() override {
    CardDialogTest::SetUp();
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
  }
  void TearDown() override {
    TServerSessionService::ResetForTests();
    TMultiPosSettingsService::ResetForTests();
    CardDialogTest::TearDown();
  }
  static void SetSubTerminal() { TServerSessionService::SetAppSetting("multi_pos_role", "sub"); }
  static TCustomerSummary Member(const std::string& name, const std::string& phone, int64_t points = 0) {
    std::string message;
    TCustomerSummary s;
    EXPECT_TRUE(TCustomerRepository().SaveMember(name.empty() ? "x" : name, phone, message, s, "")) << message;
    // The save is given the placeholder "x", and the blank name is written by SQL afterwards.
    if (name.empty()) Exec("UPDATE customers SET name = '' WHERE customer_id = :id", {{"id", s.CustomerId}});
    if (points)
      Exec("UPDATE loyalty_accounts SET point_balance = :p WHERE customer_id = :id",
           {{"p", std::to_string(points)}, {"id", s.CustomerId}});
    // The summary was filled before the two updates, so its name and points can be out of date;
    // compare its CustomerId only.
    return s;
  }
  // Taps the keypad's digit keys for the text.
  static void TapDigits(TAppOnScreenKeypad* keypad, const std::string& digits) {
    // Digits only: a dash would ask for key -3.
    for (char c : digits) Tap(keypad->DigitKey(c - '0'));
  }
  size_t MessageCount() const { return boxes_->Shown.size(); }
};

}  // namespace varnel::test
