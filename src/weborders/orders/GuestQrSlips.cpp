// Table QR slips: the guests' link of a table's order, asked of the back
// office, printed on the receipt printer with its expiry.
#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "hub/server/HubJson.h"
#include "i18n/UiText.h"
#include "printing/PrinterProfileRepository.h"
#include "printing/ReceiptPrintService.h"
#include "printing/receipts/ReceiptTemplates.h"
#include "tables/TableOrderRepository.h"
#include "weborders/WebOrderApiClient.h"
#include "weborders/WebOrderServices.h"
#include "weborders/WebOrderSettingsService.h"
#include "weborders/orders/GuestQrOrderService.h"

namespace varnel {

namespace {

// Where a store asks about features the server does not offer yet.
constexpr const char* kContactFormUrl = "https://varnel.ai/contact";

}  // namespace

bool TGuestQrOrderService::IsGuestQrEnabled() {
  return TrimText(TServerSessionService::GetAppSetting("web_order_guest_qr_enabled")) == "1";
}

// IssueTableQrSlip does not repeat these checks, so a screen has to ask here before offering the
// slip.
bool TGuestQrOrderService::CanIssueGuestQr() {
  return IsGuestQrEnabled() && TServerSessionService::IsSignedIn() &&
         TMultiPosSettingsService::GetRole() == TMultiPosRole::Main && TWebOrderSettingsService::IsWebOrderModeActive() &&
         TrimText(TWebOrderSettingsService::GetCachedTargetMode()).empty() &&
         TWebOrderSettingsService::HasValidMainToken();
}

// The order of the tests matters. Known codes come first, as they say more than the status:
// "guest_fixed_qr_disabled" with 403 gives its own text. Then come 404 and no answer, and whatever
// is left shows the raw code and status.
std::string TGuestQrOrderService::GuestQrErrorText(const std::string& code, int httpStatus) {
  const std::string c = TrimText(code);
  if (SameTextAscii(c, "web_order_mode_inactive"))
    return UiText("웹 오더가 꺼져 있어 QR 주문표를 만들 수 없습니다. 설정에서 웹 오더를 켜세요.",
                  "Web order is off, so the QR order slip cannot be made. Turn on web order in Settings.");
  if (SameTextAscii(c, "main_credential_invalid") || SameTextAscii(c, "main_credential_required"))
    return UiText("이 POS가 웹 오더 메인으로 등록되어 있지 않습니다. 설정에서 웹 오더를 다시 켜세요.",
                  "This POS is not registered as the web order main. Turn on web order again in Settings.");
  if (SameTextAscii(c, "guest_fixed_qr_disabled"))
    return UiText("테이블 QR이 꺼져 있습니다. 「테이블 QR 사용」을 먼저 켜세요.",
                  "The table QR is off. Turn on \"Use table QR\" first.");
  if (SameTextAscii(c, "guest_fixed_code_unreadable"))
    return UiText("이 테이블의 QR은 다시 인쇄할 수 없습니다. 붙여 둔 QR은 그대로 쓸 수 있습니다. 새로 인쇄하려면 「테이블 QR 전부 "
                  "교체」를 누르세요. 그러면 모든 테이블의 QR이 바뀝니다.",
                  "This table's QR cannot be printed again. The QR on the table still works. To print a new one, press "
                  "\"Replace all table QR\". That changes the QR of every table.");
  // Any 404 whose code was not matched above is read as a server without this feature, and so is
  // the code "endpoint_not_found" with any status.
  if (httpStatus == 404 || SameTextAscii(c, "endpoint_not_found"))
    return UiText(std::string("서버가 아직 손님 QR 주문을 지원하지 않습니다. ") + kContactFormUrl + " 문의 양식으로 문의하세요.",
                  std::string("The server does not support guest QR ordering yet. Contact us via ") + kContactFormUrl +
                      ".");
  if (httpStatus == 0)
    return UiText("서버에 연결하지 못했습니다. 인터넷 연결을 확인한 뒤 다시 누르세요.",
                  "Could not reach the server. Check the internet connection and try again.");
  // Trimming covers a blank code: "empty_url" with 200 shows "(empty_url 200)", and an empty code
  // with 500 shows just "(500)".
  return UiTextFormat("서버가 요청을 처리하지 못했습니다. (%s)", "The server could not process the request. (%s)",
                      {TrimText(c + " " + std::to_string(httpStatus))});
}

// Blocks on the network. The slip is reset first, so after a failure its link and document are
// empty, although the printer may already be filled in.
bool TGuestQrOrderService::IssueTableQrSlip(const std::string& tableId, const std::string& tableName,
                                            std::string& error, TGuestQrSlip& slip) {
  slip = TGuestQrSlip{};
  error.clear();
  const std::string table = TrimText(tableId);
  if (table.empty()) {
    error = UiText("테이블을 먼저 선택하세요.", "Select a table first.");
    return false;
  }
  TActiveTableOrderSnapshot active;
  TTableOrderRepository().LoadActiveTableOrder(table, active);
  // A table without an active order is no error here: the call is still made, with an empty order
  // id and the table id.
  const std::string orderId = active.Found ? active.OrderId : std::string();
  TPrinterProfileRepository::GetReceiptPrinter(slip.Printer);
  // A missing printer is only noted, so the slip can still be issued and previewed;
  // PrintTableQrSlip is what refuses it.
  slip.HasPrinter = !IsBlank(slip.Printer.PrinterId);

  const TWebOrderCredentials creds = TWebOrderCredentials::Capture();
  TWebOrderApiResult r;
  TWebOrderApiClient::CreateGuestLink(creds.BaseUrl, creds.AuthToken, r, orderId, table, creds.MainToken);
  // A successful reply whose body is missing or not an object also ends here, because the link is
  // read from that object below.
  if (!r.Ok || !r.Data || !r.Data->is_object()) {
    error = GuestQrErrorText(r.ErrorCode, r.HttpStatus);
    LogLine("GuestQr: issue failed http=" + std::to_string(r.HttpStatus) + " code=" + r.ErrorCode);
    return false;
  }
  const std::string url = HubJsonText(*r.Data, "url");
  std::string expires = HubJsonText(*r.Data, "expires_at");
  // A reply without a link would print a useless slip, so it is turned into an error before
  // anything is built.
  if (IsBlank(url)) {
    error = GuestQrErrorText("empty_url", 200);
    return false;
  }
  TWebOrderConsumerService::RequestPublishIfDirty();
  // An empty expiry is left empty instead of being formatted.
  if (!expires.empty()) expires = TAppClock::FormatTimestampText(expires, "hh:nn");
  slip.Url = url;
  slip.ExpiresAt = expires;
  // The link and expiry must be set before this call, which returns the printer document and fills
  // the preview text through its last argument.
  slip.Document = TReceiptTemplates::BuildGuestQrSlip(tableName, slip.Url, slip.ExpiresAt, slip.PreviewText);
  return true;
}

// Prints the document exactly as it was built and does not ask for a new link, so a reprint
// carries the same link and expiry.
bool TGuestQrOrderService::PrintTableQrSlip(const TGuestQrSlip& slip, std::string& error) {
  error.clear();
  if (!slip.HasPrinter) {
    error = UiText("영수증 프린터를 설정하세요.", "Set up a receipt printer.");
    return false;
  }
  TReceiptCopiesResult result;
  TReceiptPrintService::PrintReceiptCopies(slip.Printer, slip.Document, 1, result);
  if (IsReceiptCopiesComplete(result)) return true;
  ReceiptCopiesMessage(result, error);
  // The print result may give no message; this text makes sure a false return comes with something
  // to show and to log.
  if (IsBlank(error))
    error = UiText("QR 주문표를 인쇄하지 못했습니다. 프린터 전원과 용지를 확인하세요.",
                   "Could not print the QR order slip. Check the printer power and paper.");
  LogLine("GuestQr: print failed err=" + error);
  return false;
}

}  // namespace varnel
