// STAND-INS for the receipt preview and the guest QR slip; see the header.
#include "screens/sales/SalesPrintStandIns.h"

#include "core/MessageBoxCompat.h"
#include "core/StrUtils.h"
#include "i18n/UiText.h"
#include "printing/ReceiptPrintService.h"

namespace varnel {

// Shows the text with the question below it in one box. Only Yes returns true, so closing the box
// any other way prints nothing. The bytes are not used here.
bool TMessageReceiptPreview::ShowPreview(QWidget*, const std::string& previewText, const TPrintBytes&) {
  return AppMessageDlg(previewText + "\r\n\r\n" + UiText("인쇄할까요?", "Print it?"), mtConfirmation, mbYesNo, 0) ==
         mrYes;
}

void TMessageReceiptPreview::ShowPreviewForProfile(QWidget*, const std::string& previewText, const std::string& note,
                                                   const TPrinterProfile& profile, bool printAllowed,
                                                   const std::string& title, const TPrintBytes& bytes) {
  // The parts are put in front one after another, so the box reads title, note, preview, with a
  // blank line between them. A blank note or title adds no empty lines.
  std::string text = IsBlank(note) ? previewText : TrimText(note) + "\r\n\r\n" + previewText;
  if (!IsBlank(title)) text = TrimText(title) + "\r\n\r\n" + text;
  if (!printAllowed) {
    AppMessageDlg(text, mtInformation, mbOK, 0);
    return;
  }
  if (AppMessageDlg(text + "\r\n\r\n" + UiText("인쇄할까요?", "Print it?"), mtConfirmation, mbYesNo, 0) != mrYes) return;
  TReceiptCopiesResult result;
  // The method returns nothing, so an incomplete print has to be reported here or the cashier
  // would not hear of it.
  TReceiptPrintService::PrintReceiptCopies(profile, bytes, 1, result);
  if (!IsReceiptCopiesComplete(result)) {
    std::string message;
    ReceiptCopiesMessage(result, message);
    AppMessageDlg(message, mtWarning, mbOK, 0);
  }
}

// The slip is emptied as well, so a caller's earlier slip cannot be mistaken for a new one.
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
