#include "hub/client/SubTableOrderClientService.h"

#include <limits>
#include <map>
#include <mutex>

#include <memory>
#include <nlohmann/json.hpp>

#include "core/AppClock.h"
#include "core/AppId.h"
#include "core/AppLog.h"
#include "core/AppThread.h"
#include "core/BackgroundWorker.h"
#include "core/JsonInput.h"
#include "core/UserWait.h"
#include "core/SafeFormat.h"
#include "core/StrUtils.h"
#include "core/ValueLimits.h"
#include "data/OrderRule.h"
#include "hub/LocalHubApiClient.h"
#include "hub/MultiPosSettingsService.h"
#include "hub/server/HubJson.h"
#include "printing/interim/InterimBillService.h"
#include "hub/server/LocalHubTableOrderService.h"
#include "i18n/AppUiText.h"
#include "i18n/UiText.h"
#include "sales/CartService.h"

namespace varnel {

namespace {

using ojson = nlohmann::ordered_json;
using json = nlohmann::json;

constexpr const char* kNoMainText = "메인 POS 주소가 없습니다. 설정에서 수동 IP 또는 서버 조회를 확인하세요.";
constexpr const char* kNoTokenText = "기기 토큰이 없습니다. 메인에서 이 기기를 승인해 주세요.";
constexpr const char* kNoResponse = "no_response";
constexpr const char* kTablesFormatText = "tables 응답 형식이 올바르지 않습니다.";
constexpr const char* kOrderFormatText = "주문 스냅샷 형식이 올바르지 않습니다.";
constexpr int64_t kInt32Max = std::numeric_limits<int32_t>::max();
// Far more tables than any store's layouts hold; a longer list is no list of a main.
constexpr size_t kMaxHubTables = 10000;
constexpr int64_t kInt64Max = std::numeric_limits<int64_t>::max();
// The tables a notice names one by one; the rest are counted.
constexpr size_t kMaxNamedTables = 5;
// Orders remembered for the conflict recovery; a store has fewer open tables.
constexpr size_t kMaxRememberedOrders = 256;

const char* BoolText(bool b) { return b ? "True" : "False"; }

// The answer as JSON; discarded (not an object) when it is not JSON.
json ParseAnswer(const std::string& text) {
  json answer;
  std::string error;
  return TryParseJsonInput(text, answer, error) ? answer : json();
}

bool IsTableLockCode(const std::string& code) {
  return SameTextAscii(code, "dutch_pay_active") || SameTextAscii(code, "split_in_progress");
}

// A dutch pay or split the answer names replaces the client's text.
std::string LockCodeOr(const json& answer, const std::string& clientText) {
  if (answer.is_object()) {
    const std::string err = TrimText(HubJsonText(answer, "err"));
    if (IsTableLockCode(err)) return err;
  }
  return clientText;
}

// The cashier's text of a hub code (save and load).
std::string CodeText(const std::string& code) {
  if (SameTextAscii(TrimText(code), "saved_item_reduction_main_only"))
    return UiText("주문 완료한 상품의 삭제와 수량 감소는 메인 POS에서 진행하세요.",
                  "Remove saved items or reduce their quantities on the main POS.");
  if (IsTableLockCode(TrimText(code))) return UiTextTableLockedByMain(TrimText(code));
  // The main did nothing with the send: the cart stays to be sent again.
  if (SameTextAscii(TrimText(code), "hub_stopping"))
    return UiText("메인 POS가 종료 중이라 주문을 받지 않았습니다.", "The main POS is closing and did not take the order.");
  if (SameTextAscii(TrimText(code), "hub_busy"))
    return UiText("메인 POS가 바빠 주문을 받지 않았습니다.", "The main POS was busy and did not take the order.");
  if (SameTextAscii(TrimText(code), "request_key_reused"))
    return UiText("메인 POS가 주문을 받지 않았습니다. 이 주문의 요청 번호가 다른 주문에 이미 쓰였습니다.",
                  "The main POS did not take the order: its request number was already used for another order.");
  if (SameTextAscii(TrimText(code), "menu_changed"))
    return UiText("메뉴 정보가 바뀌었습니다. 메인 POS의 메뉴와 가격으로 주문을 확인한 뒤 다시 보내 주세요.",
                  "The menu information has changed. Check the order against the main POS's menus and prices, "
                  "then send it again.");
  return code;
}

// The interim-bill code of a failed call.
std::string FailureCode(int status, const json& answer) {
  if (status == 0) return kNoResponse;
  if (answer.is_object() && SameTextAscii(TrimText(HubJsonText(answer, "err")), "order_not_active"))
    return "order_not_active";
  if (status == 404) return "main_update_required";
  return kNoResponse;
}

ojson LineJson(const TCartLine& line) { return HubLineToJson(line.LineId, line); }

// A line's content without its id: equal texts, equal lines.
std::string LineFingerprint(const TCartLine& line) {
  ojson j = LineJson(line);
  j.erase("tableOrderItemId");
  return j.dump();
}

std::string IdKey(const std::string& id) { return LowerAscii(TrimText(id)); }

// A number member within [min, max]; a member of another kind keeps the
// reader's default, as the hub's format says.
bool Fits(const json& object, const char* key, int64_t min, int64_t max, std::string& error) {
  int64_t ignored = 0;
  return ReadJsonInt64IfNumber(object, key, min, max, ignored, error);
}

bool DiscountFits(const json& object, const char* kindKey, const char* valueKey, std::string& error) {
  const bool percent = TextToDiscountKind(HubJsonText(object, kindKey)) == dkPercent;
  return Fits(object, valueKey, 0, percent ? kMaxDiscountPercent : kMaxAmountMinor, error);
}

bool TextRefused(const char* member, std::string& error) {
  error = std::string("\"") + member + "\" is beyond what the hub takes";
  return false;
}

// A table order as the main terminal answers it, each number what a store
// can hold, each text what the hub itself takes, and the whole order within
// the order rule the main writes by: a negative price or quantity, a guest
// count below 0, a value past its width, a name with a control character or
// an invisible mark, or more lines or a larger amount than an order holds is
// no order of the main, and nothing of it is read.
bool OrderWithinBounds(const json& order, std::string& error) {
  if (!Fits(order, "guestCount", 0, kInt32Max, error) || !Fits(order, "revision", 0, kInt64Max, error) ||
      !Fits(order, "totalAmount", 0, kMaxOrderAmount, error) ||
      !DiscountFits(order, "orderDiscountKind", "orderDiscountValue", error))
    return false;
  // The texts as the hub takes them back: no name a card cannot show.
  if (const char* member = HubJsonTextOutOfRange(order, {{"tableOrderId", THubText::Id},
                                                         {"tableId", THubText::Id},
                                                         {"orderDiscountKind", THubText::Id},
                                                         {"orderDiscountReason", THubText::Free}}))
    return TextRefused(member, error);
  auto items = order.find("items");
  if (items == order.end() || !items->is_array()) return true;
  if (items->size() > kMaxOrderLines) {
    error = "\"items\" holds more than " + std::to_string(kMaxOrderLines) + " lines";
    return false;
  }
  for (const json& item : *items) {
    if (!item.is_object()) continue;
    if (const char* member = TLocalHubTableOrderService::LineTextOutOfRange(item)) return TextRefused(member, error);
    if (!Fits(item, "unitPrice", 0, kMaxAmountMinor, error) || !Fits(item, "quantity", 1, kInt32Max, error) ||
        !DiscountFits(item, "autoDiscountKind", "autoDiscountValue", error) ||
        !Fits(item, "autoDiscountMinQuantity", 0, kInt32Max, error) ||
        !DiscountFits(item, "manualDiscountKind", "manualDiscountValue", error))
      return false;
    auto options = item.find("options");
    if (options == item.end() || !options->is_array()) continue;
    if (options->size() > kMaxLineOptions) {
      error = "\"options\" holds more than " + std::to_string(kMaxLineOptions) + " options";
      return false;
    }
    for (const json& o : *options)
      if (o.is_object() &&
          (!Fits(o, "priceDelta", 0, kMaxAmountMinor, error) || !Fits(o, "quantity", 1, kInt32Max, error)))
        return false;
  }
  // Every member fits its width: the lines as the cart takes them, judged whole.
  TOrderRuleCheck rule;
  for (const json& item : *items)
    if (item.is_object() && rule.Add(TLocalHubTableOrderService::ReadLineJson(item, true)) != TOrderRuleBreach::None) {
      error = "the order is " + OrderRuleBreachText(rule.Breach());
      return false;
    }
  return true;
}

// The order answered is the one asked for: a refusal ("ok" false), or an
// order of another id or table, is no order to load into this cart.
bool OrderIsTheOneAsked(const json& order, const std::string& tableOrderId, const std::string& tableId,
                        std::string& error) {
  if (auto ok = order.find("ok"); ok != order.end() && !(ok->is_boolean() && ok->get<bool>())) {
    error = "the answer is no order (\"ok\" is not true)";
    return false;
  }
  if (IdKey(HubJsonText(order, "tableOrderId")) != IdKey(tableOrderId)) {
    error = "the answer is the order " + HubJsonText(order, "tableOrderId") + ", not " + tableOrderId;
    return false;
  }
  if (!TrimText(tableId).empty() && IdKey(HubJsonText(order, "tableId")) != IdKey(tableId)) {
    error = "the answer is an order of the table " + HubJsonText(order, "tableId") + ", not " + tableId;
    return false;
  }
  return true;
}

// The interim bill's head: its revision and the table it names.
bool BillWithinBounds(const json& answer, std::string& error) {
  if (!Fits(answer, "revision", 0, kInt64Max, error)) return false;
  if (const char* member = HubJsonTextOutOfRange(answer, {{"tableId", THubText::Id}, {"tableName", THubText::Name}}))
    return TextRefused(member, error);
  return true;
}

// ---- the orders this terminal loaded or saved ----------------------------------------

// Line id key -> content, of the order as the main terminal last answered it.
using TRememberedLines = std::map<std::string, std::string>;

std::mutex g_rememberLock;
std::map<std::string, TRememberedLines> g_remembered;  // by table order id key

// The lines of a table-order answer into the cart, in order.
void ApplyItems(const json& order, TCartService& cart) {
  auto items = order.find("items");
  if (items == order.end() || !items->is_array()) return;
  {
    TCartBulkAppend bulk(cart);
    for (const json& item : *items)
      if (item.is_object())
        TLocalHubTableOrderService::AppendLineToCart(cart, TLocalHubTableOrderService::ReadLineJson(item, true));
  }
  CheckCartAmountsInRange(cart.Lines);
}

void ForgetOrder(const std::string& key) {
  std::lock_guard<std::mutex> g(g_rememberLock);
  g_remembered.erase(key);
}

// The lines of an order answer by id key -> content; false when the answer
// is no order this terminal reads (outside the bounds, or no list of lines).
bool OrderLines(const json& order, TRememberedLines& lines, std::string& error) {
  lines.clear();
  auto items = order.find("items");
  if (items == order.end() || !items->is_array()) {
    error = "the answer holds no lines";
    return false;
  }
  if (!OrderWithinBounds(order, error)) return false;
  try {
    TCartService scratch(nullptr);
    ApplyItems(order, scratch);
    for (const auto& line : scratch.Lines) lines[IdKey(line->LineId)] = LineFingerprint(*line);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  return true;
}

void RememberOrder(const json& order) {
  if (!order.is_object()) return;
  const std::string key = IdKey(HubJsonText(order, "tableOrderId"));
  if (key.empty()) return;
  TRememberedLines lines;
  std::string error;
  // Not remembered (an answer of the order's id and revision only, or one
  // outside the bounds): a conflict on it goes back to the screen.
  if (!OrderLines(order, lines, error)) {
    LogLine("SubTableOrderClientService: order not remembered: " + error);
    ForgetOrder(key);
    return;
  }
  std::lock_guard<std::mutex> g(g_rememberLock);
  if (g_remembered.size() >= kMaxRememberedOrders && !g_remembered.count(key)) g_remembered.clear();
  g_remembered[key] = std::move(lines);
}

// The append after a conflict: only the lines added since the order was
// loaded or saved here, and of those only the ones the main does not hold
// yet (a send whose answer was lost may have stored them; the conflict's
// answer is the main's order now). False (no call) when there is none, when
// a loaded line, or one the main holds, was changed here, when the order
// was not loaded here, or when the conflict names another order.
bool BuildAppendBody(const std::string& tableOrderId, const TTableInfo& table, const TCartLineList& lines,
                     const json& conflict, ojson& body) {
  constexpr const char* kNoAppend = "SubTableOrderClientService.SaveTableOrder: 409 conflict; ";
  if (lines.empty()) return false;
  TRememberedLines loaded;
  {
    std::lock_guard<std::mutex> g(g_rememberLock);
    auto it = g_remembered.find(IdKey(tableOrderId));
    if (it == g_remembered.end()) {
      LogLine(std::string(kNoAppend) + "order not loaded here, no append");
      return false;
    }
    loaded = it->second;
  }
  TRememberedLines held;
  std::string error;
  if (!conflict.is_object() || IdKey(HubJsonText(conflict, "tableOrderId")) != IdKey(tableOrderId) ||
      !OrderLines(conflict, held, error)) {
    LogLine(std::string(kNoAppend) + "the answer is not this order as the main holds it, no append" +
            (error.empty() ? std::string() : ": " + error));
    return false;
  }
  ojson items = ojson::array();
  for (const auto& line : lines) {
    const std::string id = IdKey(line->LineId);
    const std::string content = LineFingerprint(*line);
    if (auto it = loaded.find(id); it != loaded.end()) {
      if (it->second == content) continue;
      LogLine(std::string(kNoAppend) + "a loaded line was changed, no append");
      return false;
    }
    if (auto it = held.find(id); it != held.end()) {
      if (it->second == content) continue;  // stored by a send whose answer was lost
      LogLine(std::string(kNoAppend) + "a line the main holds was changed here, no append");
      return false;
    }
    items.push_back(LineJson(*line));
  }
  if (items.empty()) return false;
  body = ojson{{"tableId", table.TableId}, {"terminalId", TMultiPosSettingsService::GetTerminalId()},
               {"items", std::move(items)}};
  return true;
}

// ---- the sends the main did not answer ----------------------------------------

// A request of a save as it went: its route, the order it names and its
// body with its key. A key stands for one body: the main refuses it with
// another, so the append after a conflict has a key of its own.
enum class TSaveRoute { Create, Update, Append };
struct TSaveRequest {
  TSaveRoute Route = TSaveRoute::Create;
  std::string OrderId;
  std::string Body;
};

// Per table: the last send that got no answer (the cart as it was sent) and
// the request that carried it last (its update or create, or the append
// after its conflict). The same send again (the cashier's retry) goes as
// that request went, key and body, so the main stores it once and answers
// with what it stored; any other send gets a key of its own.
struct TUnansweredSend {
  std::string Send;
  TSaveRequest Last;
};
std::map<std::string, TUnansweredSend> g_unanswered;  // by table id key, under g_rememberLock

bool UnansweredRequestFor(const std::string& tableKey, const std::string& send, TSaveRequest& request) {
  std::lock_guard<std::mutex> g(g_rememberLock);
  auto it = g_unanswered.find(tableKey);
  if (it == g_unanswered.end() || it->second.Send != send) return false;
  request = it->second.Last;
  return true;
}

void KeepUnanswered(const std::string& tableKey, const std::string& send, const TSaveRequest& last,
                    bool unanswered) {
  std::lock_guard<std::mutex> g(g_rememberLock);
  if (!unanswered) {
    g_unanswered.erase(tableKey);
    return;
  }
  if (g_unanswered.size() >= kMaxRememberedOrders && !g_unanswered.count(tableKey)) g_unanswered.clear();
  g_unanswered[tableKey] = TUnansweredSend{send, last};
}

// A body with a key of its own.
std::string Keyed(ojson body) {
  body["requestId"] = TAppId::NewId();
  return body.dump();
}

ojson EditLockBody(const TTableInfo& table) {
  ojson body{{"terminalId", TMultiPosSettingsService::GetTerminalId()},
             {"terminalName", TMultiPosSettingsService::GetTerminalDisplayName()}};
  if (const std::string id = TrimText(table.TableId); !id.empty()) body["tableId"] = id;
  if (const std::string id = TrimText(table.TableOrderId); !id.empty()) body["tableOrderId"] = id;
  return body;
}

ojson SaveBody(const TTableInfo& table, int32_t guestCount, const TOrderDiscountState& orderDiscount,
               const TCartLineList& lines, int64_t expectedRevision) {
  ojson body{{"tableId", table.TableId},
             {"guestCount", guestCount},
             {"terminalId", TMultiPosSettingsService::GetTerminalId()}};
  if (expectedRevision >= 0) body["expectedRevision"] = expectedRevision;
  ojson items = ojson::array();
  for (const auto& line : lines) items.push_back(LineJson(*line));
  body["items"] = std::move(items);
  body["orderDiscountKind"] = DiscountKindToText(orderDiscount.Kind);
  body["orderDiscountValue"] = orderDiscount.Value;
  body["orderDiscountReason"] = orderDiscount.Reason;
  return body;
}

// Acquire and renew: one request, one mapping, one pair of log lines.
// The lock request, read on the UI thread: hub, token and body.
struct TEditLockRequest {
  std::string TableId;
  std::string TableOrderId;
  std::string Base;
  std::string Token;
  std::string Body;
  std::string Refused;  // why it cannot be sent; empty when it can
};

TEditLockRequest PrepareEditLock(const TTableInfo& table) {
  const uint64_t start = GetTickCount64();
  TEditLockRequest r;
  r.TableId = TrimText(table.TableId);
  r.TableOrderId = table.TableOrderId;
  if (r.TableId.empty()) {
    r.Refused = "tableId_required";
    return r;
  }
  if (!TSubTableOrderClientService::ResolveHub(r.Base, r.Token, r.Refused)) {
    LogElapsed("Sub.AcquireEditLock resolveHub fail: " + r.Refused, start);
    return r;
  }
  r.Body = EditLockBody(table).dump();
  return r;
}

// Sends a prepared request; reads no setting beyond what the hub client
// takes from the settings cache.
bool SendEditLock(const TEditLockRequest& r, std::string& errorText) {
  errorText = r.Refused;
  if (!r.Refused.empty()) return false;
  const uint64_t start = GetTickCount64();
  LogLine(FormatSafe("Sub.AcquireEditLock begin table=%s order=%s hub=%s", {r.TableId, r.TableOrderId, r.Base}));
  int status = 0;
  std::string answer;
  const bool ok = TLocalHubApiClient::AcquireTableEditLock(r.Base, r.Token, r.TableId, r.Body, errorText, status, answer);
  if (!ok) {
    const std::string code = LockCodeOr(ParseAnswer(answer), errorText);
    if (IsTableLockCode(code))
      errorText = UiTextTableLockedByMain(code);
    else if (status == 409)
      errorText = "다른 단말에서 편집 중입니다.";
    else
      errorText = code;
  }
  LogElapsed(FormatSafe("Sub.AcquireEditLock done ok=%s http=%d err=%s", {BoolText(ok), status, errorText}), start);
  return ok;
}

}  // namespace

bool TSubTableOrderClientService::ResolveHub(std::string& baseAddress, std::string& token, std::string& errorText) {
  baseAddress = TMultiPosSettingsService::GetMainBaseUrl();
  token = TrimText(TMultiPosSettingsService::GetDeviceToken());
  errorText.clear();
  if (TrimText(baseAddress).empty()) {
    errorText = kNoMainText;
    return false;
  }
  if (token.empty()) {
    errorText = kNoTokenText;
    return false;
  }
  return true;
}

namespace {

// What a table card that cannot be shown is called in the notice: its name
// when that is a name a card shows, else its id when that is one, else its
// place in the list.
std::string RefusedTableName(const json& item, size_t index) {
  if (item.is_object()) {
    const std::string name = TrimText(HubJsonText(item, "tableName"));
    if (!name.empty() && IsCatalogNameWithinLimits(name)) return name;
    const std::string id = TrimText(HubJsonText(item, "tableId"));
    if (!id.empty() && IsPrintableRecordId(id)) return id;
  }
  return "#" + std::to_string(index + 1);
}

// The tables of the main terminal, asked for and read; no settings and no
// database, so it runs on any thread. A table the sub cannot read (a value
// no store holds, a text no card shows, an id two tables share) is left out
// and named in refused; the others are shown.
bool FetchTables(const std::string& base, const std::string& token, bool poll, std::vector<TTableInfo>& tables,
                 std::vector<std::string>& refused, std::string& errorText, uint64_t start) {
  int status = 0;
  std::string answer;
  // A poll that does not get through writes nothing: the tables screen logs
  // once when the main goes and once when it is back.
  const bool ok = poll ? TLocalHubApiClient::GetTables(base, token, 2500, 1500, errorText, status, answer,
                                                       THubRequestLog::WhenOk)
                       : TLocalHubApiClient::GetTables(base, token, errorText, status, answer);
  if (!ok) {
    if (!poll) LogElapsed("Sub.LoadTables get fail: " + errorText, start);
    return false;
  }
  const json root = ParseAnswer(answer);
  if (!root.is_object()) {
    errorText = kTablesFormatText;
    LogElapsed("Sub.LoadTables " + errorText, start);
    return false;
  }
  auto list = root.find("tables");
  if (list == root.end() || !list->is_array()) {
    errorText = "tables 배열이 없습니다.";
    LogElapsed("Sub.LoadTables " + errorText, start);
    return false;
  }
  if (list->size() > kMaxHubTables) {
    errorText = kTablesFormatText;
    LogElapsed(FormatSafe("Sub.LoadTables refused: %d tables", {static_cast<int64_t>(list->size())}), start);
    return false;
  }
  std::vector<TTableInfo> read(list->size());
  std::vector<bool> readable(list->size(), true);
  std::map<std::string, std::vector<size_t>> byId;
  // The first few reasons are logged, the rest counted: a poll every few
  // seconds of a list that holds many is no flood of the log.
  size_t logged = 0;
  auto logRefusal = [&](const std::string& line) {
    if (logged++ < kMaxNamedTables) LogLine("Sub.LoadTables refused " + line);
  };
  for (size_t i = 0; i < list->size(); ++i) {
    std::string reason;
    if (!TableInfoFromHubJson((*list)[i], read[i], reason)) {
      readable[i] = false;
      logRefusal(FormatSafe("table %d: %s", {static_cast<int64_t>(i), reason}));
      continue;
    }
    if (!read[i].TableId.empty()) byId[IdKey(read[i].TableId)].push_back(i);
  }
  // Two cards for one table: neither can be told to be the main's.
  for (const auto& [id, places] : byId) {
    if (places.size() < 2) continue;
    for (size_t i : places) readable[i] = false;
    logRefusal(FormatSafe("%d tables with the id %s", {static_cast<int64_t>(places.size()), id}));
  }
  tables.clear();
  refused.clear();
  for (size_t i = 0; i < read.size(); ++i) {
    if (readable[i])
      tables.push_back(std::move(read[i]));
    else
      refused.push_back(RefusedTableName((*list)[i], i));
  }
  LogElapsed(FormatSafe("Sub.LoadTables done ok=%s count=%d refused=%d",
                        {"True", static_cast<int64_t>(tables.size()), static_cast<int64_t>(refused.size())}),
             start);
  return true;
}

// The tables screen's poll on the UI thread: a worker asks; the screen
// waits a moment for it (serving its events) and otherwise goes on, and the
// next poll takes what the worker brought. A slow or silent main terminal
// never holds the screen.
constexpr int kPollWaitMs = 400;

struct TTablePoll {
  std::mutex Lock;
  std::unique_ptr<TBackgroundWorker> Worker;
  bool Ready = false;
  bool Ok = false;
  std::vector<TTableInfo> Tables;
  std::vector<std::string> Refused;
  std::string Error;
};

TTablePoll& TablePoll() {
  static TTablePoll* poll = new TTablePoll();
  return *poll;
}

bool PollTablesInBackground(const std::string& base, const std::string& token, std::vector<TTableInfo>& tables,
                            std::vector<std::string>& refused, std::string& errorText) {
  TTablePoll& p = TablePoll();
  {
    std::lock_guard<std::mutex> g(p.Lock);
    if (!p.Ready && (!p.Worker || p.Worker->Finished())) {
      p.Worker.reset();
      // The request names this terminal from the settings cache: read here,
      // on the UI thread, the worker a moment later finds them fresh.
      TMultiPosSettingsService::GetTerminalId();
      TMultiPosSettingsService::GetTerminalDisplayName();
      p.Worker = std::make_unique<TBackgroundWorker>([base, token](const TWorkerToken&) {
        std::vector<TTableInfo> fetched;
        std::vector<std::string> left;
        std::string error;
        const bool fetchedOk = FetchTables(base, token, true, fetched, left, error, GetTickCount64());
        TTablePoll& state = TablePoll();
        std::lock_guard<std::mutex> lock(state.Lock);
        state.Ready = true;
        state.Ok = fetchedOk;
        state.Tables = std::move(fetched);
        state.Refused = std::move(left);
        state.Error = std::move(error);
      });
    }
  }
  UserWait().WaitBriefly(kPollWaitMs, [&p] {
    std::lock_guard<std::mutex> g(p.Lock);
    return p.Ready;
  });
  std::lock_guard<std::mutex> g(p.Lock);
  if (!p.Ready) return false;  // still asking: the next poll takes it
  p.Ready = false;
  tables = std::move(p.Tables);
  p.Tables.clear();
  refused = std::move(p.Refused);
  p.Refused.clear();
  errorText = p.Error;
  return p.Ok;
}

// The notice of the tables a list left out: the format text, then which
// (UI thread, for the UI language).
std::string RefusedTablesNotice(const std::vector<std::string>& refused) {
  std::string names;
  for (size_t i = 0; i < refused.size() && i < kMaxNamedTables; ++i) names += (i ? ", " : "") + refused[i];
  if (refused.size() > kMaxNamedTables)
    names += UiTextFormat(" 외 %d개", " and %d more", {static_cast<int64_t>(refused.size() - kMaxNamedTables)});
  return std::string(kTablesFormatText) + " " + UiTextFormat("표시하지 못한 테이블: %s", "Tables not shown: %s", {names});
}

}  // namespace

bool TSubTableOrderClientService::LoadTables(std::vector<TTableInfo>& tables, std::string& errorText, bool poll) {
  tables.clear();
  errorText.clear();
  // A poll's lines come from its answer: a poll on the UI thread only takes
  // what the worker brought.
  if (!poll) LogLine("Sub.LoadTables begin");
  const uint64_t start = GetTickCount64();
  std::string base, token;
  if (!ResolveHub(base, token, errorText)) {
    if (!poll) LogElapsed("Sub.LoadTables resolveHub fail: " + errorText, start);
    return false;
  }
  std::vector<std::string> refused;
  const bool ok = poll && IsMainThread() ? PollTablesInBackground(base, token, tables, refused, errorText)
                                         : FetchTables(base, token, poll, tables, refused, errorText, start);
  if (ok && !refused.empty()) errorText = RefusedTablesNotice(refused);
  return ok;
}

void TSubTableOrderClientService::ResetTablePollForTests() {
  TTablePoll& p = TablePoll();
  std::unique_ptr<TBackgroundWorker> worker;
  {
    std::lock_guard<std::mutex> g(p.Lock);
    worker = std::move(p.Worker);
    p.Ready = false;
    p.Tables.clear();
  }
  worker.reset();  // waits for it
}

bool TSubTableOrderClientService::AcquireEditLock(const TTableInfo& table, std::string& errorText) {
  return SendEditLock(PrepareEditLock(table), errorText);
}

std::function<bool(std::string& errorText)> TSubTableOrderClientService::RenewEditLockCall(const TTableInfo& table) {
  TEditLockRequest request = PrepareEditLock(table);
  // The hub client names this terminal from the settings cache: read here,
  // on the UI thread, the worker a moment later finds them fresh.
  TMultiPosSettingsService::GetTerminalId();
  TMultiPosSettingsService::GetTerminalDisplayName();
  return [request = std::move(request)](std::string& errorText) { return SendEditLock(request, errorText); };
}

bool TSubTableOrderClientService::ReleaseEditLock(const TTableInfo& table, std::string& errorText) {
  errorText.clear();
  const std::string tableId = TrimText(table.TableId);
  if (tableId.empty()) {
    errorText = "tableId_required";
    return false;
  }
  const uint64_t start = GetTickCount64();
  std::string base, token;
  if (!ResolveHub(base, token, errorText)) {
    LogElapsed("Sub.ReleaseEditLock resolveHub fail: " + errorText, start);
    return false;
  }
  const std::string body = EditLockBody(table).dump();
  LogLine(FormatSafe("Sub.ReleaseEditLock begin table=%s order=%s hub=%s", {tableId, table.TableOrderId, base}));
  int status = 0;
  std::string answer;
  bool sent = TLocalHubApiClient::ReleaseTableEditLock(base, token, tableId, body, errorText, status, answer);
  // A hub too busy to take it answers at once: once more, so the lock ends
  // now rather than when it expires.
  if (!sent && status == 503) {
    LogLine("Sub.ReleaseEditLock: the hub was busy, asking once more");
    sent = TLocalHubApiClient::ReleaseTableEditLock(base, token, tableId, body, errorText, status, answer);
  }
  // Given back only when the hub says so.
  const json a = ParseAnswer(answer);
  const bool released = sent && a.is_object() && HubJsonFlag(a, "ok") && HubJsonFlag(a, "released");
  if (!released) {
    const std::string err = a.is_object() ? TrimText(HubJsonText(a, "err")) : std::string();
    if (!err.empty())
      errorText = err;
    else if (sent || errorText.empty())
      errorText = "편집 잠금 반납을 메인 POS가 확인하지 않았습니다.";
    LogElapsed(FormatSafe("Sub.ReleaseEditLock failed table=%s http=%d err=%s; the main ends the lock when it "
                          "expires",
                          {tableId, status, errorText}),
               start);
    return false;
  }
  LogElapsed(FormatSafe("Sub.ReleaseEditLock done table=%s http=%d", {tableId, status}), start);
  return true;
}

bool TSubTableOrderClientService::SaveTableOrder(const TTableInfo& table, int32_t guestCount, std::string& answerText,
                                                 std::string& errorText, int& httpStatus, std::string& tableOrderId,
                                                 int64_t& revision, const TOrderDiscountState& orderDiscount,
                                                 const TCartLineList& lines, int64_t expectedRevision) {
  tableOrderId = table.TableOrderId;
  httpStatus = 0;
  answerText.clear();
  errorText.clear();
  revision = 0;
  std::string base, token;
  if (!ResolveHub(base, token, errorText)) return false;
  // The main refuses what the order rule does; it is not sent.
  if (const TOrderRuleBreach breach = OrderRuleBreachOf(lines); breach != TOrderRuleBreach::None) {
    LogLine("SubTableOrderClientService.SaveTableOrder: not sent, the order is " + OrderRuleBreachText(breach));
    errorText = OrderRuleBreachUserText(breach);
    return false;
  }
  const ojson body = SaveBody(table, guestCount, orderDiscount, lines, expectedRevision);
  const std::string orderId = TrimText(tableOrderId);
  // A send the main did not answer goes again as it went, key and body: the
  // main stores a key with its write.
  const std::string tableKey = IdKey(table.TableId);
  const std::string send = (orderId.empty() ? "create\n" : "update " + IdKey(orderId) + "\n") + body.dump();
  TSaveRequest request;
  if (!UnansweredRequestFor(tableKey, send, request))
    request = TSaveRequest{orderId.empty() ? TSaveRoute::Create : TSaveRoute::Update, orderId, Keyed(body)};
  auto sendRequest = [&](const TSaveRequest& r) {
    switch (r.Route) {
      case TSaveRoute::Create:
        return TLocalHubApiClient::CreateTableOrder(base, token, r.Body, errorText, httpStatus, answerText);
      case TSaveRoute::Update:
        return TLocalHubApiClient::UpdateTableOrder(base, token, r.OrderId, r.Body, errorText, httpStatus,
                                                    answerText);
      case TSaveRoute::Append:
        break;
    }
    return TLocalHubApiClient::AppendTableOrder(base, token, r.OrderId, r.Body, errorText, httpStatus, answerText);
  };
  bool ok = sendRequest(request);
  ojson append;
  if (!ok && httpStatus == 409 && request.Route == TSaveRoute::Update &&
      BuildAppendBody(orderId, table, lines, ParseAnswer(answerText), append)) {
    LogLine("SubTableOrderClientService.SaveTableOrder: 409 conflict, auto-recovering with AppendTableOrder");
    request = TSaveRequest{TSaveRoute::Append, orderId, Keyed(std::move(append))};
    ok = sendRequest(request);
  }
  // Without an answer the main may hold it: the request stays for the
  // retry. A busy or closing main did nothing with it: what was kept stays.
  if (ok || httpStatus != 503) KeepUnanswered(tableKey, send, request, !ok && httpStatus == 0);
  if (!ok && httpStatus == 0 && answerText.empty()) {
    if (errorText.empty()) errorText = "결과를 확인할 수 없습니다. 테이블을 새로고침하세요.";
    return false;
  }
  const json answer = ParseAnswer(answerText);
  if (answer.is_object()) {
    if (HubJsonHas(answer, "tableOrderId")) tableOrderId = HubJsonText(answer, "tableOrderId");
    revision = HubJsonInt64(answer, "revision", 0);
    if (ok)
      RememberOrder(answer);
    else
      errorText = CodeText(HubJsonHas(answer, "err") ? HubJsonText(answer, "err") : errorText);
  }
  return ok;
}

bool TSubTableOrderClientService::LoadOrderIntoCart(const std::string& tableOrderId, TCartService& cart,
                                                    std::string& errorText, int64_t& revision, int32_t& guestCount,
                                                    const std::string& tableId) {
  errorText.clear();
  revision = 0;
  guestCount = 0;
  LogLine("Sub.LoadOrderIntoCart begin order=" + tableOrderId);
  const uint64_t start = GetTickCount64();
  std::string base, token;
  if (!ResolveHub(base, token, errorText)) {
    LogElapsed("Sub.LoadOrderIntoCart resolveHub fail: " + errorText, start);
    return false;
  }
  int status = 0;
  std::string answer;
  if (!TLocalHubApiClient::GetTableOrder(base, token, tableOrderId, errorText, status, answer)) {
    LogElapsed(FormatSafe("Sub.LoadOrderIntoCart get fail http=%d err=%s", {status, errorText}), start);
    errorText = CodeText(LockCodeOr(ParseAnswer(answer), errorText));
    return false;
  }
  const json order = ParseAnswer(answer);
  std::string reason;
  bool ok = order.is_object() && OrderWithinBounds(order, reason) && OrderIsTheOneAsked(order, tableOrderId, tableId, reason);
  if (!ok) {
    if (!reason.empty()) LogLine("Sub.LoadOrderIntoCart refused: " + reason);
    errorText = kOrderFormatText;
  } else {
    try {
      // Built aside, so that an order the cart cannot hold leaves it as it was.
      TCartService loaded(nullptr);
      ApplyItems(order, loaded);
      TOrderDiscountState discount;
      discount.Kind = TextToDiscountKind(HubJsonText(order, "orderDiscountKind"));
      discount.Value = HubJsonInt64(order, "orderDiscountValue", 0);
      discount.Reason = HubJsonText(order, "orderDiscountReason");
      cart.Clear();
      cart.Lines = std::move(loaded.Lines);
      cart.SetOrderDiscount(discount);
      guestCount = HubJsonInt32(order, "guestCount", 0);
      revision = HubJsonInt64(order, "revision", 0);
      RememberOrder(order);
    } catch (const std::exception& e) {
      LogLine(std::string("Sub.LoadOrderIntoCart apply failed: ") + e.what());
      errorText = "주문을 카트에 반영하지 못했습니다.";
      ok = false;
    }
  }
  LogElapsed(FormatSafe("Sub.LoadOrderIntoCart done ok=%s rev=%d", {BoolText(ok), revision}), start);
  return ok;
}

bool TSubTableOrderClientService::FetchInterimBillSummary(const std::string& tableOrderId, int64_t& revision,
                                                          std::string& tableName, std::string& tableId,
                                                          std::string& code,
                                                          std::vector<TTablePriorPaymentEntry>& priorPayments) {
  revision = 0;
  tableName.clear();
  tableId.clear();
  priorPayments.clear();
  code = kNoResponse;
  std::string base, token, errorText;
  if (!ResolveHub(base, token, errorText)) return false;
  int status = 0;
  std::string answerText;
  const bool ok = TLocalHubApiClient::GetInterimBill(base, token, tableOrderId, errorText, status, answerText);
  const json answer = ParseAnswer(answerText);
  std::string reason;
  if (ok && answer.is_object() && !BillWithinBounds(answer, reason)) {
    LogLine("Sub.FetchInterimBillSummary refused: " + reason);
  } else if (ok && answer.is_object()) {
    revision = HubJsonInt64(answer, "revision", 0);
    tableId = HubJsonText(answer, "tableId");
    tableName = HubJsonText(answer, "tableName");
    if (auto it = answer.find("priorPayments"); it != answer.end() && it->is_array())
      TInterimBillService::ParsePriorPaymentsJson(&*it, priorPayments);
    code = "ok";
    return true;
  }
  code = FailureCode(status, answer);
  LogLine(FormatSafe("Sub.FetchInterimBillSummary fail http=%d code=%s", {status, code}));
  return false;
}

void TSubTableOrderClientService::RequestInterimBillOnMain(const std::string& tableOrderId,
                                                           const std::string& requestId, int32_t& printedAgoSec,
                                                           std::string& code, bool force, bool localAttemptFailed) {
  code = kNoResponse;
  printedAgoSec = 0;
  std::string base, token, errorText;
  if (!ResolveHub(base, token, errorText)) return;
  const ojson body{{"requestId", requestId}, {"localAttemptFailed", localAttemptFailed}, {"force", force}};
  int status = 0;
  std::string answerText;
  const bool ok =
      TLocalHubApiClient::RequestInterimBill(base, token, tableOrderId, body.dump(), errorText, status, answerText);
  const json answer = ParseAnswer(answerText);
  std::string answered = answer.is_object() ? TrimText(HubJsonText(answer, "code")) : std::string();
  if (std::string reason; !answered.empty() && !Fits(answer, "printedAgoSec", 0, kInt32Max, reason)) {
    LogLine("Sub.RequestInterimBillOnMain refused: " + reason);
    answered.clear();
  }
  if (ok && !answered.empty()) {
    code = answered;
    printedAgoSec = HubJsonInt32(answer, "printedAgoSec", 0);
  } else {
    code = FailureCode(status, answer);
  }
  LogLine(FormatSafe("Sub.RequestInterimBillOnMain http=%d code=%s", {status, code}));
}

void TSubTableOrderClientService::ResetForTests() {
  std::lock_guard<std::mutex> g(g_rememberLock);
  g_remembered.clear();
  g_unanswered.clear();
}

}  // namespace varnel
