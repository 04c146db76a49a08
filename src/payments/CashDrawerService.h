#pragma once
// When the cash drawer opens, and the record of each opening. The drawer
// hangs on the receipt printer and opens on its drawer-kick command.
// Automatic openings (after a cash sale, a sale paid with a store method set
// to open it, a card sale when the store wants it, a cash refund) and the
// cashier's command go through the print pool, so nothing waits for the
// printer; the settings test prints directly so it can report the result.
// One cash_drawer_events row for every pulse queued (or, for the test,
// sent). Automatic openings never raise. UI thread.
#include <string>
#include <vector>

#include "data/SalesTypes.h"

namespace varnel {

namespace CashDrawerTrigger {
inline constexpr const char* kCashPayment = "cash_payment";
inline constexpr const char* kCardPayment = "card_payment";
// A sale paid with a store method set to open the drawer (vouchers kept in it).
inline constexpr const char* kCustomPayment = "custom_payment";
inline constexpr const char* kCashRefund = "cash_refund";
inline constexpr const char* kManual = "manual";
inline constexpr const char* kSettingsTest = "settings_test";
}  // namespace CashDrawerTrigger

class TCashDrawerService {
 public:
  // Nothing unless some payment has an amount above 0.
  static void OpenAfterPayment(const std::vector<TOrderPaymentEntry>& payments, const std::string& paymentMethod,
                               const std::string& orderRef);
  static void AutoOpenAfterPayment(const std::vector<TOrderPaymentEntry>& payments, const std::string& paymentMethod,
                                   const std::string& orderRef);
  static void OpenAfterRefund(const std::string& orderId);
  static bool OpenManually(std::string& message);
  static bool TestOpen(std::string& message);

  // The rules alone, without side effects (a store method's drawer setting is
  // read); an empty trigger keeps the drawer shut.
  static void DecidePaymentTrigger(const std::vector<TOrderPaymentEntry>& payments, const std::string& paymentMethod,
                                   bool openOnCard, bool autoOpen, std::string& trigger);
  static void DecideRefundTrigger(const std::vector<TOrderPaymentEntry>& payments, bool enabled, std::string& trigger);
  // Never raises: a failure is logged.
  static void RecordOpenEvent(const std::string& orderRef, const std::string& triggerSource);
};

}  // namespace varnel
