/*
 * Downloads the main terminal's catalog on a worker, merges it into the local database in steps on
 * the UI thread, then reports to those waiting. Start joins a running take or reads the settings
 * and hands a TTakeRun to the frame; Run gets the document from Download, checks it and drives the
 * merger through OnUi. The single TTakeState holds the waiters under Frame.Lock until Finish moves
 * them out. HoldCartToCatalog stands apart from that run and works on the cart with the catalog
 * already stored.
 */
#include "hub/client/SubMenuCatalogTake.h"

#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>

#include "backoffice/SyncFrame.h"
#include "backoffice/sync/CatalogPullMerger.h"
#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/JsonInput.h"
#include "core/SafeFormat.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"
#include "hub/LocalHubApiClient.h"
#include "hub/MultiPosSettingsService.h"
#include "hub/client/SubTableOrderClientService.h"
#include "hub/server/LocalHubMenuCatalog.h"
#include "i18n/UiText.h"
#include "sales/CartService.h"

namespace varnel {

namespace {

using json = nlohmann::json;

// Why a take failed; ErrorText turns it into the cashier's text. Only Call has a text of its own,
// in callError_, while Format and Merge get fixed sentences.
enum class TFailure { None, Call, Format, Merge };

struct TTakeState {
  TSyncFrame Frame{"HubMenuCatalogTake"};
  // Under Frame.Lock: who hears of the take going, and of the forced take
  // asked meanwhile, which runs after it.
  std::vector<TSubMenuCatalogTake::TOnDone> Waiters, ForcedNext;
  // Whether the take now running is a forced one, which decides if a forced request may join it;
  // read and written under Frame.Lock.
  bool Forced = false;
};

TTakeState& State() {
  // Allocated once and never deleted, so static destruction at exit cannot take the lock and the
  // lists away from a worker that is still ending.
  static TTakeState* state = new TTakeState;
  return *state;
}

// What a take needs of the UI thread, read there before it starts.
struct TTakeInput {
  bool Force = false;
  // HeldEtag names the main's catalog as last taken, HeldLocalEtag this terminal's catalog right
  // after that take. The first is sent only if the second still matches the catalog found now.
  std::string Base, Token, StoreId, HeldEtag, HeldLocalEtag;
  TDbReadSource Source;
};

// A missing row and a null value both read as empty text, so a terminal that has noted no etag
// asks for the whole catalog.
std::string ReadSetting(const std::string& key) {
  auto q = dmDatabase->NewQuery("SELECT setting_value FROM app_settings WHERE setting_key = :k");
  q->ParamByName("k").SetAsString(key);
  q->Open();
  std::string value = q->Eof() || q->Field(0).IsNull() ? std::string() : q->Field(0).AsString();
  q->Close();
  return TrimText(value);
}

void WriteSetting(const std::string& key, const std::string& value) {
  DbWrite([&] {
    auto q = dmDatabase->NewQuery(
        "INSERT OR REPLACE INTO app_settings (setting_key, setting_value, value_type, updated_at) VALUES (:k, :v, "
        "'string', :now)");
    q->ParamByName("k").SetAsString(key);
    q->ParamByName("v").SetAsString(value);
    q->ParamByName("now").SetAsString(TAppClock::NowIso());
    q->ExecSQL();
  });
}

// This terminal's catalog as a document's etag, read on the worker's own connection.
std::string LocalEtag(const TTakeInput& in) { return TLocalHubMenuCatalog::ReadEtag(in.Source, in.StoreId); }

// Counts the items inside option groups as rows too: 2 categories, 3 menus and 1 option group of 4
// items make 2 + 3 + 1 + 4 = 10. A key that is absent or not a list adds nothing, so this is a
// measure of size and not a check of form.
size_t CatalogRows(const json& root) {
  size_t rows = 0;
  for (const char* key : {"categories", "menus", "menuOptionGroups", "optionGroups"})
    if (auto it = root.find(key); it != root.end() && it->is_array()) rows += it->size();
  if (auto groups = root.find("optionGroups"); groups != root.end() && groups->is_array())
    for (const json& g : *groups)
      if (auto items = g.is_object() ? g.find("items") : g.end(); g.is_object() && items != g.end() && items->is_array())
        rows += items->size();
  return rows;
}

// One answer of the main's catalog, read within the bounds of one answer:
// an object whose "ok" is true. False with the reason.
bool ReadAnswer(const std::string& text, json& root, std::string& reason) {
  TJsonInputLimits limits;
  limits.MaxBytes = TLocalHubMenuCatalog::kMaxBytes;
  limits.MaxDepth = TLocalHubMenuCatalog::kMaxDepth;
  if (!TryParseJsonInput(text, root, reason, limits) || !root.is_object()) {
    // Text that parses but is an array or a plain value leaves no parser reason, so one is
    // supplied for the log.
    if (reason.empty()) reason = "no object";
    return false;
  }
  // The type is tested before the value is read because get<bool> throws on a value that is not a
  // boolean.
  if (auto ok = root.find("ok"); ok == root.end() || !ok->is_boolean() || !ok->get<bool>()) {
    reason = "\"ok\" is not true";
    return false;
  }
  return true;
}

// Where a page stands in the catalog: its "page" and "pages" (a main that
// sends no pages sends the catalog whole: page 0 of 1) and its etag.
bool ReadPlace(const json& root, int& page, int& pages, std::string& etag, std::string& reason) {
  page = 0;
  pages = 1;
  if (!ReadJsonInt(root, "page", 0, TLocalHubMenuCatalog::kMaxPages - 1, page, reason, TJsonNeed::Optional) ||
      !ReadJsonInt(root, "pages", 1, TLocalHubMenuCatalog::kMaxPages, pages, reason, TJsonNeed::Optional) ||
      !ReadJsonString(root, "etag", 256, etag, reason, TJsonNeed::Optional))
    return false;
  // Download asks for each further page by this etag and compares it with the one each page
  // carries; without it, pages of two different catalogs could not be told apart.
  if (pages > 1 && etag.empty()) {
    reason = "a catalog of pages without its etag";
    return false;
  }
  return true;
}

// The rows of a further page after those taken: each list goes on, and a
// group the last page ended in goes on with its items. False with the
// reason when a list is no list.
bool AppendPage(json& root, json& page, std::string& reason) {
  for (const char* key : {"categories", "optionGroups", "menus", "menuOptionGroups"}) {
    auto rows = page.find(key);
    if (rows == page.end()) continue;
    if (!rows->is_array()) {
      reason = std::string("\"") + key + "\" is not a list";
      return false;
    }
    // A list that earlier pages did not have is created here: operator[] adds a null, which the
    // next line turns into an empty array.
    json& list = root[key];
    if (!list.is_array()) list = json::array();
    size_t from = 0;
    // A group may be cut by a page's end. If the rows so far end with group A holding items 1 and
    // 2, and this page begins with A holding items 3 and 4, A ends up with four items and from
    // becomes 1, so A is not listed twice.
    if (std::string(key) == "optionGroups" && !rows->empty() && !list.empty()) {
      json& last = list.back();
      json& next = rows->front();
      const bool same = last.is_object() && next.is_object() && last.contains("posUid") && next.contains("posUid") &&
                        last["posUid"].is_string() && last["posUid"] == next["posUid"];
      if (same) {
        auto items = next.find("items");
        auto taken = last.find("items");
        if (items == next.end() || !items->is_array() || taken == last.end() || !taken->is_array()) {
          reason = "a group continued without its items";
          return false;
        }
        for (json& item : *items) taken->push_back(std::move(item));
        from = 1;
      }
    }
    // Moves the rows out instead of copying them, so the page is used up afterwards.
    for (size_t i = from; i < rows->size(); ++i) list.push_back(std::move((*rows)[i]));
  }
  return true;
}

// One take from download to merge. The worker runs Run, and the completion on the UI thread later
// asks the same object for ErrorText, so failure_ and callError_ must outlive the run.
class TTakeRun {
 public:
  explicit TTakeRun(TTakeInput in) : in_(std::move(in)) {}

  TSubCatalogTakeResult::TOutcome Run(const TWorkerToken& token) {
    const uint64_t start = GetTickCount64();
    std::string etag;
    // The etag stays empty for a forced take, for a first take and when the local catalog cannot
    // be read; each of these leads to a full download instead of a failed take.
    if (!in_.Force && !in_.HeldEtag.empty()) {
      try {
        // The etag of the last take counts only while this catalog is what it left.
        if (LocalEtag(in_) == in_.HeldLocalEtag) etag = in_.HeldEtag;
      } catch (const std::exception& e) {
        LogLine(std::string("Sub.MenuCatalog: this terminal's catalog not read: ") + e.what());
      }
    }
    json root;
    switch (Download(token, etag, root)) {
      case TDownload::Taken: break;
      case TDownload::Unchanged:
        LogElapsed("Sub.MenuCatalog unchanged", start);
        return TSubCatalogTakeResult::TOutcome::Unchanged;
      case TDownload::Failed: return TSubCatalogTakeResult::TOutcome::Failed;
    }
    // Counted now because root is moved into the snapshot below, while the number is logged only
    // at the end.
    const size_t rows = CatalogRows(root);
    std::string reason;
    // Held to the store's bounds before any of it is stored.
    if (!TCatalogPullMerger::CheckSnapshot(root, reason)) {
      LogLine("Sub.MenuCatalog refused: " + reason);
      return Fail(TFailure::Format);
    }
    bool done = false, aborted = false;
    TCatalogPullMerger::TCheckedSnapshot snapshot{std::move(root)};
    // Created, stepped and freed inside OnUi, so the merger's work stays on the UI thread although
    // the worker drives the loop.
    std::unique_ptr<TCatalogPullMerger> merger;
    // Each pass hands the UI thread one step, leaving it free for other work in between. The loop
    // reads done right after OnUi returns, so the step must have finished by then.
    while (!token.Terminated() && !done && !aborted) {
      try {
        State().Frame.OnUi([&] {
          // Runs on the first pass only, since the snapshot is moved away here and could not be
          // used again. If anything in the pass throws, the loop ends and does not retry.
          if (!merger) {
            merger = std::make_unique<TCatalogPullMerger>(std::move(snapshot), TSubMenuCatalogTake::kEtagKey,
                                                          in_.StoreId);
            merger->HideMenusNotInSnapshot();
          }
          done = merger->Step(TSubMenuCatalogTake::kChunkRows);
        });
      } catch (const std::exception& e) {
        // Steps already committed stay; the next take merges again.
        LogLine(std::string("Sub.MenuCatalog merge failed: ") + e.what());
        aborted = true;
      }
    }
    try {
      State().Frame.OnUi([&] { merger.reset(); });
    } catch (const std::exception&) {
      // Shut down: the frame no longer serves steps, and the merger is freed with this run.
    }
    // Also reached when the worker was told to stop in the middle of the merge, which therefore
    // counts as a merge failure.
    if (!done) return Fail(TFailure::Merge);
    try {
      // Read after the last step, so it describes the catalog with this take's rows in it; the
      // next unforced take compares against it. An error here does not fail the take, because the
      // menus are already merged.
      const std::string local = LocalEtag(in_);
      State().Frame.OnUi([&] { WriteSetting(TSubMenuCatalogTake::kLocalEtagKey, local); });
    } catch (const std::exception& e) {
      LogLine(std::string("Sub.MenuCatalog: the catalog taken was not noted: ") + e.what());
    }
    LogElapsed(FormatSafe("Sub.MenuCatalog taken rows=%d", {static_cast<int64_t>(rows)}), start);
    return TSubCatalogTakeResult::TOutcome::Taken;
  }

  enum class TDownload { Taken, Unchanged, Failed };

  // The main's catalog whole: its first answer, then each further page of
  // the same catalog; the rows held to kMaxRows as they come. A catalog the
  // main changed meanwhile is taken again from its first page, a few times.
  TDownload Download(const TWorkerToken& token, const std::string& heldEtag, json& root) {
    // A change met on attempt 1 or 2 starts over from the first page; one met on attempt 3 ends
    // the take as failed.
    constexpr int kTries = 3;
    for (int attempt = 1;; ++attempt) {
      const uint64_t start = GetTickCount64();
      int status = 0;
      std::string answer, reason, etag;
      if (!TLocalHubApiClient::GetMenuCatalog(in_.Base, in_.Token, heldEtag, callError_, status, answer)) {
        LogElapsed(FormatSafe("Sub.MenuCatalog get fail http=%d err=%s", {status, callError_}), start);
        return Failed(TFailure::Call);
      }
      if (token.Terminated()) return Failed(TFailure::Call);
      int page = 0, pages = 1;
      if (!ReadAnswer(answer, root, reason)) return Refused(reason);
      answer.clear();
      // Tested before the page numbers and the row count, so an "unchanged" answer needs neither.
      if (auto unchanged = root.find("unchanged");
          unchanged != root.end() && unchanged->is_boolean() && unchanged->get<bool>())
        return TDownload::Unchanged;
      if (!ReadPlace(root, page, pages, etag, reason)) return Refused(reason);
      if (page != 0) return Refused("the first answer is page " + std::to_string(page));
      // Checked here and again after each appended page, so the download stops at the first page
      // that passes the limit and does not gather the rest.
      if (CatalogRows(root) > TLocalHubMenuCatalog::kMaxRows) return Refused(TooManyRows(root));
      bool changed = false;
      // Pages count from 0 and the first answer is page 0: with pages = 3 the loop asks for 1 and
      // 2, and with pages = 1 it does not run at all.
      for (int next = 1; next < pages && !changed; ++next) {
        if (!TLocalHubApiClient::GetMenuCatalogPage(in_.Base, in_.Token, etag, next, callError_, status, answer)) {
          // A 409 is taken to mean that the main no longer has the catalog of this etag; it leads
          // to another attempt, where other errors end the take at once.
          if (status == 409) {
            changed = true;
            break;
          }
          LogElapsed(FormatSafe("Sub.MenuCatalog page %d get fail http=%d err=%s", {next, status, callError_}), start);
          return Failed(TFailure::Call);
        }
        if (token.Terminated()) return Failed(TFailure::Call);
        json more;
        int morePage = 0, morePages = 0;
        std::string moreEtag;
        if (!ReadAnswer(answer, more, reason) || !ReadPlace(more, morePage, morePages, moreEtag, reason))
          return Refused(FormatSafe("page %d: %s", {next, reason}));
        answer.clear();
        // Number, page count and etag must all agree with the first answer. A further page that
        // carries no number reads as page 0 and is refused, since next starts at 1.
        if (morePage != next || morePages != pages || moreEtag != etag)
          return Refused(FormatSafe("page %d is not page %d of %d of the catalog taken", {next, next + 1, pages}));
        if (!AppendPage(root, more, reason)) return Refused(FormatSafe("page %d: %s", {next, reason}));
        if (CatalogRows(root) > TLocalHubMenuCatalog::kMaxRows) return Refused(TooManyRows(root));
      }
      if (!changed) return TDownload::Taken;
      if (attempt >= kTries) {
        LogLine("Sub.MenuCatalog: the main's catalog changed while it was taken, each time");
        // Set here so that ErrorText shows this conflict and not whatever text the last call left
        // behind.
        callError_ = "Hub 호출 실패 HTTP 409";
        return Failed(TFailure::Call);
      }
      LogLine("Sub.MenuCatalog: the main's catalog changed while it was taken; taken again");
    }
  }

  static std::string TooManyRows(const json& root) {
    return FormatSafe("more than %d rows (%d)", {static_cast<int64_t>(TLocalHubMenuCatalog::kMaxRows),
                                                 static_cast<int64_t>(CatalogRows(root))});
  }

  // The exact reason goes to the log only; the cashier sees the general sentence for Format.
  TDownload Refused(const std::string& reason) {
    LogLine("Sub.MenuCatalog refused: " + reason);
    Fail(TFailure::Format);
    return TDownload::Failed;
  }
  // Does what Fail does, but returns Download's own result type so that Download can leave in one
  // statement.
  TDownload Failed(TFailure failure) {
    Fail(failure);
    return TDownload::Failed;
  }

  // The cashier's text of a failure (UI thread, for the UI language).
  std::string ErrorText() const {
    switch (failure_) {
      case TFailure::Call: return callError_;
      case TFailure::Format:
        return UiText("메인 POS의 메뉴 목록을 읽을 수 없습니다.", "The main POS's menu list cannot be read.");
      case TFailure::Merge:
        return UiText("메인 POS의 메뉴를 이 단말에 적용하지 못했습니다.",
                      "The main POS's menus could not be applied on this terminal.");
      case TFailure::None: break;
    }
    return std::string();
  }

 private:
  // Records the kind of failure for ErrorText; a failing path in Run or Download goes through
  // here, or the cashier's text would be empty.
  TSubCatalogTakeResult::TOutcome Fail(TFailure failure) {
    failure_ = failure;
    return TSubCatalogTakeResult::TOutcome::Failed;
  }

  TTakeInput in_;
  TFailure failure_ = TFailure::None;
  std::string callError_;
};

// Skips empty callbacks, so a take may be started without anyone listening.
void Tell(const std::vector<TSubMenuCatalogTake::TOnDone>& waiters, const TSubCatalogTakeResult& result) {
  for (const auto& w : waiters)
    if (w) w(result);
}

}  // namespace

// Frame.Lock is released while the settings are read and taken again to start. Nothing else can
// start a take in that gap, because Start is called on the UI thread only.
bool TSubMenuCatalogTake::Start(bool force, TOnDone onDone) {
  TTakeState& s = State();
  {
    std::lock_guard<std::mutex> g(s.Frame.Lock);
    if (s.Frame.Closed()) return false;
    if (s.Frame.IsRunningLocked()) {
      // A forced take never takes the answer of one that was not.
      if (force && !s.Forced)
        s.ForcedNext.push_back(std::move(onDone));
      else
        s.Waiters.push_back(std::move(onDone));
      return true;
    }
  }
  TTakeInput in;
  in.Force = force;
  std::string error;
  if (!TSubTableOrderClientService::ResolveHub(in.Base, in.Token, error)) {
    LogLine("Sub.MenuCatalog: " + error);
    TSubCatalogTakeResult result;
    result.Error = error;
    // Posted and not called directly, so onDone does not run inside Start. The return value is
    // still true, as the caller does get an answer: Failed, with the reason.
    if (onDone) UiDispatcher().Post([onDone, result] { onDone(result); });
    return true;
  }
  in.StoreId = TStoreContextService::GetStoreId();
  in.HeldEtag = ReadSetting(kEtagKey);
  in.HeldLocalEtag = ReadSetting(kLocalEtagKey);
  // Lets the worker open its own read connection for LocalEtag instead of sharing the UI thread's.
  in.Source = TDbReadConnection::Source();
  // The request names this terminal from the settings cache: read here, on
  // the UI thread, the worker a moment later finds them fresh.
  TMultiPosSettingsService::GetTerminalId();
  TMultiPosSettingsService::GetTerminalDisplayName();

  // The waiter, the Forced flag and the start go under one lock, so a request that finds the take
  // running also finds the right flag to choose its list by.
  std::lock_guard<std::mutex> g(s.Frame.Lock);
  s.Waiters.push_back(std::move(onDone));
  s.Forced = force;
  auto run = std::make_shared<TTakeRun>(std::move(in));
  s.Frame.StartLocked([run](const TWorkerToken& token, uint64_t generation) {
    TSubCatalogTakeResult result;
    // Whatever Run throws is turned into a failed result, so the worker still reaches Finish and
    // the waiters are told.
    try {
      result.Outcome = run->Run(token);
    } catch (const std::exception& e) {
      LogLine(std::string("Sub.MenuCatalog: ") + e.what());
      result.Outcome = TSubCatalogTakeResult::TOutcome::Failed;
    }
    // Shared by the two callbacks below: the first fills these lists, the second calls those in
    // them.
    auto waiters = std::make_shared<std::vector<TOnDone>>();
    auto next = std::make_shared<std::vector<TOnDone>>();
    // The first callback takes Frame.Lock itself, so it must be entered without it. The second
    // runs with the lock free, which matters because it calls Start, and a waiter may do so too;
    // the mutex is not recursive.
    State().Frame.Finish(
        token, generation,
        [waiters, next] {
          TTakeState& state = State();
          std::lock_guard<std::mutex> lock(state.Frame.Lock);
          *waiters = std::move(state.Waiters);
          *next = std::move(state.ForcedNext);
          // A moved-from vector is valid but its content is not specified; clearing makes sure
          // that no waiter is told twice.
          state.Waiters.clear();
          state.ForcedNext.clear();
        },
        [run, result, waiters, next]() mutable {
          if (result.Outcome == TSubCatalogTakeResult::TOutcome::Failed) result.Error = run->ErrorText();
          Tell(*waiters, result);
          if (next->empty()) return;
          // The forced take asked meanwhile, for all who asked for one.
          TSubCatalogTakeResult closed;
          // All forced requests gathered meanwhile share one further take: three of them made
          // during an unforced take lead to one download, not three.
          if (!Start(true, [next](const TSubCatalogTakeResult& r) { Tell(*next, r); })) Tell(*next, closed);
        });
  });
  return true;
}

bool TSubMenuCatalogTake::IsRunning() { return State().Frame.IsRunning(); }

void TSubMenuCatalogTake::Shutdown() {
  // Stopped before the lock is taken, since the take being stopped may itself need Frame.Lock to
  // finish.
  State().Frame.Stop();
  std::lock_guard<std::mutex> g(State().Frame.Lock);
  State().Waiters.clear();
  State().ForcedNext.clear();
}

void TSubMenuCatalogTake::ResetForTests() {
  Shutdown();
  State().Frame.Reopen();
}

// ---- the cart --------------------------------------------------------------------

TCartCatalogChanges TSubMenuCatalogTake::HoldCartToCatalog(TCartService& cart,
                                                           const std::map<std::string, int32_t>& savedQuantities) {
  // Each line is judged, then left alone, repriced whole, split into stored and added units, or
  // named as not sold. Work is done on copies, and the amounts are checked before the cart's line
  // is overwritten.
  TCartCatalogChanges changes;
  TMenuCatalogJudge judge(TStoreContextService::GetStoreId());
  // The sets keep a name from being listed twice while the lists keep the order of the cart: two
  // repriced lines of the same menu are named once.
  std::set<std::string> repriced, notSold;
  auto note = [](std::vector<std::string>& list, std::set<std::string>& seen, const std::string& name) {
    if (seen.insert(name).second) list.push_back(name);
  };
  // The lines as they are now; a part split off is appended after them.
  std::vector<std::string> ids, menuIds, optionIds;
  // Line ids are gathered instead of iterating in the main loop, because AppendLine grows
  // cart.Lines there. The menu and option ids let the judge read all it needs in one call.
  for (const auto& line : cart.Lines) {
    ids.push_back(line->LineId);
    menuIds.push_back(line->MenuId);
    for (const TCartLineOption& o : line->Options) optionIds.push_back(o.OptionItemId);
  }
  judge.Read(menuIds, optionIds);
  for (const std::string& id : ids) {
    TCartLine* line = nullptr;
    if (!cart.TryFindLine(id, line) || !line) continue;
    auto saved = savedQuantities.find(id);
    const int32_t stored = saved == savedQuantities.end() ? 0 : saved->second;
    // With 2 units stored, a quantity of 2 or less is skipped, while 3 goes on with 1 added unit.
    // A line the main does not store is judged as a whole.
    if (saved != savedQuantities.end() && line->Quantity <= stored) continue;  // stored, at its price
    const TMenuLineVerdict verdict = judge.Judge(*line);
    if (verdict == TMenuLineVerdict::Sold) continue;
    // The line at the catalog's prices; an option no longer offered leaves it unsold.
    TCartLine priced = *line;
    bool sold = verdict != TMenuLineVerdict::MenuNotSold;
    if (sold) {
      const TMenuCatalogJudge::TMenu& menu = judge.Menu(line->MenuId);
      // An open-price menu keeps the unit price on the line; its options still take the catalog's
      // price differences.
      if (!menu.OpenPrice) priced.UnitPrice = menu.Price;
      for (TCartLineOption& o : priced.Options) {
        const TMenuCatalogJudge::TOption& known = judge.Option(o.OptionItemId);
        // The option must also still belong to the group it was chosen from; one moved to another
        // group makes the line unsold.
        if (!known.Offered || known.GroupId != o.OptionGroupId) sold = false;
        o.PriceDelta = known.PriceDelta;
      }
    }
    if (!sold) {
      note(changes.NotSold, notSold, line->MenuName);
      continue;
    }
    try {
      if (saved == savedQuantities.end()) {
        // Throws before the assignment below, so a line whose new amounts are out of range stays
        // as it was.
        CheckCartAmountsInRange(cart.Lines, &priced);
        *line = priced;
      } else {
        // The units the main stores keep their price; the ones added are sold now.
        TCartLine added, kept;
        // With 2 units stored at 10, a quantity of 5 and a catalog price of 12, this split puts 3
        // units at 12 in added. The second split, of the untouched line, puts 2 units at 10 in
        // storedPart; the other halves are dropped.
        if (!SplitCartLine(priced, line->Quantity - stored, added, kept)) {
          note(changes.NotSold, notSold, line->MenuName);
          continue;
        }
        TCartLine storedPart, ignored;
        if (!SplitCartLine(*line, line->Quantity - stored, ignored, storedPart)) {
          note(changes.NotSold, notSold, line->MenuName);
          continue;
        }
        CheckCartAmountsInRange(cart.Lines, &added);
        *line = storedPart;
        cart.AppendLine(added.MenuId, added.MenuName, added.UnitPrice, added.Options, added.Quantity,
                        added.AutoDiscount, added.ManualDiscount, std::string(), added.TaxTreatment,
                        added.TaxDefinitionId);
      }
      note(changes.Repriced, repriced, line->MenuName);
    } catch (const std::exception& e) {
      LogLine(std::string("Sub.MenuCatalog: a cart line kept its price: ") + e.what());
      // A line that could not be given the catalog's price is named with the unsold ones, so the
      // cashier learns of it.
      note(changes.NotSold, notSold, line->MenuName);
    }
  }
  return changes;
}

}  // namespace varnel
