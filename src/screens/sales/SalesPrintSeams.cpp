// The receipt preview window behind its seam, and the STAND-IN of the guest
// QR slip; see the header.
#include "screens/sales/SalesPrintSeams.h"

#include "i18n/UiText.h"
#include "printing/screens/untReceiptPreview.h"

namespace varnel {

bool TReceiptPreviewWindow::ShowPreview(QWidget* owner, const std::string& previewText, const TPrintBytes& bytes) {
  return TfrmReceiptPreview::ShowPreview(owner, previewText, bytes);
}

void TReceiptPreviewWindow::ShowPreviewForProfile(QWidget* owner, const std::string& previewText,
                                                  const std::string& note, const TPrinterProfile& profile,
                                                  bool printAllowed, const std::string& title,
                                                  const TPrintBytes& bytes) {
  TfrmReceiptPreview::ShowPreviewForProfile(owner, previewText, note, profile, printAllowed, title, bytes);
}

bool TNoGuestQrSlipService::IssueTableQrSlip(const std::string&, const std::string&, std::string& error,
                                             TGuestQrSlip& slip) {
  slip = TGuestQrSlip{};
  error = UiText("웹 오더가 꺼져 있어 QR 주문표를 만들 수 없습니다. 설정에서 웹 오더를 켜세요.",
                 "Web order is off, so the QR order slip cannot be made. Turn on web order in Settings.");
  return false;
}

bool TNoGuestQrSlipService::PrintTableQrSlip(const TGuestQrSlip&, std::string& error) {
  error = UiText("영수증 프린터를 설정하세요.", "Set up a receipt printer.");
  return false;
}

}  // namespace varnel
