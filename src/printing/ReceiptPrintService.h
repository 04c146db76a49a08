#pragma once
// One receipt printed a number of times, one transport call per copy,
// stopping at the first copy that fails so that the cashier is told exactly
// which copies came out. A failed copy is never retried here.
#include <cstdint>
#include <functional>
#include <string>

#include "printing/PrinterEncoding.h"
#include "printing/PrinterTypes.h"

namespace varnel {

struct TReceiptCopiesResult {
  int32_t Requested = 0;
  int32_t Sent = 0;
  int32_t StoppedAt = 0;  // 1-based copy that failed; 0 when none did
};

// Prints one copy; true when it went out.
using TReceiptDispatch = std::function<bool(const TPrinterProfile& profile, const TPrintBytes& bytes)>;

class TReceiptPrintService {
 public:
  // Through the printer manager with the status check on. Copies outside
  // 1..9 raise std::invalid_argument before anything prints.
  static void PrintReceiptCopies(const TPrinterProfile& profile, const TPrintBytes& bytes, int copies,
                                 TReceiptCopiesResult& result);
  // The same over another print step (a missing one raises).
  static void PrintReceiptCopiesWith(const TPrinterProfile& profile, const TPrintBytes& bytes, int copies,
                                     const TReceiptDispatch& dispatch, TReceiptCopiesResult& result);
};

bool IsReceiptCopiesComplete(const TReceiptCopiesResult& result);
// Empty when complete; otherwise how far printing got, in the thread's language.
void ReceiptCopiesMessage(const TReceiptCopiesResult& result, std::string& text);

}  // namespace varnel
