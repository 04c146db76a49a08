// STAND-IN for interim bills; see the header.
#include "hub/server/HubStandIns.h"

#include <map>
#include <mutex>

#include "core/AppClock.h"
#include "core/AppDbUtils.h"
#include "core/AppLog.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "printing/PrinterProfileRepository.h"
#include "printing/ReceiptTableContextService.h"

namespace varnel {

namespace {

struct TRecordedRequest {
  std::string Code;
  int64_t Revision = 0;
};

std::mutex g_requestLock;
std::map<std::string, TRecordedRequest> g_requests;

}  // namespace

void TInterimBillService::ProcessRemoteRequest(const std::string& requestId, const std::string& source,
                                               const std::string& tableOrderId, const std::string& expectedOrderId,
                                               const std::string& requester, int64_t ageLimitMs, int64_t ageMs,
                                               bool localAttemptFailed, bool force, TInterimBillResult& result) {
  result = TInterimBillResult{};
  result.TableOrderId = TrimText(tableOrderId);
  const std::string id = TrimText(requestId);
  if (id.empty() || result.TableOrderId.empty()) {
    result.Code = "invalid_request";
    return;
  }
  {
    std::lock_guard<std::mutex> g(g_requestLock);
    if (auto it = g_requests.find(id); it != g_requests.end()) {
      result.Code = it->second.Code;
      result.Revision = it->second.Revision;
      result.Printed = result.Code == "printed";
      return;
    }
  }
  auto finish = [&](const char* code) {
    result.Code = code;
    result.Printed = result.Code == "printed";
    std::lock_guard<std::mutex> g(g_requestLock);
    g_requests[id] = {result.Code, result.Revision};
    LogLine("InterimBillService (stand-in): remote request source=" + source + " tableOrder=" + result.TableOrderId +
            " code=" + result.Code);
  };
  if (ageLimitMs > 0 && ageMs > ageLimitMs) return finish("expired");
  TActiveTableOrderSnapshot snapshot;
  TTableOrderRepository().GetTableIdOfTableOrder(result.TableOrderId, snapshot);
  if (!snapshot.Found || snapshot.Lines.empty() ||
      (!IsBlank(expectedOrderId) && !SameTextAscii(TrimText(expectedOrderId), snapshot.OrderId)))
    return finish("order_not_active");
  TOrderDraft draft;
  TReceiptTableContextService::FillTableContext(draft, snapshot.TableId);
  result.OrderId = snapshot.OrderId;
  result.Revision = snapshot.LocalRevision;
  result.TableName = TrimText(draft.TableName);
  TPrinterProfile printer;
  TPrinterProfileRepository::GetReceiptPrinter(printer);
  if (IsBlank(printer.PrinterId) || !printer.IsEnabled || IsBlank(printer.ConnectionValue1))
    return finish("printer_not_configured");
  LogLine("InterimBillService (stand-in): no bill template yet; nothing printed");
  finish("print_failed");
}

nlohmann::ordered_json TInterimBillService::ResultToJson(const TInterimBillResult& r) {
  return {{"ok", true},           {"code", r.Code},       {"printed", r.Code == "printed"},
          {"tableOrderId", r.TableOrderId}, {"orderId", r.OrderId}, {"revision", r.Revision},
          {"printedAgoSec", r.PrintedAgoSec}};
}

std::optional<nlohmann::ordered_json> TInterimBillService::SummaryToJson(const std::string& tableOrderId) {
  const std::string id = TrimText(tableOrderId);
  if (id.empty()) return std::nullopt;
  TActiveTableOrderSnapshot snapshot;
  TTableOrderRepository().GetTableIdOfTableOrder(id, snapshot);
  if (!snapshot.Found || snapshot.Lines.empty()) return std::nullopt;
  TOrderDraft draft;
  TReceiptTableContextService::FillTableContext(draft, snapshot.TableId);
  return nlohmann::ordered_json{{"ok", true},
                                {"tableOrderId", snapshot.TableOrderId},
                                {"orderId", snapshot.OrderId},
                                {"revision", snapshot.LocalRevision},
                                {"tableId", snapshot.TableId},
                                {"tableName", draft.TableName},
                                {"totalAmount", std::to_string(snapshot.TotalAmount)},
                                {"currencyCode", TStoreContextService::GetCurrencyCode()},
                                {"priorPayments", nlohmann::ordered_json::array()}};
}

void TInterimBillService::ParsePriorPaymentsJson(const nlohmann::json* items,
                                                 std::vector<TTablePriorPaymentEntry>& entries) {
  entries.clear();
  if (!items || !items->is_array()) return;
  auto text = [](const nlohmann::json& o, const char* key) -> std::string {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return std::string();
    if (it->is_string()) return it->get<std::string>();
    return it->dump();
  };
  for (const nlohmann::json& item : *items) {
    if (!item.is_object()) continue;
    TTablePriorPaymentEntry e;
    e.SettlementKind = text(item, "settlementKind");
    e.DisplayLabel = text(item, "displayLabel");
    e.PaymentMethod = text(item, "paymentMethod");
    e.Amount = TryStrToInt64(TrimText(text(item, "amount"))).value_or(0);
    e.ApprovalNo = text(item, "approvalNo");
    if (!TAppClock::TryParseTimestamp(text(item, "paidAt"), e.PaidAt)) e.PaidAt = 0;
    e.PartialOrderId = text(item, "partialOrderId");
    entries.push_back(std::move(e));
  }
}

void TInterimBillService::ResetForStandIn() {
  std::lock_guard<std::mutex> g(g_requestLock);
  g_requests.clear();
}

}  // namespace varnel
