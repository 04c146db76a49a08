/*
 * Takes web-order commands from the server, applies them to the local table orders and reports
 * what became of each. A worker fetches the pending list, ApplyPolledCommands applies it in short
 * steps on the UI thread, and the worker then posts the collected results. ApplyCommand does the
 * work for a single command: it stores the result in the same database write as the order, so a
 * command that is delivered twice is answered from the stored result. Tickets, notices and dirty
 * marks wait in TAfterCommit until that write is committed. The poll batch carries position,
 * results and credentials between the steps.
 */
#include "weborders/orders/WebOrderCommandLoop.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <set>
#include <stdexcept>

#include "core/AmountMath.h"
#include "core/AppDbUtils.h"
#include "core/AppId.h"
#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/JsonInput.h"
#include "core/SafeFormat.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"
#include "core/UserWait.h"
#include "core/ValueLimits.h"
#include "data/OrderRule.h"
#include "hub/TableOrderApplyQueueService.h"
#include "hub/server/HubJson.h"
#include "printing/interim/InterimBillService.h"
#include "hub/server/LocalHubTableOrderService.h"
#include "i18n/UiText.h"
#include "menu/MenuCatalogService.h"
#include "sales/CartService.h"
#include "tables/TableOrderRepository.h"
#include "weborders/WebOrderApiClient.h"
#include "weborders/WebOrderSnapshotDirty.h"
#include "weborders/orders/GuestQrOrderService.h"
#include "weborders/orders/WebOrderCommandResultRepository.h"
#include "weborders/orders/WebOrderResultReport.h"

namespace varnel {

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

// Runs from TakeWrite, while the database write is still open, so an exception it throws reaches
// the code that rolls the write back. Empty means nothing runs.
std::function<void()> g_afterWriteHook;

std::string Text(const json& object, const char* name) { return TrimText(HubJsonText(object, name)); }

// A number, or a text of decimal digits; the fallback otherwise.
int64_t NumberOrText(const json& object, const char* name, int64_t fallback) {
  int64_t v = 0;
  // Both forms are accepted because revisions leave this code as text, see BuildOrderRefJson, and
  // may come back that way.
  if (HubJsonTryInt64(object, name, v)) return v;
  if (auto it = object.find(name); it != object.end() && it->is_string())
    if (auto parsed = TryStrToInt64(TrimText(it->get<std::string>()))) return *parsed;
  return fallback;
}

// Only a JSON boolean or a nonzero integer counts as true. A missing member or a text such as
// "true" gives false.
bool Truthy(const json& object, const char* name) {
  auto it = object.find(name);
  if (it == object.end()) return false;
  if (it->is_boolean()) return it->get<bool>();
  int64_t v = 0;
  return it->is_number() && HubJsonTryInt64(object, name, v) && v != 0;
}

// A missing member, a member of another type and a non-object parent all give null, so callers
// treat them alike as "no list". The pointer goes into object and lasts no longer than it.
const json* ArrayMember(const json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(name);
  return it != object.end() && it->is_array() ? &*it : nullptr;
}

// The command as the loop reads it.
struct TCommand {
  std::string RequestId;
  std::string Operation;
  std::string TableId;
  std::string OrderId;
  // -1 stands for missing or unreadable. ApplyUpdateOrCancel compares it with the order's local
  // revision like any other value.
  int64_t ExpectedRevision = -1;
  // Stays an empty object when the command brings none, so later lookups find nothing instead of
  // meeting a wrong type.
  json Payload = json::object();
  bool HasPayload = false;
  // Milliseconds as sent, kept as text for the log and parsed where used; a text that is no number
  // then counts as 0.
  std::string AgeText;
  std::string Source;
  bool ApprovalRequired = false;
  std::string ClientId;
  // Set when the changes, or the options of one change, exceed their limit. ApplyCommand then
  // refuses a create or update without building its lines.
  bool TooLarge = false;
};

// Normalises the command but refuses nothing; missing members become empty texts, and judging them
// is left to ApplyCommand.
TCommand ReadCommand(const json& c) {
  TCommand r;
  r.RequestId = Text(c, "request_id");
  // Lower case here lets the later comparisons with "create", "update" and the like be plain ones.
  r.Operation = LowerAscii(Text(c, "operation"));
  r.TableId = Text(c, "table_id");
  r.OrderId = Text(c, "order_id");
  r.ExpectedRevision = NumberOrText(c, "expected_revision", -1);
  if (auto it = c.find("payload"); it != c.end() && it->is_object()) {
    r.Payload = *it;
    r.HasPayload = true;
  }
  r.AgeText = Text(c, "age_ms");
  r.Source = Text(c, "source");
  r.ApprovalRequired = Truthy(c, "approval_required");
  r.ClientId = Text(c, "client_id");
  if (auto changes = r.Payload.find("changes"); changes != r.Payload.end() && changes->is_array()) {
    // Exactly the limit is still accepted; one more is too large.
    r.TooLarge = changes->size() > TWebOrderCommandLoop::kMaxChangesPerCommand;
    for (const json& change : *changes)
      if (const json* options = ArrayMember(change, "options"))
        r.TooLarge = r.TooLarge || options->size() > TWebOrderCommandLoop::kMaxOptionsPerChange;
  }
  return r;
}

bool IsGuest(const TCommand& c) { return SameTextAscii(c.Source, "guest"); }

// The catalog a command is checked against, loaded once per command.
struct TCatalog {
  // Menu, Group and Item return pointers into these lists, so the catalog must stay alive and
  // unchanged while a command is being applied.
  std::vector<TMenuCatalogItem> Menus;
  std::vector<TOptionGroupInfo> Groups;
  std::vector<TMenuOptionGroupLinkInfo> Links;

  const TMenuCatalogItem* Menu(const std::string& id) const {
    for (const auto& m : Menus)
      if (SameTextAscii(m.MenuId, id)) return &m;
    return nullptr;
  }
  const TOptionGroupInfo* Group(const std::string& id) const {
    for (const auto& g : Groups)
      if (SameTextAscii(g.OptionGroupId, id)) return &g;
    return nullptr;
  }
  // That a group exists is not enough: without this link a command could put the options of one
  // menu on another.
  bool Linked(const std::string& menuId, const std::string& groupId) const {
    for (const auto& l : Links)
      if (SameTextAscii(l.MenuId, menuId) && SameTextAscii(l.OptionGroupId, groupId)) return true;
    return false;
  }
};

const TOptionItemInfo* Item(const TOptionGroupInfo& group, const std::string& id) {
  for (const auto& i : group.Items)
    if (SameTextAscii(i.OptionItemId, id)) return &i;
  return nullptr;
}

TCatalog LoadCatalog() {
  TCatalog c;
  TMenuCatalogService catalog;
  const std::string storeId = TStoreContextService::GetStoreId();
  catalog.ListSaleMenus(storeId, c.Menus);
  catalog.ListOptionGroups(storeId, c.Groups);
  catalog.ListOptionGroupLinks(storeId, c.Links);
  return c;
}

// What one command came to, and what follows its commit.
struct TOutcome {
  // Refusal is the starting point. A create whose write fails for a reason not handled separately,
  // and an operation nobody recognises, keep these two values and are answered with them.
  std::string Status = "rejected";
  std::string Code = "invalid_order";
  // The order the sender should know about, as id and revision; without it the result has no
  // snapshot member.
  std::optional<ojson> Snapshot;
  // Set by TakeWrite only, so it means that the order was really changed, not just that the
  // command was answered.
  bool Written = false;
  bool KitchenPrintWanted = false;
  TActiveTableOrderSnapshot Previous;
  bool Parked = false;  // the table is busy: no result, the command stays pending

  // Leaves Snapshot alone; a caller that wants one sets it separately.
  void Set(const char* status, const char* code) {
    Status = status;
    Code = code;
  }
};

// The line of the table-order write body.
ojson LineJson(const std::string& lineId, const std::string& menuId, const std::string& menuName, int64_t unitPrice,
               int32_t quantity, TTaxTreatment treatment, const std::string& taxDefinitionId,
               const TLineDiscountState& autoDiscount, const TLineDiscountState& manualDiscount, ojson options) {
  // Existing and new lines both go through here, so the write receives one shape for all of them.
  return ojson{{"tableOrderItemId", lineId},
               {"menuId", menuId},
               {"menuName", menuName},
               {"unitPrice", unitPrice},
               {"quantity", quantity},
               {"taxTreatment", TaxTreatmentToText(treatment)},
               {"taxDefinitionId", taxDefinitionId},
               {"autoDiscountKind", DiscountKindToText(autoDiscount.Kind)},
               {"autoDiscountValue", autoDiscount.Value},
               {"autoDiscountReason", autoDiscount.Reason},
               {"autoDiscountMinQuantity", autoDiscount.MinQuantity},
               {"manualDiscountKind", DiscountKindToText(manualDiscount.Kind)},
               {"manualDiscountValue", manualDiscount.Value},
               {"manualDiscountReason", manualDiscount.Reason},
               {"options", std::move(options)}};
}

ojson OptionJson(const std::string& groupId, const std::string& itemId, const std::string& groupName,
                 const std::string& itemName, int64_t priceDelta, int32_t quantity) {
  return ojson{{"optionGroupId", groupId}, {"optionItemId", itemId}, {"optionGroupName", groupName},
               {"optionName", itemName},   {"priceDelta", priceDelta}, {"quantity", quantity}};
}

// Looks in both item tables, since an id used in either one is no longer fresh.
bool LineIdStored(const std::string& id) {
  return TAppDbUtils::ScalarInt("SELECT (SELECT COUNT(*) FROM table_order_items WHERE table_order_item_id = :id) + "
                                "(SELECT COUNT(*) FROM order_items WHERE order_item_id = :id)",
                                [&](TSqlQuery& q) { q.ParamByName("id").SetAsString(id); }) > 0;
}

// The lines of one write: the order's own (for an update), then the changes.
// A command sets money and line ids, so each change is checked against the
// catalog, its option groups must be linked to the menu, its quantities must
// be positive and fit, and a line id is kept only while it is fresh.
class TLineBuilder {
 public:
  // Both arguments are kept as references and must outlive the builder. Failures are written
  // straight into the outcome.
  TLineBuilder(const TCatalog& catalog, TOutcome& outcome) : catalog_(catalog), outcome_(outcome) {}

  // Has to run before AddChanges: it registers the ids already in use and adds the old lines to
  // the order checks. These lines keep their stored names, prices and discounts and are not
  // compared with the catalog, so a menu sold out since then stays on the order.
  void AddExisting(const TActiveTableOrderSnapshot& active) {
    for (const TTableOrderLineSnapshot& l : active.Lines) {
      ojson options = ojson::array();
      // Each line is kept twice, as JSON for the write body and as a cart line for the checks at
      // the end of AddChanges.
      auto line = std::make_unique<TCartLine>();
      for (const auto& o : l.Options) {
        options.push_back(
            OptionJson(o.OptionGroupId, o.OptionItemId, o.OptionGroupName, o.OptionItemName, o.PriceDelta, o.Quantity));
        line->Options.push_back({o.OptionGroupId, o.OptionItemId, o.OptionGroupName, o.OptionItemName, o.PriceDelta,
                                 o.Quantity});
      }
      items_.push_back(LineJson(l.TableOrderItemId, l.MenuId, l.MenuName, l.UnitPrice, l.Quantity, l.TaxTreatment,
                                l.TaxDefinitionId, l.AutoDiscount, l.ManualDiscount, std::move(options)));
      usedIds_.insert(LowerAscii(l.TableOrderItemId));
      line->UnitPrice = l.UnitPrice;
      line->Quantity = l.Quantity;
      line->AutoDiscount = l.AutoDiscount;
      line->ManualDiscount = l.ManualDiscount;
      lines_.push_back(std::move(line));
    }
  }

  // False when a change failed (the outcome says why); nothing is written then.
  bool AddChanges(const json& payload) {
    const json* changes = ArrayMember(payload, "changes");
    // No list of changes is no failure here; the builder then holds just the existing lines.
    // ApplyCreate refuses that case before it gets this far.
    if (!changes) return true;
    for (const json& change : *changes) {
      if (!change.is_object()) continue;
      if (!AddChange(change)) return false;
    }
    // The order as it would be stored, the new lines with the old, meets
    // the order rule every terminal reads it by.
    if (const TOrderRuleBreach breach = OrderRuleBreachOf(lines_); breach != TOrderRuleBreach::None) {
      LogLine("WebOrderConsumerService: order refused: " + OrderRuleBreachText(breach));
      return Fail("invalid_order");
    }
    // Every amount of the order, the new lines with the old, must fit.
    try {
      // The check throws when an amount does not fit. Catching it here makes it a refusal of this
      // one command; let through, it would roll back the whole write, including other commands
      // sharing it.
      CheckCartAmountsInRange(lines_);
    } catch (const EAmountOutOfRange&) {
      return Fail("invalid_catalog");
    }
    return true;
  }

  // True for a create whose list of changes is empty or holds no objects. The callers then return
  // with the default refusal still in place.
  bool Empty() const { return items_.empty(); }
  ojson Items() const { return items_; }

 private:
  // Gives back false so that a check can record its reason and leave in one statement.
  bool Fail(const char* code) {
    outcome_.Set("rejected", code);
    return false;
  }

  // Quantity members: 1 when missing, else a whole number that fits 32 bits
  // (a text, a fraction or a list is refused, never read as 1).
  static bool ReadQuantity(const json& object, int64_t& quantity) {
    quantity = 1;
    std::string error;
    return ReadJsonInt64(object, "quantity", std::numeric_limits<int32_t>::min(),
                         std::numeric_limits<int32_t>::max(), quantity, error, TJsonNeed::Optional);
  }

  // Two changes sent with the same id show the effect: the first keeps it if it is fresh, the
  // second gets a new one. An empty id stays empty and is handed on as it is.
  std::string FreshLineId(const std::string& sent) {
    std::string id = sent;
    // An id no local record could carry is replaced like a used one.
    if (!id.empty() && (!IsPrintableRecordId(id) || usedIds_.count(LowerAscii(id)) || LineIdStored(id)))
      id = TAppId::NewId();
    // Stored in lower case, as the lookup is, so ids that differ only in ASCII case count as the
    // same.
    if (!id.empty()) usedIds_.insert(LowerAscii(id));
    return id;
  }

  // Nothing is added to the lists until all checks of the change have passed, so a refused change
  // leaves no half-built line behind.
  bool AddChange(const json& change) {
    // Adding is the only action accepted, so a web command cannot remove or alter a line that is
    // already on the order.
    if (!SameTextAscii(Text(change, "action"), "add")) return Fail("invalid_change_action");
    const std::string menuId = Text(change, "menu_id");
    int64_t quantity = 1;
    if (!ReadQuantity(change, quantity)) return Fail("invalid_catalog");
    const TMenuCatalogItem* menu = catalog_.Menu(menuId);
    // The price comes from the catalog and never from the command, so an open-price menu is
    // refused along with hidden and sold-out ones.
    if (!menu || menu->IsHidden || menu->IsSoldOut || menu->IsOpenPrice) return Fail("invalid_catalog");

    auto line = std::make_unique<TCartLine>();
    ojson options = ojson::array();
    if (const json* sent = ArrayMember(change, "options"))
      for (const json& o : *sent) {
        if (!o.is_object()) continue;
        const std::string groupId = Text(o, "group_id");
        const std::string itemId = Text(o, "item_id");
        const TOptionGroupInfo* group = catalog_.Group(groupId);
        const TOptionItemInfo* item = group ? Item(*group, itemId) : nullptr;
        // A found item implies a found group, so testing the item first keeps a null group from
        // being dereferenced.
        if (!item || !catalog_.Linked(menu->MenuId, group->OptionGroupId)) return Fail("invalid_catalog");
        int64_t optionQuantity = 1;
        // An option quantity below 1 is refused on the spot, unlike the menu quantity, which is
        // left to the write.
        if (!ReadQuantity(o, optionQuantity) || optionQuantity < 1) return Fail("invalid_catalog");
        const auto q = static_cast<int32_t>(optionQuantity);
        options.push_back(OptionJson(groupId, itemId, group->Name, item->Name, item->PriceDelta, q));
        line->Options.push_back({groupId, itemId, group->Name, item->Name, item->PriceDelta, q});
      }

    // Discounts also come from the catalog's own rule. The manual discount stays empty, so a
    // command cannot grant one.
    TLineDiscountState autoDiscount;
    autoDiscount.Source = dsAutoMenuRule;
    autoDiscount.Kind = menu->AutoDiscountKind;
    autoDiscount.Value = menu->AutoDiscountValue;
    autoDiscount.Reason = menu->AutoDiscountReason;
    autoDiscount.MinQuantity = menu->AutoDiscountMinQuantity;
    TLineDiscountState manualDiscount;
    manualDiscount.Kind = dkNone;
    // Below 1 goes to the write, which refuses it.
    const auto q = static_cast<int32_t>(quantity < std::numeric_limits<int32_t>::min() ? 0 : quantity);
    items_.push_back(LineJson(FreshLineId(Text(change, "line_id")), menu->MenuId, menu->Name, menu->BasePrice, q,
                              menu->EffectiveTaxTreatment, menu->TaxDefinitionId, autoDiscount, manualDiscount,
                              std::move(options)));
    line->UnitPrice = menu->BasePrice;
    // With a sent quantity of 0 the body keeps 0 for the write to refuse, while the checks here
    // count 1.
    line->Quantity = q < 1 ? 1 : q;
    line->AutoDiscount = autoDiscount;
    lines_.push_back(std::move(line));
    return true;
  }

  const TCatalog& catalog_;
  TOutcome& outcome_;
  ojson items_ = ojson::array();
  // Lower-case ids of all lines placed so far, old and new.
  std::set<std::string> usedIds_;
  TCartLineList lines_;  // the same lines, for the amount check
};

// The write answer's revision: its text, else its integer, else 1.
int64_t AnswerRevision(const TLocalHubWriteResult& w) {
  if (!w.HasAnswer || !w.Answer.is_object() || !w.Answer.contains("revision")) return 1;
  const auto& v = w.Answer["revision"];
  if (v.is_string())
    if (auto parsed = TryStrToInt64(TrimText(v.get<std::string>()))) return *parsed;
  if (v.is_number_integer()) return v.get<int64_t>();
  return 1;
}

// Empty when there is no answer, or when its order id is missing or not a text.
std::string AnswerOrderId(const TLocalHubWriteResult& w) {
  if (!w.HasAnswer || !w.Answer.is_object()) return std::string();
  auto it = w.Answer.find("orderId");
  return it != w.Answer.end() && it->is_string() ? TrimText(it->get<std::string>()) : std::string();
}

void RunAfterWriteHook() {
  if (g_afterWriteHook) g_afterWriteHook();
}

// Called only once a write has succeeded. It notes what the write wants done but does none of it,
// because the transaction is still open.
void TakeWrite(TOutcome& o, const TLocalHubWriteResult& w) {
  o.Written = true;
  o.KitchenPrintWanted = w.KitchenPrintWanted;
  o.Previous = w.Previous;
  RunAfterWriteHook();
}

ojson WriteBody(const TCommand& c, int32_t guestCount, ojson items) {
  return ojson{{"terminalId", TStoreContextService::GetTerminalId()},
               {"tableId", c.TableId},
               {"guestCount", guestCount},
               {"items", std::move(items)}};
}

// Decides first on the active order that ApplyCommand loaded, and again on the error of the write
// itself, so both ways of finding the table taken give the same code.
void ApplyCreate(const TCommand& c, const TCatalog& catalog, const TActiveTableOrderSnapshot& active, bool tableKnown,
                 TOutcome& o) {
  if (active.Found) {
    o.Set("rejected", "table_occupied");
    // The sender is told which order holds the table and at what revision.
    o.Snapshot = TWebOrderCommandLoop::BuildOrderRefJson(active.OrderId, active.LocalRevision);
    return;
  }
  // No order can stand on a table that is not there: refused like any failed write.
  if (!tableKnown) return o.Set("rejected", "invalid_order");
  const int32_t guestCount = c.HasPayload ? HubJsonInt32(c.Payload, "guest_count", 0) : 0;
  // A missing list is refused as invalid_catalog; an empty one passes here and ends as
  // invalid_order through the Empty test below.
  if (!ArrayMember(c.Payload, "changes")) return o.Set("rejected", "invalid_catalog");
  TLineBuilder lines(catalog, o);
  if (!lines.AddChanges(c.Payload) || lines.Empty()) return;
  // The body is dumped to text and parsed again, so it enters the table-order service through its
  // JSON reader.
  const TLocalHubWriteResult w = TLocalHubTableOrderService::WriteTableOrder(
      TLocalHubTableOrderService::ReadWriteBody(ParseJsonInput(HubJsonDump(WriteBody(c, guestCount, lines.Items())))),
      true, true);
  if ((w.Status == 200 || w.Status == 201) && w.HasAnswer) {
    o.Set("applied", "applied");
    o.Snapshot = TWebOrderCommandLoop::BuildOrderRefJson(AnswerOrderId(w), AnswerRevision(w));
    TakeWrite(o, w);
  } else if (SameTextAscii(w.Err, "table_already_has_active_order")) {
    o.Set("rejected", "table_occupied");
    if (w.HasAnswer) o.Snapshot = TWebOrderCommandLoop::BuildOrderRefJson(AnswerOrderId(w), AnswerRevision(w));
  }
}

// The order of the tests shows in the answers: a cancel with an outdated revision is told about
// the conflict, and only a current one learns that cancelling is not allowed.
void ApplyUpdateOrCancel(const TCommand& c, const json& command, const TCatalog& catalog,
                         const TActiveTableOrderSnapshot& active, TOutcome& o) {
  if (!active.Found) return o.Set("rejected", "order_not_editable");
  // An empty order id skips the id comparison, but the revision must match in any case. With the
  // order at 5 and 4 expected, the answer is a conflict that carries revision "5".
  if ((!c.OrderId.empty() && !SameTextAscii(c.OrderId, active.OrderId)) ||
      active.LocalRevision != c.ExpectedRevision) {
    o.Set("conflict", "revision_conflict");
    o.Snapshot = TWebOrderCommandLoop::BuildOrderRefJson(active.OrderId, active.LocalRevision);
    return;
  }
  if (c.Operation == "cancel") return o.Set("rejected", "web_order_cancel_not_allowed");
  if (TTableOrderApplyQueueService::IsTableBusy(c.TableId)) {
    // The raw command goes into the queue. The replace handler swaps invalid UTF-8 for a
    // substitute character, where the default one would throw.
    TTableOrderApplyQueueService::EnqueuePending(c.TableId, active.TableOrderId, command.dump(-1, ' ', false, json::error_handler_t::replace),
                                                 c.RequestId);
    LogLine(FormatSafe("WebOrderConsumerService: table %s is busy, order command buffered in apply queue",
                       {c.TableId}));
    // ApplyCommand stores no result for a parked command, so the same request can be taken up
    // again when it next arrives.
    o.Parked = true;
    return;
  }
  TLineBuilder lines(catalog, o);
  lines.AddExisting(active);
  if (!lines.AddChanges(c.Payload) || lines.Empty()) return;
  // The body states the order as a whole, so guest count and order discount are copied from the
  // active order beside its lines.
  ojson body = WriteBody(c, active.GuestCount, lines.Items());
  // Lets the write compare revisions itself; a mismatch found there comes back as
  // revision_conflict and is handled below.
  body["expectedRevision"] = c.ExpectedRevision;
  body["orderDiscountKind"] = DiscountKindToText(active.OrderDiscount.Kind);
  body["orderDiscountValue"] = active.OrderDiscount.Value;
  body["orderDiscountReason"] = active.OrderDiscount.Reason;
  const TLocalHubWriteResult w = TLocalHubTableOrderService::WriteTableOrder(
      TLocalHubTableOrderService::ReadWriteBody(ParseJsonInput(HubJsonDump(body))), false, true);
  if (w.Status == 200 && w.HasAnswer) {
    const int64_t revision = AnswerRevision(w);
    // An order with paid lines is kept as it is and answered unchanged: not applied.
    if (revision == active.LocalRevision) return o.Set("rejected", "order_not_editable");
    o.Set("applied", "applied");
    o.Snapshot = TWebOrderCommandLoop::BuildOrderRefJson(AnswerOrderId(w), revision);
    TakeWrite(o, w);
  } else if (SameTextAscii(w.Err, "revision_conflict")) {
    o.Set("conflict", "revision_conflict");
    if (w.HasAnswer) o.Snapshot = TWebOrderCommandLoop::BuildOrderRefJson(AnswerOrderId(w), AnswerRevision(w));
  } else if (SameTextAscii(w.Err, "invalid_request")) {
    // The order the update would leave is none the store keeps.
    o.Set("rejected", "invalid_order");
  } else {
    o.Set("rejected", "order_not_editable");
  }
}

// False means only that the main terminal was busy. Nothing is stored then, so the request can be
// tried again; every other outcome is saved and final.
bool ApplyPrintBill(const TCommand& c, const std::string& storeId, bool report, std::string& resultJson) {
  std::string status = "rejected", code = "order_not_editable";
  std::optional<ojson> snapshot;
  TActiveTableOrderSnapshot active;
  TTableOrderRepository().LoadActiveTableOrder(c.TableId, active);
  // Stricter than an update: the order id is required. If it is missing or names another order,
  // nothing prints and the answer is order_not_editable.
  if (active.Found && !c.OrderId.empty() && SameTextAscii(c.OrderId, active.OrderId)) {
    const bool force = HubJsonFlag(c.Payload, "force");
    TInterimBillResult bill;
    // An age that cannot be read is passed as 0, so such a request is treated as new.
    TInterimBillService::ProcessRemoteRequest(c.RequestId, "web_order", active.TableOrderId, c.OrderId,
                                              UiText("웹 오더", "Web order"), TWebOrderCommandLoop::kRemoteBillMaxAgeMs,
                                              TryStrToInt64(c.AgeText).value_or(0), false, force, bill);
    const std::string& outcome = bill.Code;
    if (outcome == "main_busy") return false;
    if (outcome == "printed") {
      status = "applied";
      code = "bill_printed";
      snapshot = TWebOrderCommandLoop::BuildOrderRefJson(active.OrderId, active.LocalRevision);
    } else if (outcome == "print_failed") {
      code = "bill_print_failed";
    } else if (outcome == "printer_not_configured") {
      code = "bill_printer_not_configured";
    } else if (outcome == "expired") {
      code = "bill_expired";
    } else if (outcome == "already_printed") {
      code = "bill_already_printed";
    } else if (outcome != "order_not_active") {
      // order_not_active keeps the starting code order_not_editable; whatever else is not
      // recognised ends up here.
      code = "bill_outcome_unknown";
    }
  }
  resultJson = TWebOrderCommandLoop::BuildResultJson(status, code, snapshot);
  // Saved before it is reported, so a repeated request is answered by FindResult and does not
  // print a second bill.
  TWebOrderCommandResultRepository::SaveResult(storeId, c.RequestId, resultJson, code, status);
  if (report)
    TWebOrderResultReport::Send(TWebOrderCredentials::Capture(), c.RequestId, resultJson,
           "WebOrderConsumerService: print_bill result report failed: ");
  return true;
}

// One command of a fetched list, its exception logged; the next one runs.
template <class F>
void Guarded(F&& apply) {
  try {
    apply();
  } catch (const std::exception& e) {
    LogLine(std::string("WebOrderConsumerService.ApplyOneCommand: ") + e.what());
  } catch (...) {
    LogLine("WebOrderConsumerService.ApplyOneCommand: unknown error");
  }
}

}  // namespace

void TWebOrderCommandLoop::SetAfterWriteHookForTests(std::function<void()> hook) { g_afterWriteHook = std::move(hook); }

// A result looks like {"status":"rejected","code":"table_occupied","snapshot":{...}}; without a
// snapshot the member is left out, not written as null.
std::string TWebOrderCommandLoop::BuildResultJson(const std::string& status, const std::string& code,
                                                  const std::optional<ojson>& snapshot) {
  ojson r{{"status", status}, {"code", code}};
  if (snapshot) r["snapshot"] = *snapshot;
  return HubJsonDump(r);
}

ojson TWebOrderCommandLoop::BuildOrderRefJson(const std::string& orderId, int64_t revision) {
  // The revision is written as text, so 5 becomes "5".
  return ojson{{"order_id", orderId}, {"revision", std::to_string(revision)}};
}

// Only guest commands can expire. An age exactly at the limit still passes, and an unreadable one
// counts as 0 and therefore never expires.
bool TWebOrderCommandLoop::IsExpiredGuestCommand(const std::string& source, const std::string& ageText) {
  if (!SameTextAscii(TrimText(source), "guest")) return false;
  return TryStrToInt64(TrimText(ageText)).value_or(0) > kGuestOrderExpiryMs;
}

// The lenient counterpart of TLineBuilder: an unknown menu is shown by its id at price 0, and
// unknown options are left out instead of failing the order. Discounts are not taken into account.
// Two of a menu at 5000 with one option at 500 give an amount of 2 * (5000 + 500) = 11000 and a
// count of 2.
void TWebOrderCommandLoop::SummarizeChanges(const json& payload, const std::vector<TMenuCatalogItem>& menus,
                                            const std::vector<TOptionGroupInfo>& groups, std::string& text,
                                            int64_t& amount, int32_t& count) {
  text.clear();
  amount = 0;
  count = 0;
  TCatalog catalog;
  // Links stay empty, because a summary does not check which options belong to which menu.
  catalog.Menus = menus;
  catalog.Groups = groups;
  const json* changes = ArrayMember(payload, "changes");
  if (!changes) return;
  // A summary is shown, never charged: amounts past the range stop at its end.
  auto add = [](int64_t a, int64_t b) {
    try {
      return CheckedAddAmount(a, b);
    } catch (const EAmountOutOfRange&) {
      return b < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    }
  };
  auto mul = [](int64_t a, int64_t b) {
    try {
      return CheckedMulAmount(a, b);
    } catch (const EAmountOutOfRange&) {
      // Factors of different sign overflow downwards, those of the same sign upwards.
      return (a < 0) != (b < 0) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    }
  };
  for (const json& change : *changes) {
    if (!change.is_object()) continue;
    const int64_t quantity = HubJsonInt64(change, "quantity", 1);
    const std::string menuId = Text(change, "menu_id");
    const TMenuCatalogItem* menu = catalog.Menu(menuId);
    int64_t linePrice = menu ? menu->BasePrice : 0;
    std::string line = (menu ? menu->Name : menuId) + " " + std::to_string(quantity) + UiText("개", "");
    std::string names;
    if (const json* options = ArrayMember(change, "options"))
      for (const json& o : *options) {
        if (!o.is_object()) continue;
        const TOptionGroupInfo* group = catalog.Group(Text(o, "group_id"));
        const TOptionItemInfo* item = group ? Item(*group, Text(o, "item_id")) : nullptr;
        if (!item) continue;
        names += (names.empty() ? "" : ", ") + item->Name;
        linePrice = add(linePrice, mul(item->PriceDelta, HubJsonInt64(o, "quantity", 1)));
      }
    if (!names.empty()) line += " (" + names + ")";
    text += (text.empty() ? "" : ", ") + line;
    // The sum is compared in 64 bits before the cast: 2000000000 plus 2000000000 shows as
    // 2147483647 instead of wrapping round to a negative count.
    count = static_cast<int32_t>(add(count, quantity) > std::numeric_limits<int32_t>::max()
                                     ? std::numeric_limits<int32_t>::max()
                                     : add(count, quantity));
    amount = add(amount, mul(quantity, linePrice));
  }
}

namespace {

// What a command does once its write is committed: nothing of it may run
// before, for a write that went back must leave no ticket and no notice.
struct TAfterCommit {
  std::string RequestId, TableId, AgeText;
  bool Expired = false;
  bool KitchenPrintWanted = false;
  TActiveTableOrderSnapshot Previous;
  // Present only for a guest order that was applied.
  std::optional<TGuestNoticeItem> Notice;
  bool Written = false;
  bool MarkDirty = false;

  // Meant to run once per command. A request that expired or was applied also leaves the list of
  // pending approvals here, so staff are not asked about it any more.
  void Run() const {
    if (Expired) {
      TGuestQrOrderService::RemovePendingApproval(RequestId);
      LogLine(FormatSafe("WebOrder: guest order %s waited %s ms, not added to table %s", {RequestId, AgeText, TableId}));
    }
    if (KitchenPrintWanted) TLocalHubTableOrderService::EnqueueKitchenPrint(Previous, TableId);
    if (Notice) {
      TGuestQrOrderService::AddNotice(*Notice);
      TGuestQrOrderService::RemovePendingApproval(RequestId);
    }
    if (Written) TLocalHubTableOrderService::NotifyTablesChanged();
    if (MarkDirty) TWebOrderSnapshotDirty::MarkDirty();
  }
};

// One command up to its stored result, in the write the caller holds or in
// its own. True: finished, with after set when something follows the commit.
bool ApplyCommand(const json& command, std::string& errorText, std::string& requestId, bool report,
                  std::string& resultJson, std::optional<TAfterCommit>& after) {
  using L = TWebOrderCommandLoop;
  // All outputs are cleared first, so an early return cannot leave values from a previous command.
  errorText.clear();
  requestId.clear();
  resultJson.clear();
  after.reset();
  const TCommand c = ReadCommand(command);
  const std::string storeId = TWebOrderResultReport::StoreId();
  // Without a request id a result could be neither kept apart nor reported.
  if (c.RequestId.empty()) {
    LogLine("WebOrderConsumerService: command without request_id skipped (" + c.Operation + ", table " + c.TableId +
            ")");
    errorText = "request_id_missing";
    return false;
  }

  const TWebOrderLocalResult stored = TWebOrderCommandResultRepository::FindResult(storeId, c.RequestId);
  // A repeated request ends here: the stored answer is given back unchanged, and after stays
  // empty, so no second order, ticket or notice comes of it.
  if (stored.Found) {
    requestId = c.RequestId;
    resultJson = stored.ResultJson;
    if (report) TWebOrderResultReport::Send(TWebOrderCredentials::Capture(), c.RequestId, stored.ResultJson, nullptr);
    return true;
  }
  // Branches off before the catalog is loaded. ApplyPrintBill saves and reports its own result, so
  // after stays empty on this path too.
  if (c.Operation == "print_bill") {
    requestId = c.RequestId;
    return ApplyPrintBill(c, storeId, report, resultJson);
  }

  const TCatalog catalog = LoadCatalog();
  TActiveTableOrderSnapshot active;
  TTableOrderRepository().LoadActiveTableOrder(c.TableId, active);
  const bool approved = TGuestQrOrderService::IsRequestApproved(c.RequestId);
  // Approval outranks age: an order the staff accepted still goes in, however long it has waited.
  const bool expired = L::IsExpiredGuestCommand(c.Source, c.AgeText) && !approved;
  const bool tableKnown = !c.TableId.empty() && TTableOrderRepository().TableExists(c.TableId);
  // A command no table order could take is answered at once, with no staff approval first.
  const bool refusedAtOnce = c.TooLarge || !tableKnown;

  // Approval request and later notice use the same summary, so staff see the same text and amount
  // in both.
  auto guestSummary = [&](std::string& text, int64_t& amount, int32_t& count, std::string& label) {
    L::SummarizeChanges(c.Payload, catalog.Menus, catalog.Groups, text, amount, count);
    TGuestQrOrderService::LookupTableName(c.TableId, label);
  };
  // Expired and hopeless orders are kept away from the staff. The rest wait without a stored
  // result; when the request arrives again after approval, IsRequestApproved lets it past this
  // point.
  if (!expired && !refusedAtOnce && c.ApprovalRequired && !approved) {
    TGuestApprovalItem item;
    item.RequestId = c.RequestId;
    item.LinkId = c.ClientId;
    item.TableId = c.TableId;
    guestSummary(item.ItemsSummary, item.TotalAmount, item.ItemCount, item.TableLabel);
    // An order past the order rule's largest amount is none the staff could
    // accept: it is answered below, as any other command.
    if (item.TotalAmount <= kMaxOrderAmount) {
      TGuestQrOrderService::AddPendingApproval(item);
      errorText = "guest_approval_pending";
      return false;
    }
  }

  TOutcome o;
  std::optional<TGuestNoticeItem> notice;
  // The order and its result go into one write. If it is rolled back both are gone, so a later
  // attempt does not find an answer to an order that was never kept.
  DbWrite([&] {
    // Expiry is tested before everything else. The size limit covers only the two operations that
    // read the changes, and an unknown operation matches no branch and keeps the default refusal.
    if (expired) {
      o.Set("rejected", "guest_order_expired");
    } else if (c.TooLarge && (c.Operation == "create" || c.Operation == "update")) {
      o.Set("rejected", "invalid_order");
    } else if (c.Operation == "create") {
      ApplyCreate(c, catalog, active, tableKnown, o);
    } else if (c.Operation == "update" || c.Operation == "cancel") {
      ApplyUpdateOrCancel(c, command, catalog, active, o);
    }
    if (o.Parked) return;
    resultJson = L::BuildResultJson(o.Status, o.Code, o.Snapshot);
    TWebOrderCommandResultRepository::SaveResult(storeId, c.RequestId, resultJson, o.Code, o.Status);
    // The notice is only prepared here; it is shown by TAfterCommit::Run.
    if (o.Status == "applied" && IsGuest(c)) {
      notice.emplace();
      notice->RequestId = c.RequestId;
      notice->TableId = c.TableId;
      guestSummary(notice->ItemsSummary, notice->TotalAmount, notice->ItemCount, notice->TableLabel);
    }
  });
  if (o.Parked) return false;

  // Having after set tells the caller that a write was made and its follow-up is still due.
  TAfterCommit& a = after.emplace();
  a.RequestId = c.RequestId;
  a.TableId = c.TableId;
  a.AgeText = c.AgeText;
  a.Expired = expired;
  a.KitchenPrintWanted = o.KitchenPrintWanted;
  a.Previous = std::move(o.Previous);
  a.Notice = std::move(notice);
  a.Written = o.Written;
  // A conflict or an occupied table means the sender worked from an outdated view, so the snapshot
  // is marked dirty for these refusals as well.
  a.MarkDirty = o.Status == "applied" || o.Status == "conflict" || o.Code == "table_occupied" ||
                o.Code == "revision_conflict";
  requestId = c.RequestId;
  return true;
}

}  // namespace

// False means the command is not finished and has no stored result: no request id, approval
// pending, table busy or bill printer busy.
bool TWebOrderCommandLoop::ApplyOneCommand(const json& command, std::string& errorText, std::string& requestId,
                                           bool report, std::string& resultJson) {
  std::optional<TAfterCommit> after;
  if (!ApplyCommand(command, errorText, requestId, report, resultJson, after)) return false;
  // A repeated command or a bill has already been reported inside ApplyCommand, if that was
  // wanted.
  if (!after) return true;
  // Committed: what follows can no longer lose the order or its result.
  after->Run();
  if (report)
    TWebOrderResultReport::Send(TWebOrderCredentials::Capture(), requestId, resultJson,
                                "WebOrderConsumerService: result report failed: ");
  return true;
}

// Runs a whole round on request and waits for it. If the wait does not complete, false comes back
// with errorCode still empty; a failed fetch fills it.
bool TWebOrderCommandLoop::DrainPendingCommands(std::string& errorCode) {
  errorCode.clear();
  if (!TWebOrderConsumerService::IsConsumerActive()) {
    errorCode = "web_order_poll_disabled";
    return false;
  }
  // The polled batch's way: the fetch and the reports on a worker, the list
  // in short UI steps, so the screen keeps serving while a long list goes in.
  struct TDrain {
    TWebOrderPollBatch Batch;
    // Atomic because the cancelling side sets it while the worker reads it.
    std::atomic<bool> Cancelled{false};
  };
  // Shared ownership keeps the batch alive for the worker even if the wait ends before the work
  // does.
  auto drain = std::make_shared<TDrain>();
  // Ties the batch to the present worker generation; ApplyPolledCommands drops it once that number
  // has moved on.
  drain->Batch.Generation = TWebOrderConsumerService::WorkerGeneration();
  // Captured once, so the fetch, the reports and the staff calls of this round all use the same
  // credentials.
  drain->Batch.Credentials = TWebOrderCredentials::Capture();
  TUserWork work;
  work.Run = [drain] {
    auto stop = [drain] { return drain->Cancelled.load() || TWebOrderConsumerService::Stopping(); };
    FetchPending(drain->Batch);
    if (stop()) return;
    ApplyPolledBatch(drain->Batch, stop);
    // Results left unsent by a stop are not lost: they are stored locally, and the stored answer
    // is collected again when the same request is next fetched.
    if (!stop() && !drain->Batch.CredentialRejected) ReportCollectedResults(drain->Batch, stop);
  };
  work.Cancel = [drain] { drain->Cancelled = true; };
  if (!RunUserWait(UiText("웹 주문을 반영하는 중입니다…", "Applying the web orders…"), std::move(work)))
    return false;
  if (!drain->Batch.PollSucceeded) {
    errorCode = drain->Batch.PollError;
    return false;
  }
  const TWebOrderCredentials& creds = drain->Batch.Credentials;
  RefreshStaffCalls(creds.BaseUrl, creds.AuthToken, creds.MainToken);
  return true;
}

// Touches nothing but the batch, which is what lets it run on the worker.
void TWebOrderCommandLoop::FetchPending(TWebOrderPollBatch& batch) {
  batch.PollSucceeded = false;
  batch.Fetched = nullptr;
  batch.PollError.clear();
  if (!batch.PollAllowed) {
    // A poll that is not allowed counts as a success with nothing fetched, so the round ends
    // quietly without an error.
    batch.PollSucceeded = true;
    return;
  }
  TWebOrderApiResult r;
  TWebOrderApiClient::GetMainPending(batch.Credentials.BaseUrl, batch.Credentials.AuthToken, r,
                                     batch.Credentials.MainToken);
  if (r.Ok) {
    batch.PollSucceeded = true;
    if (r.DataArray) batch.Fetched = std::move(*r.DataArray);
  } else {
    // The error text is never empty after a failure, because ApplyPolledCommands recognises a
    // failed poll by it.
    batch.PollError = r.ErrorMessage.empty() ? std::string("pending_poll_failed") : r.ErrorMessage;
  }
}

// Performs one step on the UI thread. False asks for another call, true ends the batch, whether it
// was completed or given up.
bool TWebOrderCommandLoop::ApplyPolledCommands(TWebOrderPollBatch& batch) {
  // Position and results are reset in the first step only; later steps continue from what the
  // batch holds.
  const bool first = !batch.Started;
  if (first) {
    batch.Started = true;
    batch.NextCommand = 0;
    batch.SinglesUntil = 0;
    batch.ResultsToReport.clear();
  }
  // Checked again in every step, so a batch from an earlier worker generation stops between steps.
  // Commands it has not reached have no stored result and remain open.
  if (TWebOrderConsumerService::Stopping() || batch.Generation != TWebOrderConsumerService::WorkerGeneration() ||
      !batch.PollRequested)
    return true;
  if (first && !batch.PollSucceeded && !batch.PollError.empty()) {
    LogLine("WebOrder pending: " + batch.PollError);
    if (SameTextAscii(batch.PollError, "main_credential_invalid")) {
      batch.CredentialRejected = true;
      TWebOrderConsumerService::HandleMainCredentialRejected(batch.Credentials);
    }
    return true;
  }
  if (!batch.PollSucceeded || !batch.Fetched.is_array()) return true;
  const size_t total = batch.Fetched.size();
  auto collect = [&](const std::string& requestId, const std::string& resultJson) {
    // Only finished commands with an id and a result are worth reporting.
    if (!requestId.empty() && !resultJson.empty()) batch.ResultsToReport.push_back({requestId, resultJson});
  };
  // One command in a write of its own, its result collected.
  auto applyAlone = [&](const json& command) {
    Guarded([&] {
      std::string error, requestId, resultJson;
      // No report from here: it would hold up the UI thread, and the worker sends the collected
      // results afterwards.
      if (ApplyOneCommand(command, error, requestId, false, resultJson)) collect(requestId, resultJson);
    });
  };
  // After a step whose write went back, its commands run one write each, so
  // the one that raised is logged alone and the others are kept.
  if (batch.NextCommand < batch.SinglesUntil) {
    const uint64_t start = GetTickCount64();
    while (batch.NextCommand < batch.SinglesUntil && GetTickCount64() - start < kStepMs) {
      // The position moves on before the command runs, so one that raises is logged and passed
      // over instead of blocking the batch.
      const json& command = batch.Fetched[batch.NextCommand++];
      if (command.is_object()) applyAlone(command);
    }
    return batch.NextCommand >= total;
  }
  // The step's commands share one write, so the step pays for one commit.
  // It ends once its time or its count is used up, keeping room for the
  // command that took longest so far; the UI runs between steps.
  const size_t groupStart = batch.NextCommand;
  // Remembers how many results came from earlier steps, for cutting back to that number on a
  // rollback.
  const size_t reported = batch.ResultsToReport.size();
  // Follow-ups are held back until the shared write is committed.
  std::vector<TAfterCommit> afters;
  const uint64_t start = GetTickCount64();
  uint64_t longest = 0;
  size_t applied = 0;
  // Differs from NextCommand while a command is running or has raised, because NextCommand moves
  // on only after it has returned.
  size_t reached = groupStart;  // past the last command the step took up
  const bool started = DbBeginWrite();
  try {
    while (batch.NextCommand < total) {
      const json& command = batch.Fetched[batch.NextCommand];
      if (!command.is_object()) {
        ++batch.NextCommand;
        continue;
      }
      // A bill prints on its own, outside a shared write.
      if (LowerAscii(Text(command, "operation")) == "print_bill") {
        // Orders already in this step are committed first. The bill is then the first command of
        // the next step, where applied is 0 and the still empty write is closed before printing.
        if (applied > 0) break;
        DbCommitIfStarted(started);
        ++batch.NextCommand;
        applyAlone(command);
        return batch.NextCommand >= total;
      }
      const uint64_t commandStart = GetTickCount64();
      // Set before the command runs, so that one that raises is included in the range to be
      // repeated singly.
      reached = batch.NextCommand + 1;
      std::string error, requestId, resultJson;
      std::optional<TAfterCommit> after;
      const bool finished = ApplyCommand(command, error, requestId, false, resultJson, after);
      // An unfinished command is passed over as well; waiting for approval or for a busy table
      // must not hold up the ones behind it.
      ++batch.NextCommand;
      if (finished) collect(requestId, resultJson);
      if (after) afters.push_back(std::move(*after));
      longest = std::max(longest, GetTickCount64() - commandStart);
      // The longest command so far serves as the estimate for the next. If kStepMs were 50, with
      // 35 ms gone and a longest of 20 ms, 55 would exceed it and the step would end.
      if (++applied >= kStepCommands || GetTickCount64() - start + longest >= kStepMs) break;
    }
    // A commit that throws lands in the handler below too, and the whole group is then repeated.
    DbCommitIfStarted(started);
  } catch (...) {
    DbRollbackIfStarted(started);
    std::string what = "unknown error";
    try {
      // Rethrown only to get at the message; an exception of another type keeps "unknown error".
      throw;
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    LogLine("WebOrderConsumerService: step went back, one write a command: " + what);
    // Drops the results of the commands just rolled back, or the server would be told of orders
    // that were not kept.
    batch.ResultsToReport.resize(reported);
    // If a step starts at 10 and command 12 raises, reached is 13. Commands 10, 11 and 12 then run
    // one write each, and from 13 on they share a write again. The maximum also covers non-object
    // entries skipped after the last command.
    batch.SinglesUntil = std::max(reached, batch.NextCommand);
    batch.NextCommand = groupStart;
    return false;
  }
  // Committed: what follows can no longer lose an order or its result.
  for (const TAfterCommit& a : afters) Guarded([&] { a.Run(); });
  return batch.NextCommand >= total;
}

// Runs on the worker. SendSync waits for the UI step to return, so the two threads never work on
// the batch at the same time and done can be captured by reference.
void TWebOrderCommandLoop::ApplyPolledBatch(TWebOrderPollBatch& batch, const std::function<bool()>& stopRequested) {
  // Makes the first step reset position and results, also for a batch that was used before.
  batch.Started = false;
  bool done = false;
  while (!done && !(stopRequested && stopRequested()))
    UiDispatcher().SendSync([&] { done = ApplyPolledCommands(batch); });
}

// Also runs on the worker. A failed report does not keep the others from being sent, except when
// the credentials were rejected, as the rest would fail in the same way.
void TWebOrderCommandLoop::ReportCollectedResults(TWebOrderPollBatch& batch,
                                                  const std::function<bool()>& stopRequested) {
  auto stop = [&] { return stopRequested && stopRequested(); };
  for (const TWebOrderResultPost& post : batch.ResultsToReport) {
    if (stop() || batch.CredentialRejected) return;
    TWebOrderApiResult r;
    TWebOrderApiClient::PostCommandResult(batch.Credentials.BaseUrl, batch.Credentials.AuthToken, r, post.RequestId,
                                          post.ResultJson, batch.Credentials.MainToken);
    if (r.Ok) continue;
    batch.ReportError = r.ErrorMessage.empty() ? std::string("result_report_failed") : r.ErrorMessage;
    // A stop requested during the post ends the loop here, before the UI thread is asked for
    // anything.
    if (stop()) return;
    UiDispatcher().SendSync([&] {
      LogLine("WebOrderConsumerService: result report failed: " + batch.ReportError);
      // The post may have taken a while, so the generation is compared again: a rejection that
      // belongs to an earlier worker must not affect the credentials in use now.
      if (!TWebOrderConsumerService::Stopping() && batch.Generation == TWebOrderConsumerService::WorkerGeneration() &&
          SameTextAscii(batch.ReportError, "main_credential_invalid")) {
        batch.CredentialRejected = true;
        TWebOrderConsumerService::HandleMainCredentialRejected(batch.Credentials);
      }
    });
  }
}

// Replaces the list of staff calls as a whole. A failed request leaves the old list standing,
// while a successful one without calls empties it.
void TWebOrderCommandLoop::RefreshStaffCalls(const std::string& baseUrl, const std::string& authToken,
                                             const std::string& mainToken) {
  TWebOrderApiResult r;
  TWebOrderApiClient::ListGuestCalls(baseUrl, authToken, r, mainToken);
  if (!r.Ok) return;
  // The answer may be a plain array or an object with the array under "calls".
  const json* calls = r.DataArray ? &*r.DataArray : (r.Data ? ArrayMember(*r.Data, "calls") : nullptr);
  std::vector<TGuestCallItem> items;
  if (calls)
    for (const json& c : *calls) {
      if (!c.is_object()) continue;
      TGuestCallItem item;
      item.CallId = Text(c, "call_id");
      // An entry without an id is left out of the list.
      if (item.CallId.empty()) continue;
      item.TableId = Text(c, "table_id");
      item.Reason = Text(c, "reason");
      item.CreatedAt = Text(c, "created_at");
      items.push_back(std::move(item));
    }
  // One reading of the tables list names every call's table.
  std::vector<std::string> tableIds;
  // Labels are matched by position, so the lookup has to return one entry per id in the same
  // order. Two calls from one table put its id in the list twice.
  for (const TGuestCallItem& item : items) tableIds.push_back(item.TableId);
  const std::vector<std::string> labels = TGuestQrOrderService::LookupTableNames(tableIds);
  for (size_t i = 0; i < items.size(); ++i) items[i].TableLabel = labels[i];
  TGuestQrOrderService::SetStaffCalls(items);
}

}  // namespace varnel
