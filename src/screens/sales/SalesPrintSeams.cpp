// The receipt preview window and the guest QR slips behind their seams.
#include "screens/sales/SalesPrintSeams.h"

#include "printing/screens/untReceiptPreview.h"

namespace varnel {

// The window's answer is passed on unchanged; on true the cashier asked to print, and acting on
// that is left to the caller.
bool TReceiptPreviewWindow::ShowPreview(QWidget* owner, const std::string& previewText, const TPrintBytes& bytes) {
  return TfrmReceiptPreview::ShowPreview(owner, previewText, bytes);
}

// Returns nothing, so the caller does not learn here whether a copy was printed.
void TReceiptPreviewWindow::ShowPreviewForProfile(QWidget* owner, const std::string& previewText,
                                                  const std::string& note, const TPrinterProfile& profile,
                                                  bool printAllowed, const std::string& title,
                                                  const TPrintBytes& bytes) {
  TfrmReceiptPreview::ShowPreviewForProfile(owner, previewText, note, profile, printAllowed, title, bytes);
}

bool TGuestQrSlips::CanIssueGuestQr() { return TGuestQrOrderService::CanIssueGuestQr(); }

bool TGuestQrSlips::IssueTableQrSlip(const std::string& tableId, const std::string& tableName, std::string& error,
                                     TGuestQrSlip& slip) {
  // The error comes before the slip in this call, while PrintTableQrSlip takes the slip first.
  return TGuestQrOrderService::IssueTableQrSlip(tableId, tableName, error, slip);
}

// Takes a slip that IssueTableQrSlip has filled, so issuing comes first and must have succeeded.
bool TGuestQrSlips::PrintTableQrSlip(const TGuestQrSlip& slip, std::string& error) {
  return TGuestQrOrderService::PrintTableQrSlip(slip, error);
}

}  // namespace varnel
