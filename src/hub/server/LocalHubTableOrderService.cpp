// The table-order JSON, the reads, and the writes and appends of sub
// terminals (and of the web-order loop, with the hub-only checks off).
#include "hub/server/LocalHubTableOrderService.h"

#include <cmath>
#include <limits>
#include <set>
#include <tuple>
#include <vector>

#include "core/AppClock.h"
#include "core/AppDbUtils.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/JsonInput.h"
#include "core/SafeFormat.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/ValueLimits.h"
#include "hub/LocalHubEditLockService.h"
#include "hub/LocalHubSubTableGuard.h"
#include "hub/MultiPosSettingsService.h"
#include "hub/server/HubJson.h"
#include "sales/CartService.h"
#include "sales/flow/SalesFlowService.h"
#include "tables/TableLayoutRepository.h"
#include "weborders/WebOrderSettingsService.h"

namespace varnel {

namespace {

using ojson = nlohmann::ordered_json;

TLocalHubWriteResult& Refuse(TLocalHubWriteResult& r, int status, const std::string& err) {
  r.Status = status;
  r.Err = err;
  r.HasAnswer = false;
  return r;
}

TLocalHubWriteResult& Answer(TLocalHubWriteResult& r, int status, const std::string& err, ojson answer) {
  r.Status = status;
  r.Err = err;
  r.Answer = std::move(answer);
  r.HasAnswer = true;
  return r;
}

ojson Failure(const std::string& err) { return ojson{{"ok", false}, {"err", err}}; }

// The table order with "ok" (and "err") after its items.
ojson OrderAnswer(const TActiveTableOrderSnapshot& s, bool ok, const std::string& err = std::string()) {
  ojson j = TLocalHubTableOrderService::TableOrderToJson(s);
  j["ok"] = ok;
  if (!ok) j["err"] = err;
  return j;
}

// The refusal of a line, or false when the line may go into the cart.
bool RefuseLine(const TLocalHubLineJson& l, TLocalHubWriteResult& r) {
  if (TLocalHubTableOrderService::MenuTracksRemainingQty(l.MenuId)) {
    Answer(r, 403, "remaining_qty_main_only",
           ojson{{"ok", false}, {"err", "remaining_qty_main_only"}, {"message", "이 메뉴는 메인 POS에서 주문할 수 있습니다."}});
    return true;
  }
  if (l.Quantity < 1) {
    Answer(r, 400, "invalid_quantity",
           ojson{{"ok", false}, {"err", "invalid_quantity"}, {"message", "수량은 1 이상이어야 합니다."}});
    return true;
  }
  return false;
}

std::vector<const nlohmann::json*> BodyItems(const nlohmann::json& body) {
  std::vector<const nlohmann::json*> items;
  if (auto it = body.find("items"); it != body.end() && it->is_array())
    for (const auto& item : *it)
      if (item.is_object()) items.push_back(&item);
  return items;
}

TOrderDiscountState BodyOrderDiscount(const nlohmann::json& body, const TActiveTableOrderSnapshot& previous) {
  if (!HubJsonHas(body, "orderDiscountKind")) return previous.Found ? previous.OrderDiscount : TOrderDiscountState{};
  TOrderDiscountState d;
  d.Kind = TextToDiscountKind(HubJsonText(body, "orderDiscountKind"));
  d.Value = HubJsonInt64(body, "orderDiscountValue", 0);
  d.Reason = HubJsonText(body, "orderDiscountReason");
  return d;
}

bool SameDiscount(const TLineDiscountState& a, const TLineDiscountState& b) {
  return a.Kind == b.Kind && a.Value == b.Value && a.MinQuantity == b.MinQuantity && a.Reason == b.Reason;
}

bool SameOption(const TTableOrderLineOptionSnapshot& a, const TCartLineOption& b) {
  return a.OptionGroupId == b.OptionGroupId && a.OptionItemId == b.OptionItemId &&
         a.OptionGroupName == b.OptionGroupName && a.OptionItemName == b.OptionItemName &&
         a.PriceDelta == b.PriceDelta && a.Quantity == b.Quantity;
}

// The sub-access guard of a table; true (with the answer) when it is blocked.
bool Blocked(const std::string& tableId, const TActiveTableOrderSnapshot& previous, TLocalHubWriteResult& r) {
  const bool hasSplit = previous.Found && TTableOrderRepository().HasOpenSplitSettlement(previous.TableOrderId);
  const TSubTableBlockReason reason = TLocalHubSubTableGuard::GetTableBlockReason(tableId, hasSplit);
  if (reason == TSubTableBlockReason::None) return false;
  const std::string text = TLocalHubSubTableGuard::BlockReasonText(reason);
  Answer(r, 403, text, Failure(text));
  return true;
}

bool ForeignLock(const std::string& tableId, const TActiveTableOrderSnapshot& previous, const std::string& terminalId,
                 TLocalHubWriteResult& r) {
  std::string ownerId, ownerName;
  if (!TLocalHubEditLockService::FindForeignLock(tableId, previous.TableOrderId, terminalId, ownerId, ownerName))
    return false;
  Answer(r, 409, "edit_lock_held",
         ojson{{"ok", false}, {"err", "edit_lock_held"}, {"ownerTerminalId", ownerId}, {"ownerTerminalName", ownerName}});
  return true;
}

// Saves the cart as the table's active order and answers with what was stored.
void SaveAndAnswer(TSalesFlowService& flow, const std::string& tableId, int32_t guestCount, int64_t expected,
                   int successStatus, TLocalHubWriteResult& r) {
  int64_t newRevision = 0;
  bool saved = false;
  // The kitchen job the answer promises is stored with the order it prints.
  DbWrite([&] {
    saved = flow.SaveCurrentTableOrder(TStoreContextService::GetStoreId(), tableId, guestCount, "table", "pos",
                                       expected, newRevision);
    if (saved) TLocalHubTableOrderService::RecordDeferredKitchenJob(tableId, r.Previous);
  });
  TActiveTableOrderSnapshot current;
  TTableOrderRepository().LoadActiveTableOrder(tableId, current);
  if (!saved) {
    Answer(r, 409, "revision_conflict", OrderAnswer(current, false, "revision_conflict"));
    return;
  }
  r.KitchenPrintWanted = true;
  Answer(r, successStatus, std::string(), OrderAnswer(current, true));
}

void LogWrite(const char* what, const std::string& tableId, const TLocalHubWriteResult& r, uint64_t start) {
  LogElapsed(FormatSafe("LocalHub.%s table=%s http=%d err=%s", {what, tableId, r.Status, r.Err}), start);
}

// The checks a write and an append share: grace, web-order mode, body, terminal.
bool CommonChecks(const nlohmann::json* body, bool checkWebOrderMode, TLocalHubWriteResult& r,
                  std::string& terminalId) {
  if (!TMultiPosSettingsService::IsWriteAllowed()) {
    Refuse(r, 403, "write_forbidden_grace_expired");
    return false;
  }
  if (checkWebOrderMode && TWebOrderSettingsService::AreHubWritesBlocked()) {
    Refuse(r, 403, "write_forbidden_web_order_mode");
    return false;
  }
  if (!body || !body->is_object()) {
    Refuse(r, 400, "body_required");
    return false;
  }
  terminalId = TrimText(HubJsonText(*body, "terminalId"));
  if (terminalId.empty()) {
    Refuse(r, 400, "terminalId_required");
    return false;
  }
  return true;
}

constexpr int64_t kInt32Min = std::numeric_limits<int32_t>::min();
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
// Any amount, and a line's whole amount, in minor units: far above a real
// bill, far below where the totals would overflow.
constexpr int64_t kMaxAmount = kMaxAmountMinor;

// A member that is a JSON number must be whole and within [lo, hi]; other
// values keep the default the reader gives them.
bool NumberInRange(const nlohmann::json& object, const char* name, int64_t lo, int64_t hi) {
  int64_t ignored = 0;
  std::string error;
  return ReadJsonInt64IfNumber(object, name, lo, hi, ignored, error);
}

// The line's discounts take no more than its gross amount, each and both
// together; a percent is at most 100 even while its minimum quantity is not met.
bool LineDiscountsFit(const TLocalHubLineJson& line, int64_t gross) {
  int64_t taken = 0;
  for (const TLineDiscountState* d : {&line.AutoDiscount, &line.ManualDiscount}) {
    const bool applies = d->Kind != dkNone && line.Quantity >= d->MinQuantity;
    if (!IsDiscountWithinBase(d->Kind, d->Value, applies ? gross : kMaxAmount)) return false;
    if (applies) taken += CalcDiscountAmount(d->Kind, d->Value, gross);
  }
  return taken <= gross;
}

bool LineNumbersInRange(const nlohmann::json& item) {
  if (TLocalHubTableOrderService::LineTextOutOfRange(item)) return false;
  for (const auto& [name, lo, hi] : std::initializer_list<std::tuple<const char*, int64_t, int64_t>>{
           {"unitPrice", 0, kMaxAmount},
           {"quantity", kInt32Min, kInt32Max},
           {"autoDiscountValue", 0, kMaxAmount},
           {"autoDiscountMinQuantity", 0, kInt32Max},
           {"manualDiscountValue", 0, kMaxAmount}})
    if (!NumberInRange(item, name, lo, hi)) return false;
  if (auto it = item.find("options"); it != item.end() && it->is_array())
    for (const auto& o : *it)
      if (!NumberInRange(o, "priceDelta", 0, kMaxAmount) || !NumberInRange(o, "quantity", 0, kInt32Max))
        return false;
  // The line's whole amount, as the cart will count it.
  const TLocalHubLineJson line = TLocalHubTableOrderService::ReadLineJson(item, false);
  __int128 each = line.UnitPrice;
  for (const TCartLineOption& o : line.Options) each += static_cast<__int128>(o.PriceDelta) * o.Quantity;
  const __int128 whole = each * line.Quantity;
  if (whole > kMaxAmount || whole < -kMaxAmount) return false;
  // A quantity below 1 is refused with its own code later.
  return line.Quantity < 1 || LineDiscountsFit(line, static_cast<int64_t>(whole));
}

// Numbers a write or an append carries, refused when out of range before
// anything is read from or written to the store.
bool BodyValuesInRange(const nlohmann::json& body) {
  if (!NumberInRange(body, "guestCount", 0, kInt32Max) || !NumberInRange(body, "orderDiscountValue", 0, kMaxAmount))
    return false;
  if (HubJsonTextOutOfRange(body, {{"terminalId", THubText::Id},
                                   {"tableId", THubText::Id},
                                   {"orderDiscountKind", THubText::Id},
                                   {"orderDiscountReason", THubText::Free}}))
    return false;
  // A revision beyond 64 bits is no revision at all ("expectedRevision_required"); a fraction is refused here.
  if (auto it = body.find("expectedRevision");
      it != body.end() && it->is_number_float() && it->get<double>() != std::trunc(it->get<double>()))
    return false;
  if (auto it = body.find("items"); it != body.end() && it->is_array())
    for (const auto& item : *it)
      if (item.is_object() && !LineNumbersInRange(item)) return false;
  return true;
}

// An order discount the body sets takes no more than the lines it is taken
// from (their amounts after the line discounts).
bool OrderDiscountFits(const nlohmann::json& body, const TCartService& cart) {
  if (!HubJsonHas(body, "orderDiscountKind")) return true;
  __int128 lines = 0;
  for (const auto& line : cart.Lines) lines += line->NetLineAmount();
  const TOrderDiscountState d = BodyOrderDiscount(body, TActiveTableOrderSnapshot{});
  return IsDiscountWithinBase(d.Kind, d.Value, lines > kMaxAmount ? kMaxAmount : static_cast<int64_t>(lines));
}

// A line id the body names twice, or one that belongs to another table
// order, would collide in the store: refused with the hub's own code.
bool LineIdsConflict(const nlohmann::json& body, const TActiveTableOrderSnapshot& previous, TLocalHubWriteResult& r) {
  std::set<std::string> own, seen;
  for (const TTableOrderLineSnapshot& l : previous.Lines) own.insert(l.TableOrderItemId);
  for (const nlohmann::json* item : BodyItems(body)) {
    const std::string id = TrimText(HubJsonText(*item, "tableOrderItemId"));
    if (id.empty()) continue;
    if (!seen.insert(id).second) {
      Refuse(r, 400, "invalid_request");
      return true;
    }
    if (own.count(id)) continue;
    const int64_t elsewhere = TAppDbUtils::ScalarInt(
        "SELECT COUNT(*) FROM table_order_items WHERE table_order_item_id = :id",
        [&](TSqlQuery& q) { q.ParamByName("id").SetAsString(id); });
    if (elsewhere > 0) {
      Refuse(r, 409, "item_id_conflict");
      return true;
    }
  }
  return false;
}

}  // namespace

// ---- JSON and reads ------------------------------------------------------------

const char* TLocalHubTableOrderService::LineTextOutOfRange(const nlohmann::json& item) {
  if (const char* member = HubJsonTextOutOfRange(item, {{"tableOrderItemId", THubText::Id},
                                                        {"menuId", THubText::Id},
                                                        {"menuName", THubText::Name},
                                                        {"taxTreatment", THubText::Id},
                                                        {"taxDefinitionId", THubText::Id},
                                                        {"autoDiscountKind", THubText::Id},
                                                        {"autoDiscountReason", THubText::Free},
                                                        {"manualDiscountKind", THubText::Id},
                                                        {"manualDiscountReason", THubText::Free}}))
    return member;
  if (auto it = item.find("options"); item.is_object() && it != item.end() && it->is_array())
    for (const auto& o : *it)
      if (const char* member = HubJsonTextOutOfRange(o, {{"optionGroupId", THubText::Id},
                                                         {"optionItemId", THubText::Id},
                                                         {"optionGroupName", THubText::Name},
                                                         {"optionName", THubText::Name}}))
        return member;
  return nullptr;
}

TLocalHubLineJson TLocalHubTableOrderService::ReadLineJson(const nlohmann::json& item, bool optionObjectsOnly) {
  TLocalHubLineJson l;
  l.LineId = TrimText(HubJsonText(item, "tableOrderItemId"));
  l.MenuId = HubJsonText(item, "menuId");
  l.MenuName = HubJsonText(item, "menuName");
  l.UnitPrice = HubJsonInt64(item, "unitPrice", 0);
  l.Quantity = HubJsonInt32(item, "quantity", 1);
  l.TaxTreatment = TaxTreatmentFromText(HubJsonText(item, "taxTreatment"));
  l.TaxDefinitionId = HubJsonText(item, "taxDefinitionId");
  if (auto it = item.find("options"); it != item.end() && it->is_array())
    for (const auto& o : *it) {
      if (optionObjectsOnly && !o.is_object()) continue;
      TCartLineOption option;
      if (o.is_object()) {
        option.OptionGroupId = HubJsonText(o, "optionGroupId");
        option.OptionItemId = HubJsonText(o, "optionItemId");
        option.OptionGroupName = HubJsonText(o, "optionGroupName");
        option.OptionItemName = HubJsonText(o, "optionName");
        option.PriceDelta = HubJsonInt64(o, "priceDelta", 0);
        option.Quantity = HubJsonInt32(o, "quantity", 1);
      }
      l.Options.push_back(option);
    }
  l.AutoDiscount.Source = dsAutoMenuRule;
  l.AutoDiscount.Kind = TextToDiscountKind(HubJsonText(item, "autoDiscountKind"));
  l.AutoDiscount.Value = HubJsonInt64(item, "autoDiscountValue", 0);
  l.AutoDiscount.Reason = HubJsonText(item, "autoDiscountReason");
  l.AutoDiscount.MinQuantity = HubJsonInt32(item, "autoDiscountMinQuantity", 0);
  l.ManualDiscount.Source = dsManual;
  l.ManualDiscount.Kind = TextToDiscountKind(HubJsonText(item, "manualDiscountKind"));
  l.ManualDiscount.Value = HubJsonInt64(item, "manualDiscountValue", 0);
  l.ManualDiscount.Reason = HubJsonText(item, "manualDiscountReason");
  return l;
}

void TLocalHubTableOrderService::AppendLineToCart(TCartService& cart, const TLocalHubLineJson& l) {
  cart.AppendLine(l.MenuId, l.MenuName, l.UnitPrice, l.Options, l.Quantity, l.AutoDiscount, l.ManualDiscount, l.LineId,
                  l.TaxTreatment, l.TaxDefinitionId);
}

nlohmann::ordered_json TLocalHubTableOrderService::TableOrderToJson(const TActiveTableOrderSnapshot& s) {
  ojson items = ojson::array();
  for (const TTableOrderLineSnapshot& l : s.Lines) items.push_back(HubLineToJson(l.TableOrderItemId, l));
  ojson j = TableOrderHeadToJson<ojson>(s);
  j["items"] = std::move(items);
  return j;
}

nlohmann::ordered_json TLocalHubTableOrderService::ListTablesJson() {
  const uint64_t start = GetTickCount64();
  const std::string storeId = TStoreContextService::GetStoreId();
  DbWrite([] { TTableOrderRepository().CloseStaleActiveTableOrders(); });
  ojson tables = ojson::array();
  auto layouts = TTableLayoutRepository::Create();
  for (const TTableLayoutInfo& layout : layouts->ListLayouts(storeId))
    for (const TTableInfo& t : layouts->ListTables(layout.LayoutId)) {
      const TSubTableBlockReason reason = TLocalHubSubTableGuard::GetTableBlockReason(t.TableId, t.HasDutchPay);
      ojson table{{"tableId", t.TableId},
                  {"layoutId", t.LayoutId},
                  {"layoutName", layout.Name},
                  {"tableName", t.TableName},
                  {"sortOrder", t.SortOrder},
                  {"layoutGridColumns", layout.GridColumns},
                  {"layoutGridRows", layout.GridRows},
                  {"gridPage", t.GridPage},
                  {"gridCol", t.GridCol},
                  {"gridRow", t.GridRow},
                  {"gridColSpan", t.GridColSpan},
                  {"gridRowSpan", t.GridRowSpan},
                  {"hasActiveOrder", t.HasActiveOrder},
                  {"tableOrderId", t.HasActiveOrder ? t.TableOrderId : std::string()},
                  {"revision", t.Revision},
                  {"guestCount", t.GuestCount},
                  {"totalAmount", t.TotalAmount},
                  {"statusText", t.StatusText},
                  {"orderStartedAt", t.OrderStartedAt},
                  {"itemSummary", t.ItemSummary},
                  {"hasDutchPay", t.HasDutchPay},
                  {"subAccessBlocked", reason != TSubTableBlockReason::None}};
      if (reason != TSubTableBlockReason::None)
        table["subAccessBlock"] = TLocalHubSubTableGuard::BlockReasonText(reason);
      auto lock = TLocalHubEditLockService::TableLockJson(t.TableId, t.TableOrderId);
      table["editLock"] = lock ? *lock : ojson{{"held", false}};
      tables.push_back(std::move(table));
    }
  LogElapsed(FormatSafe("LocalHub.ListTablesJson count=%d", {static_cast<int64_t>(tables.size())}), start);
  return tables;
}

nlohmann::ordered_json TLocalHubTableOrderService::ChangelogJson(const std::string& since) {
  std::string from = TrimText(since);
  if (from.empty()) from = "1970-01-01 00:00:00";
  std::vector<TActiveTableOrderSnapshot> rows;
  TTableOrderRepository().ListTableOrdersUpdatedSince(TStoreContextService::GetStoreId(), from, rows);
  ojson changes = ojson::array();
  for (const auto& s : rows)
    changes.push_back(ojson{{"tableOrderId", s.TableOrderId},
                            {"tableId", s.TableId},
                            {"status", s.Status},
                            {"revision", s.LocalRevision},
                            {"updatedAt", s.UpdatedAt},
                            {"guestCount", s.GuestCount},
                            {"totalAmount", s.TotalAmount}});
  return changes;
}

nlohmann::ordered_json TLocalHubTableOrderService::GetTableOrderJson(const std::string& tableOrderId, int& status) {
  status = 200;
  TTableOrderRepository repo;
  TActiveTableOrderSnapshot s;
  repo.GetTableIdOfTableOrder(tableOrderId, s);
  if (!s.Found) {
    status = 404;
    return Failure("not_found");
  }
  const TSubTableBlockReason reason =
      TLocalHubSubTableGuard::GetTableBlockReason(s.TableId, repo.HasOpenSplitSettlement(s.TableOrderId));
  if (reason != TSubTableBlockReason::None) {
    status = 403;
    return Failure(TLocalHubSubTableGuard::BlockReasonText(reason));
  }
  return OrderAnswer(s, true);
}

bool TLocalHubTableOrderService::MenuTracksRemainingQty(const std::string& menuId) {
  if (menuId.empty()) return false;
  return TAppDbUtils::ScalarInt("SELECT track_remaining_qty FROM menus WHERE menu_id = :id",
                                [&](TSqlQuery& q) { q.ParamByName("id").SetAsString(menuId); }) != 0;
}

bool TLocalHubTableOrderService::SavedLineUnchanged(const TTableOrderLineSnapshot& saved, const TCartLine& line) {
  if (line.MenuId != saved.MenuId || line.MenuName != saved.MenuName || line.UnitPrice != saved.UnitPrice) return false;
  if (line.TaxTreatment != saved.TaxTreatment || line.TaxDefinitionId != saved.TaxDefinitionId) return false;
  if (!SameDiscount(line.AutoDiscount, saved.AutoDiscount) || !SameDiscount(line.ManualDiscount, saved.ManualDiscount))
    return false;
  if (line.Options.size() != saved.Options.size()) return false;
  std::vector<bool> used(line.Options.size(), false);
  for (const auto& o : saved.Options) {
    bool matched = false;
    for (size_t i = 0; i < line.Options.size() && !matched; ++i)
      if (!used[i] && SameOption(o, line.Options[i])) used[i] = matched = true;
    if (!matched) return false;
  }
  return true;
}

// ---- writes ----------------------------------------------------------------------

TLocalHubWriteResult TLocalHubTableOrderService::WriteTableOrder(const nlohmann::json* body, bool create,
                                                                 bool bypassHubChecks) {
  const uint64_t start = GetTickCount64();
  TLocalHubWriteResult r;
  std::string terminalId;
  if (!CommonChecks(body, !bypassHubChecks, r, terminalId)) return r;
  if (!BodyValuesInRange(*body)) return Refuse(r, 400, "invalid_request");
  std::string tableId = TrimText(HubJsonText(*body, "tableId"));
  const int32_t guestCount = HubJsonInt32(*body, "guestCount", 0);
  int64_t expected = -1;
  if (!create && (!HubJsonTryInt64(*body, "expectedRevision", expected) || expected < 0))
    return Refuse(r, 400, "expectedRevision_required");

  TTableOrderRepository repo;
  if (!create && tableId.empty()) {
    TActiveTableOrderSnapshot byId;
    repo.GetTableIdOfTableOrder(TrimText(HubJsonText(*body, "tableOrderId")), byId);
    if (byId.Found) tableId = byId.TableId;
  }
  if (tableId.empty()) return Refuse(r, 400, "tableId_required");
  repo.LoadActiveTableOrder(tableId, r.Previous);
  const TActiveTableOrderSnapshot& previous = r.Previous;
  // The store holds no order of a table it does not have.
  if (create && !previous.Found && !repo.TableExists(tableId)) return Refuse(r, 404, "table_not_found");

  if (Blocked(tableId, previous, r)) return r;
  if (create && previous.Found)
    return Answer(r, 409, "table_already_has_active_order",
                  OrderAnswer(previous, false, "table_already_has_active_order"));
  if (!create && !previous.Found) return Refuse(r, 404, "not_found");
  if (!create && expected == 0) return Answer(r, 409, "invalid_revision", Failure("invalid_revision"));
  if (!create && previous.LocalRevision != expected)
    return Answer(r, 409, "revision_conflict", OrderAnswer(previous, false, "revision_conflict"));
  if (!bypassHubChecks && ForeignLock(tableId, previous, terminalId, r)) return r;
  if (LineIdsConflict(*body, previous, r)) return r;

  TSalesFlowService flow;
  if (previous.Found) {
    int32_t restoredGuests = 0;
    flow.RestoreActiveTableOrder(tableId, restoredGuests);
    flow.Cart->Clear();
  }
  for (const nlohmann::json* item : BodyItems(*body)) {
    const TLocalHubLineJson line = TLocalHubTableOrderService::ReadLineJson(*item, false);
    if (RefuseLine(line, r)) return r;
    TLocalHubTableOrderService::AppendLineToCart(*flow.Cart, line);
  }
  // A sub terminal may add lines and raise quantities, never remove, lower or change what was saved.
  for (const TTableOrderLineSnapshot& saved : previous.Lines) {
    TCartLine* line = nullptr;
    if (!flow.Cart->TryFindLine(saved.TableOrderItemId, line) || line->Quantity < saved.Quantity ||
        !SavedLineUnchanged(saved, *line))
      return Refuse(r, 403, "saved_item_reduction_main_only");
  }
  if (flow.Cart->GetLineCount() < 1) return Refuse(r, 400, "items_required");
  if (!OrderDiscountFits(*body, *flow.Cart)) return Refuse(r, 400, "invalid_request");
  flow.Cart->SetOrderDiscount(BodyOrderDiscount(*body, previous));
  SaveAndAnswer(flow, tableId, guestCount, expected, create ? 201 : 200, r);
  LogWrite("WriteTableOrder", tableId, r, start);
  return r;
}

TLocalHubWriteResult TLocalHubTableOrderService::AppendTableOrder(const std::string& tableOrderId,
                                                                  const nlohmann::json* body) {
  const uint64_t start = GetTickCount64();
  TLocalHubWriteResult r;
  std::string terminalId;
  if (!CommonChecks(body, true, r, terminalId)) return r;
  if (!BodyValuesInRange(*body)) return Refuse(r, 400, "invalid_request");
  std::string tableId = TrimText(HubJsonText(*body, "tableId"));
  int32_t guestCount = HubJsonInt32(*body, "guestCount", 0);

  TTableOrderRepository repo;
  if (!tableId.empty()) {
    repo.LoadActiveTableOrder(tableId, r.Previous);
  } else {
    repo.GetTableIdOfTableOrder(tableOrderId, r.Previous);
    // The path may name the table itself.
    if (!r.Previous.Found && !IsBlank(tableOrderId)) repo.LoadActiveTableOrder(tableOrderId, r.Previous);
  }
  const TActiveTableOrderSnapshot& previous = r.Previous;
  if (previous.Found) tableId = previous.TableId;
  if (tableId.empty()) return Refuse(r, 400, "tableId_required");
  if (!previous.Found) return Refuse(r, 404, "not_found");
  if (Blocked(tableId, previous, r)) return r;
  if (ForeignLock(tableId, previous, terminalId, r)) return r;
  if (LineIdsConflict(*body, previous, r)) return r;

  TSalesFlowService flow;
  int32_t restoredGuests = 0;
  flow.RestoreActiveTableOrder(tableId, restoredGuests);
  if (guestCount < 1) guestCount = restoredGuests;
  int accepted = 0, alreadyThere = 0;
  for (const nlohmann::json* item : BodyItems(*body)) {
    const TLocalHubLineJson line = TLocalHubTableOrderService::ReadLineJson(*item, false);
    if (RefuseLine(line, r)) return r;
    TCartLine* existing = nullptr;
    // A retried append carries the ids it was given the first time.
    if (!line.LineId.empty() && flow.Cart->TryFindLine(line.LineId, existing)) {
      ++alreadyThere;
      continue;
    }
    TLocalHubTableOrderService::AppendLineToCart(*flow.Cart, line);
    ++accepted;
  }
  if (accepted == 0) {
    if (alreadyThere == 0) return Refuse(r, 400, "items_required");
    Answer(r, 200, std::string(), OrderAnswer(previous, true));
    LogWrite("AppendTableOrder (already applied)", tableId, r, start);
    return r;
  }
  if (!OrderDiscountFits(*body, *flow.Cart)) return Refuse(r, 400, "invalid_request");
  flow.Cart->SetOrderDiscount(BodyOrderDiscount(*body, previous));
  SaveAndAnswer(flow, tableId, guestCount, previous.LocalRevision, 200, r);
  LogWrite("AppendTableOrder", tableId, r, start);
  return r;
}

TLocalHubWriteResult TLocalHubTableOrderService::CancelTableOrder(const std::string&, const nlohmann::json*) {
  TLocalHubWriteResult r;
  return Refuse(r, 403, "cancel_forbidden_main_only");
}

}  // namespace varnel
