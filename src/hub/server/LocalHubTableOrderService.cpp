// The table-order JSON, the reads, and the writes and appends of sub
// terminals (and of the web-order loop, with the hub-only checks off).
#include "hub/server/LocalHubTableOrderService.h"

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include "core/AppClock.h"
#include "core/AppCrypto.h"
#include "core/AppDbUtils.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/JsonInput.h"
#include "core/SafeFormat.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/ValueLimits.h"
#include "data/OrderRule.h"
#include "hub/LocalHubEditLockService.h"
#include "hub/LocalHubSubTableGuard.h"
#include "hub/MultiPosSettingsService.h"
#include "hub/server/HubJson.h"
#include "hub/server/LocalHubMenuCatalog.h"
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

// A write that stored the order is written each time; one that stored
// nothing (refused, or answered as applied already) a device can send
// again and again: counted for it by its outcome.
void LogWrite(const char* what, const std::string& tableId, const TLocalHubWriteResult& r, uint64_t start) {
  const std::string line = FormatSafe("LocalHub.%s table=%s http=%d err=%s", {what, tableId, r.Status, r.Err});
  if (r.KitchenPrintWanted)
    LogElapsed(line, start);
  else
    LogDeviceElapsed(FormatSafe("LocalHub.%s http=%d err=%s", {what, r.Status, r.Err}), line, start);
}

// The checks a write and an append share: grace, web-order mode, body, terminal.
bool CommonChecks(const TLocalHubWriteBody& body, bool checkWebOrderMode, TLocalHubWriteResult& r,
                  std::string& terminalId) {
  if (!TMultiPosSettingsService::IsWriteAllowed()) {
    Refuse(r, 403, "write_forbidden_grace_expired");
    return false;
  }
  if (checkWebOrderMode && TWebOrderSettingsService::AreHubWritesBlocked()) {
    Refuse(r, 403, "write_forbidden_web_order_mode");
    return false;
  }
  if (!body.IsObject) {
    Refuse(r, 400, "body_required");
    return false;
  }
  terminalId = TrimText(HubJsonText(body.Json, "terminalId"));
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

// The members of one line object within their widths and kinds; its amounts
// are the order rule's to judge.
bool LineMembersInRange(const nlohmann::json& item) {
  if (TLocalHubTableOrderService::LineTextOutOfRange(item)) return false;
  for (const auto& [name, lo, hi] : std::initializer_list<std::tuple<const char*, int64_t, int64_t>>{
           {"unitPrice", 0, kMaxAmount},
           {"quantity", kInt32Min, kInt32Max},
           {"autoDiscountValue", 0, kMaxAmount},
           {"autoDiscountMinQuantity", 0, kInt32Max},
           {"manualDiscountValue", 0, kMaxAmount}})
    if (!NumberInRange(item, name, lo, hi)) return false;
  if (auto it = item.find("options"); it != item.end() && it->is_array()) {
    // More options than a line holds are refused before they are looked at.
    if (it->size() > kMaxLineOptions) return false;
    for (const auto& o : *it)
      if (!NumberInRange(o, "priceDelta", 0, kMaxAmount) || !NumberInRange(o, "quantity", kInt32Min, kInt32Max))
        return false;
  }
  return true;
}

// Numbers and texts a write or an append carries, and the order rule over
// its own lines, judged before anything is read from or written to the
// store. A line with a quantity below 1 is left to its own refusal
// ("invalid_quantity"), made line by line in its turn.
bool BodyValuesInRange(const nlohmann::json& body, const std::vector<TLocalHubLineJson>& lines) {
  if (!NumberInRange(body, "guestCount", 0, kInt32Max) || !NumberInRange(body, "orderDiscountValue", 0, kMaxAmount))
    return false;
  if (HubJsonTextOutOfRange(body, {{"terminalId", THubText::Id},
                                   {"tableId", THubText::Id},
                                   {"requestId", THubText::Id},
                                   {"orderDiscountKind", THubText::Id},
                                   {"orderDiscountReason", THubText::Free}}))
    return false;
  // A key is text: the number 12345 is no key, nor the same key as "12345".
  if (auto it = body.find("requestId"); it != body.end() && !it->is_null() && !it->is_string()) return false;
  // A revision beyond 64 bits is no revision at all ("expectedRevision_required"); a fraction is refused here.
  if (auto it = body.find("expectedRevision");
      it != body.end() && it->is_number_float() && it->get<double>() != std::trunc(it->get<double>()))
    return false;
  const std::vector<const nlohmann::json*> items = BodyItems(body);
  if (items.size() > kMaxOrderLines) return false;
  for (const nlohmann::json* item : items)
    if (!LineMembersInRange(*item)) return false;
  TOrderRuleCheck rule;
  for (const TLocalHubLineJson& line : lines) {
    if (line.Quantity < 1) continue;
    const int64_t before = rule.GrossTotal();
    if (rule.Add(line) != TOrderRuleBreach::None) return false;
    if (!LineDiscountsFit(line, rule.GrossTotal() - before)) return false;
  }
  return true;
}

// An order discount the body sets takes no more than the lines it is taken
// from (their amounts after the line discounts).
bool OrderDiscountFits(const nlohmann::json& body, const TCartService& cart) {
  if (!HubJsonHas(body, "orderDiscountKind")) return true;
  TWideAmount lines = 0;
  for (const auto& line : cart.Lines) lines += line->NetLineAmount();
  const TOrderDiscountState d = BodyOrderDiscount(body, TActiveTableOrderSnapshot{});
  return IsDiscountWithinBase(d.Kind, d.Value, lines > kMaxAmount ? kMaxAmount : static_cast<int64_t>(lines));
}

// A line id the body names twice, or one that belongs to another table
// order, would collide in the store: refused with the hub's own code.
bool LineIdsConflict(const TLocalHubWriteBody& body, const TActiveTableOrderSnapshot& previous,
                     TLocalHubWriteResult& r) {
  std::set<std::string> own, seen;
  for (const TTableOrderLineSnapshot& l : previous.Lines) own.insert(l.TableOrderItemId);
  for (const TLocalHubLineJson& line : body.Lines) {
    const std::string& id = line.LineId;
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

// The menus of a body that track their remaining quantity, asked once each.
class TTrackedMenus {
 public:
  bool Tracks(const std::string& menuId) {
    auto it = known_.find(menuId);
    if (it == known_.end()) it = known_.emplace(menuId, TLocalHubTableOrderService::MenuTracksRemainingQty(menuId)).first;
    return it->second;
  }

 private:
  std::map<std::string, bool> known_;
};

// The refusal of a line, or false when the line may go into the cart.
bool RefuseLine(const TLocalHubLineJson& l, TTrackedMenus& tracked, TLocalHubWriteResult& r) {
  if (tracked.Tracks(l.MenuId)) {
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

// A sub terminal sells what the main sells, at the main's prices: each line
// it adds, and each stored line whose quantity it raises, must be of a menu
// sold here now, at its price and its options' prices. A stored line sent
// back as stored is not judged again: it keeps the price it was ordered at.
bool RefuseLinesOffCatalog(const std::vector<const TLocalHubLineJson*>& lines, const std::string& tableId,
                           TLocalHubWriteResult& r) {
  if (lines.empty()) return false;
  TMenuCatalogJudge judge(TStoreContextService::GetStoreId());
  // The body's own menus and options, read at once: never the whole catalog.
  std::vector<std::string> menuIds, optionIds;
  for (const TLocalHubLineJson* l : lines) {
    menuIds.push_back(l->MenuId);
    for (const TCartLineOption& o : l->Options) optionIds.push_back(o.OptionItemId);
  }
  judge.Read(menuIds, optionIds);
  for (const TLocalHubLineJson* l : lines) {
    const TMenuLineVerdict verdict = judge.Judge(l->MenuId, l->UnitPrice, l->Options);
    if (verdict == TMenuLineVerdict::Sold) continue;
    const char* why = verdict == TMenuLineVerdict::MenuNotSold    ? "not sold here"
                      : verdict == TMenuLineVerdict::PriceChanged ? "at another price"
                                                                  : "with an option not sold so";
    LogDeviceLine("LocalHub: write refused: menu_changed",
                  FormatSafe("LocalHub: write for table %s refused: menu %s %s (%d sent, %d here)",
                             {LogValue(tableId, 80), LogValue(l->MenuId, 80), why, l->UnitPrice,
                              judge.Menu(l->MenuId).Price}));
    Answer(r, 403, "menu_changed",
           ojson{{"ok", false},
                 {"err", "menu_changed"},
                 {"message", "메뉴 정보가 바뀌었습니다. 메인 POS의 메뉴와 가격으로 주문을 확인한 뒤 다시 보내 주세요."}});
    return true;
  }
  return false;
}

// The whole order the write would store: the order rule over its lines.
// No order outside it is stored, so that every terminal can read what is.
bool RefuseOrderOutsideRule(const TCartService& cart, const std::string& tableId, TLocalHubWriteResult& r) {
  const TOrderRuleBreach breach = OrderRuleBreachOf(cart.Lines);
  if (breach == TOrderRuleBreach::None) return false;
  LogRepeatedLine("LocalHub: write refused: " + OrderRuleBreachText(breach),
                  "LocalHub: write for table " + LogValue(tableId, 80) + " refused: " + OrderRuleBreachText(breach));
  Refuse(r, 400, "invalid_request");
  return true;
}

// ---- the keys of sub terminals' sends (hub_write_requests) ----------------------

// What a write stored under a sub's key.
struct TStoredWrite {
  bool Found = false;
  std::string TableOrderId;
  int64_t Revision = 0;
  int Status = 200;
  std::string SendDigest;  // empty for a key stored before sends had digests
};

// The key of a send: the body's trimmed "requestId" when it is text the hub
// takes (a record id), else none; a key beyond that is refused with the body.
std::string RequestKeyOf(const nlohmann::json& body) {
  auto it = body.find("requestId");
  if (it == body.end() || !it->is_string() || HubJsonTextOutOfRange(body, {{"requestId", THubText::Id}}))
    return std::string();
  return TrimText(it->get<std::string>());
}

// What a key stands for: the route, the order id of an append's path and
// the body as judged.
std::string SendDigestOf(const char* route, const std::string& pathOrderId, const std::string& bodyDigest) {
  return Sha256Hex(std::string(route) + "\n" + TrimText(pathOrderId) + "\n" + bodyDigest);
}

// A key stored for another send: refused with its own answer, nothing written
// (the sub keeps its cart; its next send has a key of its own). A key stored
// before sends had digests counts as the same send.
bool RefuseReusedKey(TLocalHubWriteResult& r, const TStoredWrite& stored, const std::string& sendDigest,
                     const std::string& terminalId, const std::string& requestId) {
  if (stored.SendDigest.empty() || stored.SendDigest == sendDigest) return false;
  LogRepeatedLine("LocalHub: a key sent again with another body",
                  "LocalHub: write refused: terminal " + LogValue(terminalId, 80) + " sent key " +
                      LogValue(requestId, 80) + " again with another body");
  Answer(r, TLocalHubTableOrderService::kKeyReusedStatus, "request_key_reused", Failure("request_key_reused"));
  r.KitchenPrintWanted = false;
  return true;
}

TStoredWrite FindStoredWrite(const std::string& terminalId, const std::string& requestId) {
  TStoredWrite s;
  if (terminalId.empty() || requestId.empty() || !dmDatabase) return s;
  auto q = dmDatabase->NewQuery(
      "SELECT table_order_id, revision, status, body_digest FROM hub_write_requests WHERE terminal_id = :terminal "
      "AND request_id = :request");
  q->ParamByName("terminal").SetAsString(terminalId);
  q->ParamByName("request").SetAsString(requestId);
  q->Open();
  if (!q->Eof()) {
    s.Found = true;
    s.TableOrderId = q->FieldByName("table_order_id").AsString();
    s.Revision = q->FieldByName("revision").AsLargeInt();
    s.Status = static_cast<int>(q->FieldByName("status").AsLargeInt());
    s.SendDigest = q->FieldByName("body_digest").AsString();
  }
  q->Close();
  return s;
}

// Inside the write that stored the order: the key and what it produced; the
// terminal's oldest keys beyond the bound go.
void RecordStoredWrite(const std::string& terminalId, const std::string& requestId, const std::string& sendDigest,
                       const std::string& tableOrderId, int64_t revision, int status) {
  if (terminalId.empty() || requestId.empty()) return;
  TAppDbUtils::ExecBound(
      "INSERT INTO hub_write_requests (terminal_id, request_id, body_digest, table_order_id, revision, status, "
      "created_at) VALUES (:terminal, :request, :digest, :order, :revision, :status, :now)",
      [&](TSqlQuery& q) {
        q.ParamByName("terminal").SetAsString(terminalId);
        q.ParamByName("request").SetAsString(requestId);
        q.ParamByName("digest").SetAsString(sendDigest);
        q.ParamByName("order").SetAsString(tableOrderId);
        q.ParamByName("revision").SetAsLargeInt(revision);
        q.ParamByName("status").SetAsInteger(status);
        q.ParamByName("now").SetAsString(TAppClock::NowIso());
      });
  TAppDbUtils::ExecBound(
      "DELETE FROM hub_write_requests WHERE terminal_id = :terminal AND rowid NOT IN (SELECT rowid FROM "
      "hub_write_requests WHERE terminal_id = :terminal ORDER BY rowid DESC LIMIT :keep)",
      [&](TSqlQuery& q) {
        q.ParamByName("terminal").SetAsString(terminalId);
        q.ParamByName("keep").SetAsInteger(TLocalHubTableOrderService::kRepeatKeysPerDevice);
      });
}

// The answer of a send whose key was stored: the order as that write left
// it, or, once the order moved on (or closed), the id and revision it had.
void AnswerStoredWrite(TLocalHubWriteResult& r, const TStoredWrite& stored) {
  TActiveTableOrderSnapshot order;
  TTableOrderRepository().GetTableIdOfTableOrder(stored.TableOrderId, order);
  r.KitchenPrintWanted = false;
  if (order.Found && order.LocalRevision == stored.Revision)
    Answer(r, stored.Status, std::string(), OrderAnswer(order, true));
  else
    Answer(r, stored.Status, std::string(),
           ojson{{"ok", true}, {"tableOrderId", stored.TableOrderId}, {"revision", stored.Revision}});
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
  LogDeviceElapsed("LocalHub.ListTablesJson",
                   FormatSafe("LocalHub.ListTablesJson count=%d", {static_cast<int64_t>(tables.size())}), start);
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

TLocalHubWriteBody TLocalHubTableOrderService::ReadWriteBody(nlohmann::json body) {
  TLocalHubWriteBody b;
  b.IsObject = body.is_object();
  if (!b.IsObject) return b;
  b.Json = std::move(body);
  for (const nlohmann::json* item : BodyItems(b.Json)) {
    // A body with more lines than an order holds is refused unread.
    if (b.Lines.size() >= kMaxOrderLines) {
      b.Lines.clear();
      return b;
    }
    b.Lines.push_back(ReadLineJson(*item, false));
  }
  b.WithinBounds = BodyValuesInRange(b.Json, b.Lines);
  // Here, off the UI thread: the largest body is dumped once, its members in
  // name order, without its key.
  auto key = b.Json.find("requestId");
  const bool keyed = key != b.Json.end();
  nlohmann::json keyValue = keyed ? std::move(*key) : nlohmann::json();
  if (keyed) b.Json.erase(key);
  b.Digest = Sha256Hex(b.Json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
  if (keyed) b.Json["requestId"] = std::move(keyValue);
  return b;
}

TLocalHubWriteResult TLocalHubTableOrderService::WriteTableOrder(const nlohmann::json* body, bool create,
                                                                 bool bypassHubChecks) {
  return WriteTableOrder(body ? ReadWriteBody(*body) : TLocalHubWriteBody{}, create, bypassHubChecks);
}

TLocalHubWriteResult TLocalHubTableOrderService::AppendTableOrder(const std::string& tableOrderId,
                                                                  const nlohmann::json* body) {
  return AppendTableOrder(tableOrderId, body ? ReadWriteBody(*body) : TLocalHubWriteBody{});
}

namespace {

TLocalHubWriteResult RunAtOnce(std::unique_ptr<TLocalHubPendingWrite> w) {
  if (w->SaveDue()) {
    TLocalHubTableOrderService::PrepareKitchenRecord(*w);
    TLocalHubTableOrderService::SaveWrite(*w);
  }
  TLocalHubTableOrderService::FinishAnswer(*w);
  return std::move(w->Result);
}

}  // namespace

TLocalHubWriteResult TLocalHubTableOrderService::WriteTableOrder(const TLocalHubWriteBody& body, bool create,
                                                                 bool bypassHubChecks) {
  return RunAtOnce(PrepareWrite(body, create, bypassHubChecks));
}

TLocalHubWriteResult TLocalHubTableOrderService::AppendTableOrder(const std::string& tableOrderId,
                                                                  const TLocalHubWriteBody& body) {
  return RunAtOnce(PrepareAppend(tableOrderId, body));
}

TLocalHubPendingWrite::TLocalHubPendingWrite() = default;
TLocalHubPendingWrite::~TLocalHubPendingWrite() = default;

std::unique_ptr<TLocalHubPendingWrite> TLocalHubTableOrderService::PrepareWrite(const TLocalHubWriteBody& body,
                                                                                bool create, bool bypassHubChecks) {
  auto w = std::make_unique<TLocalHubPendingWrite>();
  PrepareWriteInto(*w, body, create, bypassHubChecks);
  // The sale flow lives on the UI thread only: gone here when nothing is saved.
  if (!w->saveDue_) w->flow_.reset();
  return w;
}

std::unique_ptr<TLocalHubPendingWrite> TLocalHubTableOrderService::PrepareAppend(const std::string& tableOrderId,
                                                                                 const TLocalHubWriteBody& body) {
  auto w = std::make_unique<TLocalHubPendingWrite>();
  PrepareAppendInto(*w, tableOrderId, body);
  if (!w->saveDue_) w->flow_.reset();
  return w;
}

bool TLocalHubTableOrderService::AnswerRepeatedSend(TLocalHubPendingWrite& w, const TLocalHubWriteBody& body,
                                                    const char* route, const std::string& pathOrderId) {
  if (!body.IsObject) return false;
  const std::string terminalId = TrimText(HubJsonText(body.Json, "terminalId"));
  w.requestId_ = RequestKeyOf(body.Json);
  w.sendDigest_ = SendDigestOf(route, pathOrderId, body.Digest);
  // Answered before the write's own checks: what it stored stays stored even
  // when the store could take no write now.
  const TStoredWrite stored = FindStoredWrite(terminalId, w.requestId_);
  if (!stored.Found) return false;
  if (RefuseReusedKey(w.Result, stored, w.sendDigest_, terminalId, w.requestId_)) return true;
  AnswerStoredWrite(w.Result, stored);
  LogDeviceElapsed(std::string("LocalHub.") + w.what_ + " repeated send",
                   FormatSafe("LocalHub.%s repeated send: answered order=%s rev=%d http=%d",
                              {w.what_, stored.TableOrderId, stored.Revision, w.Result.Status}),
                   w.start_);
  return true;
}

void TLocalHubTableOrderService::PrepareWriteInto(TLocalHubPendingWrite& w, const TLocalHubWriteBody& body,
                                                  bool create, bool bypassHubChecks) {
  w.start_ = GetTickCount64();
  w.what_ = "WriteTableOrder";
  w.create_ = create;
  w.bypass_ = bypassHubChecks;
  w.checkWebOrderMode_ = !bypassHubChecks;
  TLocalHubWriteResult& r = w.Result;
  if (AnswerRepeatedSend(w, body, create ? "create" : "update", std::string())) return;
  std::string terminalId;
  if (!CommonChecks(body, !bypassHubChecks, r, terminalId)) return;
  if (!body.WithinBounds) return (void)Refuse(r, 400, "invalid_request");
  const nlohmann::json& json = body.Json;
  std::string tableId = TrimText(HubJsonText(json, "tableId"));
  const int32_t guestCount = HubJsonInt32(json, "guestCount", 0);
  int64_t expected = -1;
  if (!create && (!HubJsonTryInt64(json, "expectedRevision", expected) || expected < 0))
    return (void)Refuse(r, 400, "expectedRevision_required");

  TTableOrderRepository repo;
  if (!create && tableId.empty()) {
    TActiveTableOrderSnapshot byId;
    repo.GetTableIdOfTableOrder(TrimText(HubJsonText(json, "tableOrderId")), byId);
    if (byId.Found) tableId = byId.TableId;
  }
  if (tableId.empty()) return (void)Refuse(r, 400, "tableId_required");
  repo.LoadActiveTableOrder(tableId, r.Previous);
  const TActiveTableOrderSnapshot& previous = r.Previous;
  // The store holds no order of a table it does not have.
  if (create && !previous.Found && !repo.TableExists(tableId)) return (void)Refuse(r, 404, "table_not_found");

  if (Blocked(tableId, previous, r)) return;
  if (create && previous.Found)
    return (void)Answer(r, 409, "table_already_has_active_order",
                        OrderAnswer(previous, false, "table_already_has_active_order"));
  if (!create && !previous.Found) return (void)Refuse(r, 404, "not_found");
  if (!create && expected == 0) return (void)Answer(r, 409, "invalid_revision", Failure("invalid_revision"));
  if (!create && previous.LocalRevision != expected)
    return (void)Answer(r, 409, "revision_conflict", OrderAnswer(previous, false, "revision_conflict"));
  if (!bypassHubChecks && ForeignLock(tableId, previous, terminalId, r)) return;
  if (LineIdsConflict(body, previous, r)) return;

  w.flow_ = std::make_unique<TSalesFlowService>();
  TSalesFlowService& flow = *w.flow_;
  if (previous.Found) {
    int32_t restoredGuests = 0;
    flow.RestoreActiveTableOrder(previous, restoredGuests);
    flow.Cart->Clear();
  }
  TTrackedMenus tracked;
  {
    TCartBulkAppend append(*flow.Cart);
    for (const TLocalHubLineJson& line : body.Lines) {
      if (RefuseLine(line, tracked, r)) return;
      AppendLineToCart(*flow.Cart, line);
    }
  }
  // A sub terminal may add lines and raise quantities, never remove, lower or change what was saved.
  std::map<std::string, const TCartLine*> byId;
  for (const auto& line : flow.Cart->Lines) byId.emplace(LowerAscii(line->LineId), line.get());
  for (const TTableOrderLineSnapshot& saved : previous.Lines) {
    const auto found = byId.find(LowerAscii(saved.TableOrderItemId));
    if (found == byId.end() || found->second->Quantity < saved.Quantity || !SavedLineUnchanged(saved, *found->second))
      return (void)Refuse(r, 403, "saved_item_reduction_main_only");
  }
  if (flow.Cart->GetLineCount() < 1) return (void)Refuse(r, 400, "items_required");
  std::vector<const TLocalHubLineJson*> judged;
  if (!bypassHubChecks) {
    std::map<std::string, int32_t> stored;
    for (const TTableOrderLineSnapshot& saved : previous.Lines)
      stored[LowerAscii(saved.TableOrderItemId)] = saved.Quantity;
    for (const TLocalHubLineJson& line : body.Lines)
      if (auto s = stored.find(LowerAscii(line.LineId)); s == stored.end() || line.Quantity > s->second)
        judged.push_back(&line);
  }
  MakeDueForSave(w, json, tableId, terminalId, guestCount, expected, create ? 201 : 200, judged);
}

void TLocalHubTableOrderService::PrepareAppendInto(TLocalHubPendingWrite& w, const std::string& tableOrderId,
                                                   const TLocalHubWriteBody& body) {
  w.start_ = GetTickCount64();
  w.what_ = "AppendTableOrder";
  w.checkWebOrderMode_ = true;
  TLocalHubWriteResult& r = w.Result;
  if (AnswerRepeatedSend(w, body, "append", tableOrderId)) return;
  std::string terminalId;
  if (!CommonChecks(body, true, r, terminalId)) return;
  if (!body.WithinBounds) return (void)Refuse(r, 400, "invalid_request");
  const nlohmann::json& json = body.Json;
  std::string tableId = TrimText(HubJsonText(json, "tableId"));
  int32_t guestCount = HubJsonInt32(json, "guestCount", 0);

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
  if (tableId.empty()) return (void)Refuse(r, 400, "tableId_required");
  if (!previous.Found) return (void)Refuse(r, 404, "not_found");
  if (Blocked(tableId, previous, r)) return;
  if (ForeignLock(tableId, previous, terminalId, r)) return;
  if (LineIdsConflict(body, previous, r)) return;

  w.flow_ = std::make_unique<TSalesFlowService>();
  TSalesFlowService& flow = *w.flow_;
  int32_t restoredGuests = 0;
  flow.RestoreActiveTableOrder(previous, restoredGuests);
  if (guestCount < 1) guestCount = restoredGuests;
  // A retried append carries the ids it was given the first time.
  std::set<std::string> present;
  for (const auto& line : flow.Cart->Lines) present.insert(LowerAscii(line->LineId));
  TTrackedMenus tracked;
  std::vector<const TLocalHubLineJson*> added;
  int accepted = 0, alreadyThere = 0;
  {
    TCartBulkAppend append(*flow.Cart);
    for (const TLocalHubLineJson& line : body.Lines) {
      if (RefuseLine(line, tracked, r)) return;
      if (!line.LineId.empty() && present.count(LowerAscii(line.LineId))) {
        ++alreadyThere;
        continue;
      }
      // An order grown past the rule's lines is refused whole below; no more is read into it.
      if (flow.Cart->Lines.size() > kMaxOrderLines) break;
      AppendLineToCart(*flow.Cart, line);
      present.insert(LowerAscii(flow.Cart->Lines.back()->LineId));
      added.push_back(&line);
      ++accepted;
    }
  }
  if (accepted == 0) {
    if (alreadyThere == 0) return (void)Refuse(r, 400, "items_required");
    Answer(r, 200, std::string(), OrderAnswer(previous, true));
    LogWrite("AppendTableOrder (already applied)", tableId, r, w.start_);
    return;
  }
  MakeDueForSave(w, json, tableId, terminalId, guestCount, previous.LocalRevision, 200, added);
}

void TLocalHubTableOrderService::MakeDueForSave(TLocalHubPendingWrite& w, const nlohmann::json& body,
                                                const std::string& tableId, const std::string& terminalId,
                                                int32_t guestCount, int64_t expected, int successStatus,
                                                const std::vector<const TLocalHubLineJson*>& judged) {
  TCartService& cart = *w.flow_->Cart;
  if (RefuseOrderOutsideRule(cart, tableId, w.Result)) return;
  if (!OrderDiscountFits(body, cart)) return (void)Refuse(w.Result, 400, "invalid_request");
  if (RefuseLinesOffCatalog(judged, tableId, w.Result)) return;
  cart.SetOrderDiscount(BodyOrderDiscount(body, w.Result.Previous));
  w.tableId_ = tableId;
  w.terminalId_ = terminalId;
  w.guestCount_ = guestCount;
  w.expected_ = expected;
  w.successStatus_ = successStatus;
  w.saveDue_ = true;
}

void TLocalHubTableOrderService::PrepareKitchenRecord(TLocalHubPendingWrite& w) {
  if (w.saveDue_) w.previousText_ = DeferredKitchenJobText(w.Result.Previous);
}

namespace {
std::mutex g_storeHookLock;
std::function<void()> g_storeHook;

// The store's end, whatever it came to: the sale flow goes, the result is logged.
void EndStore(std::unique_ptr<TSalesFlowService>& flow, const char* what, const std::string& tableId,
              const TLocalHubWriteResult& r, uint64_t start) {
  flow.reset();
  LogWrite(what, tableId, r, start);
}
}  // namespace

void TLocalHubTableOrderService::SetStoreHookForTests(std::function<void()> hook) {
  std::lock_guard<std::mutex> g(g_storeHookLock);
  g_storeHook = std::move(hook);
}

void TLocalHubTableOrderService::SaveWrite(TLocalHubPendingWrite& w) {
  while (BeginStore(w)) {
    try {
      DbWrite([&] { StoreWrite(w); });
      FinishStore(w);
      return;
    } catch (const std::exception& e) {
      if (RetryAfter(w, e)) continue;
      TSalesFlowService::ReportTableOrderSaveFailure();
      throw;
    }
  }
}

bool TLocalHubTableOrderService::BeginStore(TLocalHubPendingWrite& w) {
  if (!w.saveDue_) return false;
  TLocalHubWriteResult& r = w.Result;
  const std::string& tableId = w.tableId_;
  // What may have changed since the order was built, checked again: the
  // store's write right, the web-order mode, the table's guard and lock.
  bool refused = true;
  if (!TMultiPosSettingsService::IsWriteAllowed())
    Refuse(r, 403, "write_forbidden_grace_expired");
  else if (w.checkWebOrderMode_ && TWebOrderSettingsService::AreHubWritesBlocked())
    Refuse(r, 403, "write_forbidden_web_order_mode");
  else
    refused = Blocked(tableId, r.Previous, r) || (!w.bypass_ && ForeignLock(tableId, r.Previous, w.terminalId_, r));
  if (refused) {
    w.saveDue_ = false;
    EndStore(w.flow_, w.what_, tableId, r, w.start_);
    return false;
  }
  w.storeId_ = TStoreContextService::GetStoreId();
  return true;
}

void TLocalHubTableOrderService::StoreWrite(TLocalHubPendingWrite& w) {
  TLocalHubWriteResult& r = w.Result;
  const std::string& tableId = w.tableId_;
  int64_t newRevision = 0;
  bool saved = false;
  // The same send may have been stored since it was checked, by a retry
  // that overtook it: in this write the key is read again.
  if (const TStoredWrite stored = FindStoredWrite(w.terminalId_, w.requestId_); stored.Found) {
    if (!RefuseReusedKey(r, stored, w.sendDigest_, w.terminalId_, w.requestId_)) AnswerStoredWrite(r, stored);
    w.saveDue_ = false;
    return;
  }
  try {
    // The draft is built inside the write, so that a new order's number is
    // drawn there and no write of the UI thread's waits for this one.
    // A display number another order took is skipped before the next is drawn.
    if (w.skipNumber_) w.flow_->SkipTakenDisplayNumber(w.storeId_);
    w.skipNumber_ = false;
    TOrderDraft draft;
    w.flow_->BuildTableOrderDraft(w.storeId_, tableId, w.guestCount_, "table", "pos", draft);
    // The kitchen job the answer promises is stored with the order it prints.
    saved = w.flow_->StoreTableOrderDraft(draft, w.storeId_, tableId, w.guestCount_, w.expected_, newRevision);
    if (saved) RecordDeferredKitchenJobText(tableId, w.previousText_);
  } catch (const EOrderRuleBreach& e) {
    // Raised before anything of the save was written: a total no terminal could show.
    LogRepeatedLine("LocalHub: write refused: " + OrderRuleBreachText(e.Breach()),
                    "LocalHub: write for table " + LogValue(tableId, 80) + " refused: " +
                        OrderRuleBreachText(e.Breach()));
    Refuse(r, 400, "invalid_request");
    w.saveDue_ = false;
    return;
  }
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> g(g_storeHookLock);
    hook = g_storeHook;
  }
  if (hook) hook();
  TActiveTableOrderSnapshot current;
  TTableOrderRepository().LoadActiveTableOrder(tableId, current);
  w.saveDue_ = false;
  if (!saved && w.create_ && current.Found) {
    // Another terminal opened the table since this order was built.
    Answer(r, 409, "table_already_has_active_order", OrderAnswer(current, false, "table_already_has_active_order"));
  } else if (!saved) {
    Answer(r, 409, "revision_conflict", OrderAnswer(current, false, "revision_conflict"));
  } else {
    RecordStoredWrite(w.terminalId_, w.requestId_, w.sendDigest_, current.TableOrderId, current.LocalRevision,
                      w.successStatus_);
    r.KitchenPrintWanted = true;
    r.Status = w.successStatus_;
    r.Err.clear();
    r.HasAnswer = true;
    w.answerOrder_ = std::make_unique<TActiveTableOrderSnapshot>(std::move(current));
  }
}

void TLocalHubTableOrderService::FinishStore(TLocalHubPendingWrite& w) {
  EndStore(w.flow_, w.what_, w.tableId_, w.Result, w.start_);
}

bool TLocalHubTableOrderService::RetryAfter(TLocalHubPendingWrite& w, const std::exception& failure) {
  if (w.flow_ && TSalesFlowService::IsDisplayOrderNoConflict(failure.what()) && w.numberRetries_ < 2) {
    ++w.numberRetries_;
    w.skipNumber_ = true;
    return true;
  }
  w.saveDue_ = false;
  w.flow_.reset();
  return false;
}

void TLocalHubTableOrderService::FinishAnswer(TLocalHubPendingWrite& w) {
  if (!w.answerOrder_) return;
  w.Result.Answer = OrderAnswer(*w.answerOrder_, true);
  w.answerOrder_.reset();
}

TLocalHubWriteResult TLocalHubTableOrderService::CancelTableOrder(const std::string&, const nlohmann::json*) {
  TLocalHubWriteResult r;
  return Refuse(r, 403, "cancel_forbidden_main_only");
}

}  // namespace varnel
