/*
 * Sends one set of receipt bytes to a print step once per copy and counts the copies as they go
 * out. The same result struct then answers whether the run was complete and supplies the numbers
 * for the operator's message.
 */
#include "printing/ReceiptPrintService.h"

#include <stdexcept>

#include "i18n/UiText.h"
#include "printing/AppPrinterManager.h"

namespace varnel {

void TReceiptPrintService::PrintReceiptCopies(const TPrinterProfile& profile, const TPrintBytes& bytes, int copies,
                                              TReceiptCopiesResult& result) {
  PrintReceiptCopiesWith(
      profile, bytes, copies,
      [](const TPrinterProfile& p, const TPrintBytes& b) { return TAppPrinterManager::PrintProfile(p, b, true); },
      result);
}

void TReceiptPrintService::PrintReceiptCopiesWith(const TPrinterProfile& profile, const TPrintBytes& bytes,
                                                  int copies, const TReceiptDispatch& dispatch,
                                                  TReceiptCopiesResult& result) {
  // Both checks come before the result is reset, so a throw leaves the caller's result as it was.
  if (copies < 1 || copies > 9) throw std::invalid_argument("Receipt copies must be between 1 and 9");
  if (!dispatch) throw std::invalid_argument("Receipt dispatch callback is required");
  result = TReceiptCopiesResult();
  result.Requested = copies;
  for (int i = 1; i <= copies; ++i) {
    // Empty bytes fail at copy 1 without a dispatch call. For 3 copies with the second failing,
    // the result is Requested 3, Sent 1, StoppedAt 2.
    if (bytes.empty() || !dispatch(profile, bytes)) {
      result.StoppedAt = i;
      return;
    }
    ++result.Sent;
  }
}

bool IsReceiptCopiesComplete(const TReceiptCopiesResult& result) {
  // The test on Requested keeps a default result, where 0 equals 0, from counting as complete.
  return result.Requested > 0 && result.Sent == result.Requested && result.StoppedAt == 0;
}

void ReceiptCopiesMessage(const TReceiptCopiesResult& result, std::string& text) {
  text.clear();
  if (IsReceiptCopiesComplete(result)) return;
  text = UiTextFormat(
      "영수증 매수: %d매 요청, %d매 출력; %d번째 매수에서 중단됨. 출력된 영수증을 확인한 후 부족한 매수만 "
      "재인쇄하세요.",
      "Receipt copies: %d requested, %d sent; stopped at copy %d. Check the printed receipts before reprinting "
      "only the copies needed.",
      {result.Requested, result.Sent, result.StoppedAt});
}

}  // namespace varnel
