/*
 * Decides whether a payment or refund opens the cash drawer, sends the pulse and records it. The
 * automatic paths read the settings, let a Decide method choose a trigger, queue the pulse and
 * record the event only if queuing succeeded. An empty trigger ends the path early. Manual opening
 * skips the decision, and the test prints directly instead of queuing.
 */
#include "payments/CashDrawerService.h"

#include <exception>

#include "core/AppLog.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "data/CustomPaymentMethodRepository.h"
#include "data/OrderPaymentRepository.h"
#include "i18n/UiText.h"
#include "payments/CashDrawerEventRepository.h"
#include "printing/AppEscPosBuilder.h"
#include "printing/AppPrinterManager.h"
#include "printing/OrderPrintSettingsService.h"
#include "printing/PrinterProfileRepository.h"
#include "printing/PrintPoolService.h"

namespace varnel {

namespace {

std::string ConfigurePrinterMessage() {
  return UiText("영수증 프린터를 설정하세요. 돈통은 영수증 프린터에 연결합니다.",
                "Configure the receipt printer. The cash drawer connects to the receipt printer.");
}

// Loads the receipt printer profile afresh for each pulse, so a changed printer setting applies at
// once. False means that nothing was queued, which the callers treat as no receipt printer.
bool QueuePulse(const std::string& reference) {
  TPrinterProfile profile;
  TPrinterProfileRepository::GetReceiptPrinter(profile);
  return TPrintPoolService::EnqueueDrawerPulse(profile, reference);
}

// Rethrows the exception being handled to get its text, so it may only be called from inside a
// catch block; elsewhere the bare throw would end the program.
std::string ErrorText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// A store method whose setting opens the drawer; no other method does.
bool StoreMethodOpensDrawer(const std::string& code) {
  std::string id;
  TCustomPaymentMethod method;
  // The tests run from left to right, so the stored method is looked up only for a code that
  // parses as a store method.
  return IsCustomPaymentMethodCode(code) && TryParseCustomPaymentMethodCode(code, id) &&
         GetCustomPaymentMethod(id, method) && method.OpensCashDrawer;
}

}  // namespace

// The payment lines decide, and paymentMethod counts only when there are none. Cash comes before a
// store method, and a store method before card: card plus cash gives kCashPayment even with
// openOnCard off. Amounts are not looked at here.
void TCashDrawerService::DecidePaymentTrigger(const std::vector<TOrderPaymentEntry>& payments,
                                              const std::string& paymentMethod, bool openOnCard, bool autoOpen,
                                              std::string& trigger) {
  trigger.clear();
  if (!autoOpen) return;
  bool cash = false;
  bool card = false;
  bool storeMethod = false;
  for (const TOrderPaymentEntry& p : payments) {
    cash = cash || SameTextAscii(p.PaymentMethod, "cash");
    card = card || SameTextAscii(p.PaymentMethod, "card");
    // Once one line has matched, the || skips further lookups of method settings.
    storeMethod = storeMethod || StoreMethodOpensDrawer(p.PaymentMethod);
  }
  if (payments.empty()) {
    cash = SameTextAscii(paymentMethod, "cash");
    card = SameTextAscii(paymentMethod, "card");
    storeMethod = StoreMethodOpensDrawer(paymentMethod);
  }
  if (cash)
    trigger = CashDrawerTrigger::kCashPayment;
  else if (storeMethod)
    trigger = CashDrawerTrigger::kCustomPayment;
  else if (card && openOnCard)
    trigger = CashDrawerTrigger::kCardPayment;
}

void TCashDrawerService::DecideRefundTrigger(const std::vector<TOrderPaymentEntry>& payments, bool enabled,
                                             std::string& trigger) {
  trigger.clear();
  if (!enabled) return;
  // One cash line above 0 is enough, so an order paid partly by card still opens the drawer. Cash
  // lines of 0 are passed over.
  for (const TOrderPaymentEntry& p : payments)
    if (SameTextAscii(p.PaymentMethod, "cash") && p.Amount > 0) {
      trigger = CashDrawerTrigger::kCashRefund;
      return;
    }
}

void TCashDrawerService::RecordOpenEvent(const std::string& orderRef, const std::string& triggerSource) {
  try {
    std::string terminalId;
    // A failure to get the terminal id must not lose the event, so it has its own catch and the
    // row is stored without a terminal.
    try {
      terminalId = TStoreContextService::GetTerminalId();
    } catch (...) {
      terminalId.clear();
    }
    TCashDrawerEventRepository::Insert(orderRef, terminalId, "", triggerSource);
  } catch (...) {
    LogLine("[CashDrawer] event not recorded (" + orderRef + "): " + ErrorText());
  }
}

// An empty payment list does nothing here. The fallback to paymentMethod is therefore reached only
// by calling AutoOpenAfterPayment directly.
void TCashDrawerService::OpenAfterPayment(const std::vector<TOrderPaymentEntry>& payments,
                                          const std::string& paymentMethod, const std::string& orderRef) {
  bool anyAmount = false;
  for (const TOrderPaymentEntry& p : payments) anyAmount = anyAmount || p.Amount > 0;
  if (anyAmount) AutoOpenAfterPayment(payments, paymentMethod, orderRef);
}

void TCashDrawerService::AutoOpenAfterPayment(const std::vector<TOrderPaymentEntry>& payments,
                                              const std::string& paymentMethod, const std::string& orderRef) {
  try {
    std::string trigger;
    DecidePaymentTrigger(payments, paymentMethod, TOrderPrintSettingsService::GetCashDrawerOpenOnCard(),
                         TOrderPrintSettingsService::GetCashDrawerAutoOpen(), trigger);
    if (trigger.empty()) return;
    // Queue first, record second: the event table must not show an opening for which no pulse was
    // queued.
    if (QueuePulse(orderRef))
      RecordOpenEvent(orderRef, trigger);
    else
      LogLine("[CashDrawer] auto open skipped: no receipt printer (order " + orderRef + ")");
  } catch (...) {
    LogLine("[CashDrawer] auto open failed for order " + orderRef + ": " + ErrorText());
  }
}

void TCashDrawerService::OpenAfterRefund(const std::string& orderId) {
  try {
    // Tested before the payments are loaded, which spares the query when automatic opening is off.
    // That is why the rule below gets a plain true.
    if (!TOrderPrintSettingsService::GetCashDrawerAutoOpen()) return;
    std::vector<TOrderPaymentEntry> payments;
    TOrderPaymentRepository().LoadPayments(orderId, payments);
    std::string trigger;
    DecideRefundTrigger(payments, true, trigger);
    if (trigger != CashDrawerTrigger::kCashRefund) return;
    // The pulse is queued without a reference; the order id goes into the event and the log.
    if (QueuePulse(""))
      RecordOpenEvent(orderId, CashDrawerTrigger::kCashRefund);
    else
      LogLine("[CashDrawer] refund open skipped: no receipt printer (order " + orderId + ")");
  } catch (...) {
    LogLine("[CashDrawer] refund open failed for order " + orderId + ": " + ErrorText());
  }
}

// Has no catch of its own, unlike the automatic openings, so an exception from queuing would reach
// the caller. On false, message holds the text to show.
bool TCashDrawerService::OpenManually(std::string& message) {
  message.clear();
  if (!QueuePulse("")) {
    message = ConfigurePrinterMessage();
    return false;
  }
  RecordOpenEvent("", CashDrawerTrigger::kManual);
  return true;
}

bool TCashDrawerService::TestOpen(std::string& message) {
  message.clear();
  TPrinterProfile profile;
  TPrinterProfileRepository::GetReceiptPrinter(profile);
  // Printing directly bypasses the queue, so the profile is checked here: it needs an id, must be
  // enabled and must have a connection value.
  if (IsBlank(profile.PrinterId) || !profile.IsEnabled || IsBlank(profile.ConnectionValue1)) {
    message = ConfigurePrinterMessage();
    return false;
  }
  TPrintBytes pulse;
  TAppEscPosBuilder::DrawerPulseBytes(pulse);
  std::string error;
  // True means the command was sent, not that the drawer moved, which is why the success text
  // still tells the user to check the cable.
  if (TAppPrinterManager::PrintProfile(profile, pulse, false, &error)) {
    RecordOpenEvent("", CashDrawerTrigger::kSettingsTest);
    message = UiText(
        "돈통 열기 명령을 보냈습니다. 돈통이 열리지 않으면 돈통 케이블이 영수증 프린터에 연결되어 있는지 확인하세요.",
        "The open command was sent. If the drawer does not open, check that its cable is connected to the receipt "
        "printer.");
    return true;
  }
  message = UiText("돈통 열기 명령을 보내지 못했습니다. 영수증 프린터 연결을 확인하세요.",
                   "The open command was not sent. Check the receipt printer connection.") +
            "\r\n" + error;
  return false;
}

}  // namespace varnel
