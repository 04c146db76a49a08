// STAND-INS for kitchen printing and interim bills; see the header.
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

std::mutex g_sinkLock;
TKitchenPrintService::TTicketSink g_sink;

bool SendBatch(const TKitchenTicketBatch& batch, std::string& error) {
  TKitchenPrintService::TTicketSink sink;
  {
    std::lock_guard<std::mutex> g(g_sinkLock);
    sink = g_sink;
  }
  if (sink) return sink(batch, error);
  LogLine("KitchenPrintService (stand-in): " + std::string(batch.IsVoid ? "VOID" : "ADD") +
          " ticket order=" + batch.OrderId + " lines=" + std::to_string(batch.Lines.size()));
  return true;
}

// The line key of a snapshot line or a cart line (their options name the same members).
template <class TOption>
std::string KeyOf(const std::string& menuId, int64_t unitPrice, const std::vector<TOption>& options) {
  std::vector<std::string> ids;
  std::vector<int32_t> qty;
  for (const auto& o : options) {
    ids.push_back(o.OptionItemId);
    qty.push_back(o.Quantity);
  }
  return TKitchenPrintService::LineKey(menuId, unitPrice, ids, qty);
}

bool PrintDelta(const TOrderDraft& order, const TActiveTableOrderSnapshot& previous, std::string& error,
                const TCartLineList* currentLines, bool throughPool) {
  error.clear();
  if (TMultiPosSettingsService::GetRole() == TMultiPosRole::Sub) return true;
  std::map<std::string, int64_t> before, now;
  std::map<std::string, TKitchenTicketLine> firstBefore, firstNow;
  std::vector<std::string> orderBefore, orderNow;
  if (previous.Found)
    for (const auto& l : previous.Lines) {
      const std::string key = KeyOf(l.MenuId, l.UnitPrice, l.Options);
      if (!firstBefore.count(key)) {
        firstBefore[key] = {key, l.MenuId, l.MenuName, 0};
        orderBefore.push_back(key);
      }
      before[key] += l.Quantity;
    }
  if (currentLines)
    for (const auto& l : *currentLines) {
      if (!l) continue;
      const std::string key = KeyOf(l->MenuId, l->UnitPrice, l->Options);
      if (!firstNow.count(key)) {
        firstNow[key] = {key, l->MenuId, l->MenuName, 0};
        orderNow.push_back(key);
      }
      now[key] += l->Quantity;
    }
  TKitchenTicketBatch voids{order.OrderId, order.TableId, order.TableName, true, throughPool, {}};
  TKitchenTicketBatch adds{order.OrderId, order.TableId, order.TableName, false, throughPool, {}};
  for (const std::string& key : orderBefore)
    if (const int64_t v = before[key] - (now.count(key) ? now[key] : 0); v >= 1) {
      TKitchenTicketLine line = firstBefore[key];
      line.Quantity = static_cast<int32_t>(v);
      voids.Lines.push_back(line);
    }
  for (const std::string& key : orderNow)
    if (const int64_t a = now[key] - (before.count(key) ? before[key] : 0); a >= 1) {
      TKitchenTicketLine line = firstNow[key];
      line.Quantity = static_cast<int32_t>(a);
      adds.Lines.push_back(line);
    }
  if (voids.Lines.empty() && adds.Lines.empty()) {
    LogLine("KitchenPrintService: no kitchen delta to print");
    return true;
  }
  bool ok = true;
  if (!voids.Lines.empty() && !SendBatch(voids, error)) ok = false;
  if (!adds.Lines.empty()) {
    std::string addError;
    if (!SendBatch(adds, addError)) {
      ok = false;
      error = TrimText(error).empty() ? addError : error + "\r\n\r\n" + addError;
    }
  }
  return ok;
}

struct TRecordedRequest {
  std::string Code;
  int64_t Revision = 0;
};

std::mutex g_requestLock;
std::map<std::string, TRecordedRequest> g_requests;

}  // namespace

std::string TKitchenPrintService::LineKey(const std::string& menuId, int64_t unitPrice,
                                          const std::vector<std::string>& optionItemIds,
                                          const std::vector<int32_t>& optionQuantities) {
  std::string key = menuId + "#" + std::to_string(unitPrice);
  for (size_t i = 0; i < optionItemIds.size(); ++i)
    key += "|" + optionItemIds[i] + ":" + std::to_string(i < optionQuantities.size() ? optionQuantities[i] : 0);
  return key;
}

bool TKitchenPrintService::PrintDeltaNow(const TOrderDraft& order, const TActiveTableOrderSnapshot& previous,
                                         std::string& error, const TCartLineList* currentLines) {
  return PrintDelta(order, previous, error, currentLines, false);
}

bool TKitchenPrintService::EnqueueDelta(const TOrderDraft& order, const TActiveTableOrderSnapshot& previous,
                                        std::string& error, const TCartLineList* currentLines) {
  return PrintDelta(order, previous, error, currentLines, true);
}

void TKitchenPrintService::SetTicketSinkForStandIn(TTicketSink sink) {
  std::lock_guard<std::mutex> g(g_sinkLock);
  g_sink = std::move(sink);
}

bool TKitchenPrintRepository::HasSnapshots(const std::string& orderId) {
  if (IsBlank(orderId)) return false;
  return TAppDbUtils::ScalarInt("SELECT 1 FROM kitchen_route_snapshots WHERE order_id = :oid LIMIT 1",
                                [&](TSqlQuery& q) { q.ParamByName("oid").SetAsString(orderId); }) != 0;
}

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
