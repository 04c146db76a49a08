/*
 * Turns order lines into kitchen tickets, one for each printer, and sends them at once or through
 * the print pool. Lines are identified by LineKey; ResolveRoute picks a route for the key,
 * ResolveProfile finds its printer, and PrintTickets groups, builds and sends. PrintDelta compares
 * two states of a table order and passes the differences to PrintTickets, voids before additions.
 * Printed routes are kept as snapshots under the line key, and voids look there first, so the key
 * must come out the same at both times. The work runs on the UI thread.
 */
#include "printing/kitchen/KitchenPrintService.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <map>
#include <utility>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/AppThread.h"
#include "core/StrUtils.h"
#include "core/UiDispatcher.h"
#include "data/OrderRepository.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/UiText.h"
#include "printing/AppPrinterManager.h"
#include "printing/PrintPoolService.h"
#include "printing/PrinterProfileRepository.h"
#include "printing/kitchen/KitchenPrintRepository.h"
#include "printing/receipts/ReceiptTemplates.h"

namespace varnel {

namespace {

constexpr const char* kLineBreak = "\r\n";

// A sub terminal prints no kitchen tickets itself; PrintTickets and PrintDelta then report success
// without doing anything.
bool IsSubTerminal() { return TMultiPosSettingsService::GetRole() == TMultiPosRole::Sub; }

// The database and the printers' lock belong to the UI thread; a caller on
// another thread (the hub's) waits there for the result.
template <typename F>
bool OnUiThread(F&& body) {
  if (IsMainThread()) return body();
  bool result = false;
  // An exception raised on the UI thread is carried over and raised again in the waiting thread,
  // so callers see the same errors whichever thread they are on.
  std::exception_ptr failure;
  UiDispatcher().SendSync([&] {
    try {
      result = body();
    } catch (...) {
      failure = std::current_exception();
    }
  });
  if (failure) std::rethrow_exception(failure);
  return result;
}

// The lines one printer gets for one order, whatever routes led them
// there: one ticket. Route is what the route snapshots record: the
// printer's own profile code when a line named it, else the route.
struct TRouteGroup {
  std::string Route;
  TPrinterProfile Printer;
  TCartLineList Lines;
  // One key for each entry of Lines, in the same order.
  std::vector<std::string> LineKeys;
};

// Line keys in the order they first appear, their summed quantities and
// the first line of each.
template <typename TLine>
struct TKeyedQuantities {
  std::vector<std::string> Keys;
  std::map<std::string, int64_t> Quantity;
  // Points into the caller's lines, which must stay alive and in place while this is in use.
  std::map<std::string, const TLine*> First;

  void Add(const TLine& line) {
    const std::string key = TKitchenPrintService::LineKey(line);
    // Lines A x2, B x1, A x1 give the keys A, B and quantities A 3, B 1; the key is listed when
    // emplace adds it for the first time.
    if (First.emplace(key, &line).second) Keys.push_back(key);
    Quantity[key] += line.Quantity;
  }
  int64_t Of(const std::string& key) const {
    auto it = Quantity.find(key);
    // An unknown key counts as 0, so PrintDelta can subtract either way without checking which
    // side has the line.
    return it == Quantity.end() ? 0 : it->second;
  }
};

std::string JoinLines(const std::vector<std::string>& messages) {
  std::string out;
  for (const std::string& m : messages) {
    if (!out.empty()) out += kLineBreak;
    out += m;
  }
  return TrimText(out);
}

}  // namespace

namespace {

// Cart lines and table-order lines name their parts alike.
template <typename TLine>
std::string KeyOf(const TLine& line) {
  // Menu M1 at 9000 with option X once gives "M1#9000|X:1". Options are taken in list order, and a
  // changed price makes a different key. The key is stored in the route snapshots, so with another
  // format the existing snapshots would no longer be found and voids would follow the menu's
  // current route.
  std::string key = line.MenuId + "#" + std::to_string(line.UnitPrice);
  for (const auto& o : line.Options) key += "|" + o.OptionItemId + ":" + std::to_string(o.Quantity);
  return key;
}

template <typename TLine>
std::unique_ptr<TCartLine> WorkingLineOf(const TLine& line, int32_t quantity) {
  // Copies what both line types hold in the same form. Options are left to the callers because
  // their types differ.
  auto copy = std::make_unique<TCartLine>();
  copy->MenuId = line.MenuId;
  copy->MenuName = line.MenuName;
  copy->UnitPrice = line.UnitPrice;
  copy->TaxTreatment = line.TaxTreatment;
  copy->TaxDefinitionId = line.TaxDefinitionId;
  copy->Quantity = quantity;
  return copy;
}

}  // namespace

std::string TKitchenPrintService::LineKey(const TCartLine& line) { return KeyOf(line); }

std::string TKitchenPrintService::LineKey(const TTableOrderLineSnapshot& line) { return KeyOf(line); }

// The quantity is given separately because a delta ticket shows the difference, not the line's
// full count.
std::unique_ptr<TCartLine> TKitchenPrintService::WorkingLine(const TCartLine& line, int32_t quantity) {
  auto copy = WorkingLineOf(line, quantity);
  copy->Options = line.Options;
  // The kitchen packs what the receipt calls takeout.
  copy->IsTakeaway = line.IsTakeaway;
  return copy;
}

// The options' group id and name stay empty: a table-order line has none.
std::unique_ptr<TCartLine> TKitchenPrintService::WorkingLine(const TTableOrderLineSnapshot& line, int32_t quantity) {
  auto copy = WorkingLineOf(line, quantity);
  copy->IsTakeaway = line.IsTakeaway;
  for (const TTableOrderLineOptionSnapshot& o : line.Options) {
    TCartLineOption option;
    option.OptionItemId = o.OptionItemId;
    option.OptionItemName = o.OptionItemName;
    option.PriceDelta = o.PriceDelta;
    option.Quantity = o.Quantity;
    copy->Options.push_back(option);
  }
  return copy;
}

// False means the line gets no kitchen ticket, which is not an error. The route is either
// kLegacyRoute or a printer profile code.
bool TKitchenPrintService::ResolveRoute(const std::string& orderId, const std::string& lineKey, bool isVoid,
                                        const std::string& menuId, std::string& route) {
  route.clear();
  TKitchenPrintRepository repo;
  if (isVoid) {
    std::string snapshot;
    // A void follows the route recorded when the line was printed, even if the menu has been given
    // another one since. Without a snapshot it is routed like a new line.
    if (repo.GetSnapshotProfile(orderId, lineKey, snapshot) && !IsBlank(snapshot)) {
      route = snapshot;
      return true;
    }
  }
  std::string mode;
  std::string code;
  // A menu that is no longer found still goes to the kitchen, by the legacy route.
  if (!repo.GetMenuRoute(menuId, mode, code)) {
    route = kLegacyRoute;
    return true;
  }
  if (mode == "none") return false;
  // A profile route with an empty code counts as no route, so the line is left out.
  if (mode == "profile") {
    route = TrimText(code);
    return !route.empty();
  }
  // Whatever other mode is stored is treated as legacy.
  route = kLegacyRoute;
  return true;
}

bool TKitchenPrintService::ResolveProfile(const std::string& route, TPrinterProfile& profile) {
  // Cleared first, so that a blank route does not leave an earlier printer in profile.
  profile = TPrinterProfile{};
  if (route == kLegacyRoute) return TPrinterProfileRepository::FindFirstUsableKitchenPrinter(profile);
  if (IsBlank(route)) return false;
  return TPrinterProfileRepository::FindUsableKitchenPrinterByCode(route, profile);
}

void TKitchenPrintService::InstallRouteSnapshotWriter() {
  // Static because the pool is given its address and may use it long after this call. Installing
  // it again sets the same pointer, so PrintTickets can do so before each ticket it queues.
  static TKitchenPrintRepository writer;
  TPrintPoolService::SetRouteSnapshotWriter(&writer);
}

// Resolves and groups the lines first, then prints group by group. One failing printer does not
// stop the others: the result is then false with the messages joined in error, while ticketCount
// still counts the tickets that were printed or, through the pool, queued.
bool TKitchenPrintService::PrintTickets(const TOrderDraft& order, const TCartLineList& lines, bool isVoid,
                                        int& ticketCount, std::string& error, bool throughPool) {
  error.clear();
  ticketCount = 0;
  return OnUiThread([&] {
    if (IsSubTerminal() || lines.empty()) return true;

    bool result = true;
    std::vector<std::string> messages;
    // Each route resolved once; a route without a printer is reported once.
    std::map<std::string, TPrinterProfile> printers;
    std::vector<std::string> unprinted;
    std::vector<TRouteGroup> groups;
    // Tells an order whose lines need no kitchen ticket, which succeeds, from one whose routes
    // have no printer, which fails.
    bool anyRoute = false;
    for (const auto& line : lines) {
      if (!line) continue;
      const std::string key = LineKey(*line);
      std::string route;
      if (!ResolveRoute(order.OrderId, key, isVoid, line->MenuId, route)) continue;
      anyRoute = true;
      auto known = printers.find(route);
      if (known == printers.end()) {
        // This route has already failed to find a printer, so it is not looked up again for each
        // further line.
        if (std::find(unprinted.begin(), unprinted.end(), route) != unprinted.end()) continue;
        TPrinterProfile printer;
        if (!ResolveProfile(route, printer)) {
          unprinted.push_back(route);
          continue;
        }
        known = printers.emplace(route, printer).first;
      }
      const TPrinterProfile& printer = known->second;
      // Grouped by printer, not by route: a legacy line and a line routed to K1 share one ticket
      // when both lead to the same printer.
      auto group = std::find_if(groups.begin(), groups.end(), [&](const TRouteGroup& g) {
        return SameTextAscii(g.Printer.PrinterId, printer.PrinterId);
      });
      if (group == groups.end()) {
        groups.emplace_back();
        group = std::prev(groups.end());
        group->Route = route;
        group->Printer = printer;
      }
      // A named profile replaces the legacy route for the whole group. If the first line came by
      // legacy and the second by K1, both snapshots record K1, and a later void finds that printer
      // even if the first usable one is a different printer by then.
      if (route != kLegacyRoute) group->Route = route;
      // The caller's list keeps ownership of its lines, so the group holds copies.
      group->Lines.push_back(WorkingLine(*line, line->Quantity));
      group->LineKeys.push_back(key);
    }
    if (!anyRoute) {
      LogLine("KitchenPrintService: all items skipped (no kitchen route)");
      return true;
    }
    // Reported before printing starts, but the groups that do have a printer are still printed
    // below.
    for (const std::string& route : unprinted) {
      result = false;
      LogLine("KitchenPrintService: no printer for route " + route);
      messages.push_back(route == kLegacyRoute
                             ? UiText("사용 가능한 주방 프린터가 없습니다.", "No available kitchen printer.")
                             : UiTextFormat("주방 프린터(%s)를 사용할 수 없습니다.",
                                            "Kitchen printer (%s) is not available.", {route}));
    }

    TKitchenPrintRepository repo;
    for (const TRouteGroup& group : groups) {
      const TPrinterProfile& printer = group.Printer;
      std::string preview;
      const TPrintBytes bytes =
          TReceiptTemplates::BuildKitchenTicket(order, group.Lines, preview, isVoid, printer.TextEncoding);

      TPrinterProfile fallback;
      TPrintBytes fallbackBytes;
      const std::string fallbackId = TrimText(printer.FallbackPrinterId);
      // A fallback that names the printer itself is ignored. A usable one gets bytes built in its
      // own text encoding, which may differ from the first printer's; otherwise fallbackBytes
      // stays empty, and the direct print below takes that as no fallback.
      if (!fallbackId.empty() && !SameTextAscii(fallbackId, printer.PrinterId)) {
        TPrinterProfileRepository::GetById(fallbackId, fallback);
        if (!TrimText(fallback.PrinterId).empty() && fallback.IsEnabled)
          fallbackBytes = TReceiptTemplates::BuildKitchenTicket(order, group.Lines, preview, isVoid,
                                                                fallback.TextEncoding);
        else
          fallback = TPrinterProfile{};
      }

      if (throughPool) {
        InstallRouteSnapshotWriter();
        // Line keys go along so that the pool can write the snapshots through the installed
        // writer; a void passes none. Success here means queued, not printed.
        TPrintPoolService::EnqueueKitchenTicket(printer, bytes, isVoid, isVoid ? nullptr : &group.LineKeys,
                                                group.Route, order.OrderId, fallbackBytes, fallback,
                                                TReceiptTemplates::JobSummary(order, group.Lines));
        ++ticketCount;
        continue;
      }

      bool printed = TAppPrinterManager::PrintProfile(printer, bytes, true);
      if (!printed && !fallbackBytes.empty()) printed = TAppPrinterManager::PrintProfile(fallback, fallbackBytes, true);
      // Reached when the printer failed and the fallback, if there was one, failed too. The
      // message names the first printer.
      if (!printed) {
        result = false;
        messages.push_back(isVoid ? UiTextFormat("%s 취소 전표 출력에 실패했습니다.",
                                                 "Failed to print the void ticket for %s.", {printer.DisplayName})
                                  : UiTextFormat("%s 주문 전표 출력에 실패했습니다.",
                                                 "Failed to print the kitchen ticket for %s.", {printer.DisplayName}));
        continue;
      }
      ++ticketCount;
      // Recorded after a successful print, so a ticket that did not come out leaves no snapshot.
      // The group's own route is stored even when the fallback printed it, and a void leaves the
      // snapshots as they are.
      if (!isVoid)
        for (const std::string& key : group.LineKeys) repo.InsertSnapshot(order.OrderId, key, group.Route);
    }
    error = JoinLines(messages);
    return result;
  });
}

// Compares summed quantities by line key. Before A x3, B x1 and now A x1, C x2 gives a void ticket
// for A x2, B x1 and an order ticket for C x2. A new price or new options change the key, so such
// a line is voided in its old form and added in its new one.
bool TKitchenPrintService::PrintDelta(const TOrderDraft& order, const TActiveTableOrderSnapshot& previous,
                                      const TCartLineList* currentLines, bool throughPool, std::string& error) {
  error.clear();
  return OnUiThread([&] {
    if (IsSubTerminal()) return true;
    TKeyedQuantities<TTableOrderLineSnapshot> before;
    // Without a previous snapshot all current lines count as added; without currentLines all
    // previous ones are voided.
    if (previous.Found)
      for (const TTableOrderLineSnapshot& line : previous.Lines) before.Add(line);
    TKeyedQuantities<TCartLine> now;
    if (currentLines)
      for (const auto& line : *currentLines)
        if (line) now.Add(*line);

    TCartLineList voided;
    for (const std::string& key : before.Keys) {
      // Summing first means that a line split in two or merged, with the same total, prints
      // nothing.
      const int64_t gone = before.Of(key) - now.Of(key);
      if (gone >= 1) voided.push_back(WorkingLine(*before.First.at(key), static_cast<int32_t>(gone)));
    }
    TCartLineList added;
    for (const std::string& key : now.Keys) {
      const int64_t more = now.Of(key) - before.Of(key);
      if (more >= 1) added.push_back(WorkingLine(*now.First.at(key), static_cast<int32_t>(more)));
    }
    if (voided.empty() && added.empty()) {
      LogLine("KitchenPrintService: no kitchen delta to print");
      return true;
    }

    bool result = true;
    int count = 0;
    if (!voided.empty()) {
      // PrintTickets clears the error it is given, so each call gets its own string; passing error
      // to the second call would wipe out the void's message.
      std::string voidError;
      if (!PrintTickets(order, voided, true, count, voidError, throughPool)) {
        error = voidError;
        result = false;
      }
      // The pool prints its jobs in order; a printer fed at once gets a breath.
      if (!throughPool && !added.empty()) AppSleepMs(kVoidPauseMs);
    }
    // Added lines are printed even when the void ticket failed. With two failures the messages are
    // joined with a blank line between them.
    if (!added.empty()) {
      std::string addError;
      if (!PrintTickets(order, added, false, count, addError, throughPool)) {
        result = false;
        error = IsBlank(error) ? addError : error + kLineBreak + kLineBreak + addError;
      }
    }
    return result;
  });
}

// True says that the tickets are in the pool, or that there was nothing to print; a printer
// failing later is not seen here.
bool TKitchenPrintService::EnqueueOrderTickets(const TOrderDraft& order, const TCartLineList& lines,
                                               std::string& error) {
  int count = 0;
  return PrintTickets(order, lines, false, count, error, true);
}

bool TKitchenPrintService::PrintOrderTicketsNow(const TOrderDraft& order, const TCartLineList& lines,
                                                std::string& error, int& ticketCount) {
  return PrintTickets(order, lines, false, ticketCount, error, false);
}

bool TKitchenPrintService::PrintVoidTicketsNow(const TOrderDraft& order, const TCartLineList& lines,
                                               std::string& error) {
  int count = 0;
  return PrintTickets(order, lines, true, count, error, false);
}

bool TKitchenPrintService::PrintDeltaNow(const TOrderDraft& order, const TActiveTableOrderSnapshot& previous,
                                         std::string& error, const TCartLineList* currentLines) {
  return PrintDelta(order, previous, currentLines, false, error);
}

bool TKitchenPrintService::EnqueueDelta(const TOrderDraft& order, const TActiveTableOrderSnapshot& previous,
                                        std::string& error, const TCartLineList* currentLines) {
  return PrintDelta(order, previous, currentLines, true, error);
}

// Success also covers the cases with nothing to void: a blank id, no usable kitchen printer, an
// order that cannot be loaded or has no lines, or one without route snapshots.
bool TKitchenPrintService::PrintCancelledOrderVoid(const std::string& orderId, std::string& error) {
  error.clear();
  return OnUiThread([&] {
    if (IsBlank(orderId)) return true;
    TPrinterProfile anyKitchen;
    if (!TPrinterProfileRepository::FindFirstUsableKitchenPrinter(anyKitchen)) return true;
    TOrderRepository orders;
    TOrderDraft draft;
    if (!orders.LoadOrderDraft(orderId, false, draft)) return true;
    TKitchenPrintRepository repo;
    // Without a snapshot no kitchen print is on record for this order, so a void slip would cancel
    // something the kitchen was not shown. Both ids are tried because the loaded draft may carry a
    // different order id from the one passed in.
    if (!repo.HasSnapshots(draft.OrderId) && !repo.HasSnapshots(orderId)) return true;
    const TCartLineList lines = orders.LoadCartLines(orderId, false);
    if (lines.empty()) return true;
    int count = 0;
    // Goes through the pool, and looks up each line's snapshot under the draft's order id.
    return PrintTickets(draft, lines, true, count, error, true);
  });
}

std::string KitchenVoidSlipFailedText() {
  return UiText("주방 취소 주문서 인쇄에 실패했습니다. 주방에 취소를 직접 알려 주세요.",
                "The kitchen void slip did not print. Tell the kitchen about the cancellation.");
}

}  // namespace varnel
