#pragma once
// STAND-IN for the interim bill document of the receipt templates, which is
// being written beside the kitchen tickets and slips: the bill of an open
// table order before payment, with what was paid earlier and the table's
// balance. Same arguments in the same order as the template's; delete this
// file once the template lands and call TReceiptTemplates::BuildInterimBill.
#include <string>
#include <vector>

#include "data/SalesTypes.h"
#include "printing/PrinterEncoding.h"

namespace varnel {

class TInterimBillDocumentStandIn {
 public:
  // Built in the receipt language; requestedBy names the terminal or guest
  // that asked for it (empty for the terminal's own bill).
  static TPrintBytes BuildInterimBill(const TOrderDraft& order, const TCartLineList& lines, std::string& previewText,
                                      const std::vector<TTablePriorPaymentEntry>& priorPayments,
                                      const std::string& requestedBy);
};

}  // namespace varnel
