// The More button's actions: the cash drawer, prepayment and split payment,
// the interim bill (printed here, or on a sub terminal checked against the
// main terminal or printed on the main terminal's printer), and the guest
// QR order slip of a table.
#include "core/AppId.h"
#include "core/MessageBoxCompat.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "i18n/UiText.h"
#include "payments/CashDrawerService.h"
#include "printing/receipts/ReceiptTemplates.h"
#include "printing/interim/InterimBillService.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "screens/sales/SalesHubSeams.h"
#include "screens/sales/SalesPrintSeams.h"
#include "screens/sales/SalesScreenControls.h"
#include "screens/sales/untSalesMain.h"
#include "screens/sales/untSalesMoreOptionsDialog.h"

namespace varnel {

namespace {

// Shared refusal for a table bill whose order has no saved id yet or whose cart differs from the
// saved one. PrintTableInterimBill shows it before it reads any order data.
std::string UnsavedBillText() {
  return UiText("저장하지 않은 주문 변경이 있습니다. [주문 완료]로 저장한 뒤 중간 계산서를 인쇄하세요.",
                "The order has unsaved changes. Save it with [Complete Order], then print the interim bill.");
}

// Only "printer_not_configured" gets the setup hint. Every other status, an empty one included,
// falls through to the general text about connection and paper, so a new status from PrintLocal
// needs its own branch here to be told apart.
std::string LocalPrintRefusal(const std::string& status) {
  if (status == "printer_not_configured")
    return UiText("영수증 프린터를 설정하세요.\r\n[환경 설정 > 영수증 프린터]에서 연결 설정을 저장하세요.",
                  "Set up a receipt printer.\r\nSave the connection in Settings > Receipt Printer.");
  return UiText("영수증 인쇄에 실패했습니다.\r\n프린터 연결과 용지를 확인하세요.",
                "Receipt printing failed.\r\nCheck the printer connection and paper.");
}

}  // namespace

// Opens the options dialog and runs the one action whose key it returns. A sub terminal gets the
// dialog only while a table is entered, and may then use only "order_details"; the dialog's flags
// and the check on the returned key both apply this limit.
void TfrmSalesMain::MoreButtonClick() {
  if (CheckInteractionLocked()) return;
  const bool sub = IsSubPos();
  if (sub && !FTableEntryActive) return;
  const bool mainTable = FTableEntryActive && !sub;
  std::string key;
  TfrmSalesMoreOptions::Execute(this, btnMore, mainTable, true, false, mainTable && FGuestQr->CanIssueGuestQr(), !sub,
                                key);
  // An empty key means there is no action to run.
  if (key.empty()) return;
  if (sub && key != "order_details") return;
  if (key == "cash_drawer")
    OpenCashDrawerManually();
  else if (key == "pre_payment")
    PrepaymentClick();
  else if (key == "dutch_pay")
    DutchPayClick();
  else if (key == "order_details")
    InterimBillClick();
  else if (key == "hold")
    HoldButtonClick();
  else if (key == "guest_qr")
    PrintGuestQrSlip();
}

// The service fills the message and it is shown only when opening fails, so a drawer that opens
// gives no notice.
void TfrmSalesMain::OpenCashDrawerManually() {
  std::string message;
  if (!TCashDrawerService::OpenManually(message)) ShowSalesNotice(message);
}

// ---- the guest QR order slip ----

void TfrmSalesMain::PrintGuestQrSlip() {
  // The interaction lock was last checked before the options dialog opened, so it is checked again
  // here before a slip is issued.
  if (!FTableEntryActive || CheckInteractionLocked()) return;
  if (CartSignature() != FSavedCartSignature) {
    ShowSalesWarning(UiText("저장하지 않은 주문 변경이 있습니다. [주문 완료]로 저장한 뒤 QR 주문표를 만드세요.",
                            "The order has unsaved changes. Save it with [Complete Order], then make the QR order "
                            "slip."));
    return;
  }
  // The name from the entry context wins; the one in FTable is used only when that is blank. The
  // slip and the preview title share the result.
  const std::string tableName = IsBlank(FEntryContext.TableName) ? FTable.TableName : FEntryContext.TableName;
  TGuestQrSlip slip;
  std::string error;
  bool issued = false;
  {
    // The block limits the wait cursor to issuing and printing, so it has ended before a notice or
    // the preview appears. Both calls write to the same error: after a failed issue it is the
    // whole notice, after a failed print it becomes the first part of the preview note.
    TSalesWaitCursor wait;
    issued = FGuestQr->IssueTableQrSlip(FTable.TableId, tableName, error, slip);
    if (issued && slip.HasPrinter && FGuestQr->PrintTableQrSlip(slip, error)) return;
  }
  if (!issued) {
    ShowSalesNotice(error);
    return;
  }
  // Reached only with an issued slip that was not printed. With a printer, the note joins the
  // print error and the hint about scanning the screen; without one, it only explains why the QR
  // is on the screen.
  const std::string note =
      slip.HasPrinter
          ? error + " " + UiText("손님 휴대폰으로 화면의 QR을 찍어도 됩니다.", "The guest can also scan the QR on this screen.")
          : UiText("영수증 프린터가 없어 화면으로 보여 드립니다. 손님 휴대폰으로 이 QR을 찍으세요.",
                   "No receipt printer: scan this QR on the screen with the guest's phone.");
  FReceiptPreview->ShowPreviewForProfile(window(), slip.PreviewText, note, slip.Printer, slip.HasPrinter,
                                         UiText("QR 주문표", "QR order slip") + " · " + tableName, slip.Document);
}

// ---- interim bills ----

void TfrmSalesMain::InterimBillClick() {
  if (CheckInteractionLocked()) return;
  ClearSelectedLine();
  if (FSalesFlow->Cart->GetLineCount() == 0) {
    ShowSalesWarning(SalesNoItemsText());
    return;
  }
  // Table orders branch off before the sub terminal check below, so a sub terminal can bill a
  // table but does nothing for a sale without one.
  if (FTableEntryActive) {
    PrintTableInterimBill();
    return;
  }
  if (IsSubPos()) return;
  TOrderDraft draft;
  FSalesFlow->BuildOrderDraft(TStoreContextService::GetStoreId(), draft);
  std::string text;
  // One call yields both the preview text and the printer bytes, so what is confirmed on screen
  // and what is printed come from the same draft and lines. The prior payments are empty here, as
  // this path has no table order.
  const TPrintBytes bytes = TReceiptTemplates::BuildInterimBill(draft, FSalesFlow->Cart->Lines, text, {}, "");
  if (!FReceiptPreview->ShowPreview(window(), text, bytes)) return;
  std::string status;
  if (!TInterimBillService::PrintLocal(bytes, status)) ShowSalesWarning(LocalPrintRefusal(status));
}

void TfrmSalesMain::PrintTableInterimBill() {
  std::string tableOrderId;
  CurrentTableOrderId(tableOrderId);
  // The bill needs a stored order and a cart equal to it: the main terminal prints the stored
  // lines, while a sub terminal prints its cart after comparing revisions.
  if (tableOrderId.empty() || CartSignature() != FSavedCartSignature) {
    ShowSalesWarning(UnsavedBillText());
    return;
  }
  const std::string tableName = IsBlank(FEntryContext.TableName) ? FTable.TableName : FEntryContext.TableName;
  if (!IsSubPos()) {
    // On the main terminal the draft, lines and prior payments all come from the stored order, not
    // from the cart on screen.
    TInterimBillLedger ledger;
    TCartLineList lines;
    if (!TInterimBillService::LoadBillSummary(tableOrderId, ledger, lines)) {
      ShowMainInterimBillResult("order_not_active");
      return;
    }
    std::string text;
    const TPrintBytes bytes =
        TReceiptTemplates::BuildInterimBill(ledger.Draft, lines, text, ledger.PriorPayments, "");
    if (!FReceiptPreview->ShowPreview(window(), text, bytes)) return;
    std::string status;
    // Both outcomes are recorded, a failure with its status, for example "sales screen:
    // printer_not_configured". A declined preview returns earlier and records nothing.
    if (TInterimBillService::PrintLocal(bytes, status)) {
      TInterimBillService::RecordBillPrint(tableOrderId, true, "sales screen");
    } else {
      TInterimBillService::RecordBillPrint(tableOrderId, false, "sales screen: " + status);
      ShowSalesWarning(LocalPrintRefusal(status));
    }
    return;
  }
  // Without a local printer the main terminal is asked straight away, with no fetch and no preview
  // here. The false argument tells it that no local attempt failed.
  if (!TInterimBillService::IsPrinterConfigured()) {
    if (AskSalesQuestion(UiTextFormat("%s 중간 계산서를 메인 POS 영수증 프린터로 인쇄할까요?",
                                      "Print the interim bill of %s on the main POS receipt printer?", {tableName})))
      RequestInterimBillOnMain(tableOrderId, false);
    return;
  }
  int64_t revision = 0;
  std::string mainTableName;
  std::string mainTableId;
  std::string code;
  std::vector<TTablePriorPaymentEntry> prior;
  bool fetched = false;
  {
    TSalesWaitCursor wait;
    fetched = FSubTableClient->FetchInterimBillSummary(tableOrderId, revision, mainTableName, mainTableId, code, prior);
  }
  if (!fetched) {
    // This case has its own text because the shared fallback says the bill may have been printed,
    // and at this point only order data was requested.
    if (code == "no_response")
      ShowSalesWarning(UiText("메인 POS에서 주문 내용을 받지 못했습니다. 중간 계산서를 인쇄하지 않았습니다. 메인 POS 연결을 확인하세요.",
                              "The order could not be read from the main POS. The interim bill was not printed. Check "
                              "the connection to the main POS."));
    else
      ShowMainInterimBillResult(code);
    return;
  }
  // A bill of another revision would show lines the cart does not have.
  if (revision != FSalesFlow->ExpectedTableOrderRevision) {
    ShowSalesWarning(UiText("다른 단말에서 이 주문이 변경되었습니다. 테이블을 다시 연 뒤 중간 계산서를 인쇄하세요.",
                            "This order was changed on another terminal. Open the table again, then print the interim "
                            "bill."));
    return;
  }
  TOrderDraft draft;
  FSalesFlow->BuildOrderDraft(TStoreContextService::GetStoreId(), draft);
  // These fields are set after BuildOrderDraft has filled the draft from the sale. The table id
  // and name from the main terminal are preferred, with the local ones as fallback for blanks.
  draft.OrderType = "table";
  draft.SalesChannel = "pos_table";
  draft.TableId = IsBlank(mainTableId) ? FTable.TableId : TrimText(mainTableId);
  draft.TableName = IsBlank(mainTableName) ? tableName : TrimText(mainTableName);
  if (draft.GuestCount < 1) draft.GuestCount = FTable.GuestCount;
  std::string text;
  // The lines come from the local cart, which the revision check has matched to the main
  // terminal's order, and the prior payments from the fetched summary.
  const TPrintBytes bytes = TReceiptTemplates::BuildInterimBill(draft, FSalesFlow->Cart->Lines, text, prior, "");
  if (!FReceiptPreview->ShowPreview(window(), text, bytes)) return;
  std::string status;
  if (TInterimBillService::PrintLocal(bytes, status)) return;
  if (AppMessageDlg(UiText("이 POS에서 중간 계산서를 인쇄하지 못했습니다. 일부가 인쇄되었을 수 있습니다.",
                           "This POS did not print the interim bill. Part of it may have been printed.") +
                        "\r\n" + UiText("메인 POS 영수증 프린터로 인쇄할까요?", "Print it on the main POS receipt printer?"),
                    mtWarning, mbYesNo, 0) == mrYes)
    RequestInterimBillOnMain(tableOrderId, true);
}

// Sends the print request, repeats it once when no answer comes, and offers a forced extra copy
// when the bill was already printed. Every other code goes directly to ShowMainInterimBillResult.
void TfrmSalesMain::RequestInterimBillOnMain(const std::string& tableOrderId, bool localAttemptFailed) {
  // The wait cursor lives for one call only, so it is gone before the question about another copy
  // appears.
  auto request = [&](const std::string& requestId, bool force, int32_t& secondsAgo, std::string& code) {
    TSalesWaitCursor wait;
    FSubTableClient->RequestInterimBillOnMain(tableOrderId, requestId, secondsAgo, code, force, localAttemptFailed);
  };
  // Created outside the lambda so that the retry can carry the same id.
  const std::string requestId = TAppId::NewId();
  int32_t secondsAgo = 0;
  std::string code;
  request(requestId, false, secondsAgo, code);
  // The same request id again: the main terminal prints it once at most.
  if (code == "no_response") request(requestId, false, secondsAgo, code);
  if (code != "already_printed") {
    ShowMainInterimBillResult(code);
    return;
  }
  if (!AskSalesQuestion(UiTextFormat("%d초 전에 이 테이블의 중간 계산서를 메인 POS 프린터로 보냈습니다. 한 장 더 인쇄할까요?",
                                     "The interim bill of this table was sent to the main POS printer %d seconds ago. "
                                     "Print one more copy?",
                                     {secondsAgo})))
    return;
  // An extra copy needs a new id, since a repeated id prints at most once, and force set to true.
  // This request is not retried; a missing answer ends in the fallback text.
  request(TAppId::NewId(), true, secondsAgo, code);
  ShowMainInterimBillResult(code);
}

void TfrmSalesMain::ShowMainInterimBillResult(const std::string& code) {
  struct TText {
    const char* Code;
    const char* Ko;
    const char* En;
  };
  // Each row pairs a result code with its Korean and English text. A code without a row gets the
  // fallback below, so a new code that means "not printed" should be added here.
  static const TText texts[] = {
      {"printed", "메인 POS 영수증 프린터로 중간 계산서를 보냈습니다. 카운터에서 받으세요.",
       "The interim bill was sent to the main POS receipt printer. Collect it at the counter."},
      {"print_failed", "메인 POS에서 중간 계산서를 인쇄하지 못했습니다. 메인 POS 영수증 프린터의 전원과 용지를 확인하세요.",
       "The main POS did not print the interim bill. Check the power and paper of the main POS receipt printer."},
      {"printer_not_configured",
       "메인 POS에 영수증 프린터가 설정되지 않았습니다. 메인 POS의 [환경 설정 > 영수증 프린터]를 확인하세요.",
       "No receipt printer is set up on the main POS. Check [Settings > Receipt printer] on the main POS."},
      {"order_not_active", "진행 중인 주문이 없습니다. 테이블 화면을 새로 고치세요.",
       "There is no open order. Refresh the table screen."},
      {"expired", "메인 POS가 제때 응답하지 않아 중간 계산서를 인쇄하지 않았습니다. 잠시 후 다시 인쇄하세요.",
       "The main POS did not respond in time, so the interim bill was not printed. Print it again in a moment."},
      {"main_busy", "메인 POS가 다른 작업을 저장하고 있어 중간 계산서를 인쇄하지 않았습니다. 잠시 후 다시 인쇄하세요.",
       "The main POS is saving other work, so the interim bill was not printed. Print it again in a moment."},
      {"main_update_required", "메인 POS가 이 기능을 지원하지 않습니다. 메인 POS를 업데이트하세요.",
       "The main POS does not support this function. Update the main POS."},
      {"outcome_unknown", "인쇄 결과를 확인할 수 없습니다. 메인 POS 프린터를 확인한 뒤 필요하면 다시 인쇄하세요.",
       "The print result is unknown. Check the main POS printer, then print again if needed."},
  };
  for (const TText& t : texts)
    if (code == t.Code) {
      ShowSalesNotice(UiText(t.Ko, t.En));
      return;
    }
  // "no_response" has no row and lands here with any unlisted code. The text leaves the outcome
  // open and sends the user to the printer before another attempt, which could give a second copy.
  ShowSalesNotice(UiText("메인 POS의 응답을 받지 못했습니다. 중간 계산서가 인쇄되었을 수 있습니다. 메인 POS 프린터를 먼저 확인하세요.",
                         "The main POS did not respond. The interim bill may have been printed. Check the main POS "
                         "printer first."));
}

}  // namespace varnel
