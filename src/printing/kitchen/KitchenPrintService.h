#pragma once
// Kitchen tickets: every line of an order goes to the route its menu names
// (a kitchen printer's profile code, or the first usable kitchen printer),
// and the lines of one route print as one ticket, at once or through the
// print pool. A table order's change prints as a VOID of what went away and
// then a ticket of what was added. Once a line's ticket printed, its route
// is recorded, so that its VOID goes to the same printer after the menu was
// moved. A sub terminal never prints kitchen tickets: the main one does.
//
// Every operation returns success and leaves the messages of what could not
// print in error (one per line, empty on success); database errors raise.
// They run on the UI thread; called from another thread (the hub's), they
// are carried there through the dispatcher and wait for it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/SalesTypes.h"
#include "printing/PrinterTypes.h"
#include "tables/TableOrderRepository.h"

namespace varnel {

class TKitchenPrintService {
 public:
  // The route of the first usable kitchen printer.
  static constexpr const char* kLegacyRoute = "__legacy__";
  // Between a change's VOID and its added tickets, printing at once.
  static constexpr int kVoidPauseMs = 500;

  // All lines, through the print pool.
  static bool EnqueueOrderTickets(const TOrderDraft& order, const TCartLineList& lines, std::string& error);
  // All lines, printed at once (the order board's order-sheet reprint).
  static bool PrintOrderTicketsNow(const TOrderDraft& order, const TCartLineList& lines, std::string& error,
                                   int& ticketCount);
  // All lines as VOID tickets, printed at once.
  static bool PrintVoidTicketsNow(const TOrderDraft& order, const TCartLineList& lines, std::string& error);
  // What changed between the table order's previous snapshot and its current
  // lines (null: none left), printed at once or through the pool.
  static bool PrintDeltaNow(const TOrderDraft& order, const TActiveTableOrderSnapshot& previous, std::string& error,
                            const TCartLineList* currentLines);
  static bool EnqueueDelta(const TOrderDraft& order, const TActiveTableOrderSnapshot& previous, std::string& error,
                           const TCartLineList* currentLines);
  // VOID tickets for a cancelled order, only when a kitchen ticket of it
  // ever printed (it has route snapshots), through the print pool: called
  // inside the cancel's write (TPrintPoolService::WriteWithKitchenTickets),
  // they are journalled with the cancel and print once it committed.
  static bool PrintCancelledOrderVoid(const std::string& orderId, std::string& error);

  // ---- the steps the operations share ----
  static bool PrintTickets(const TOrderDraft& order, const TCartLineList& lines, bool isVoid, int& ticketCount,
                           std::string& error, bool throughPool);
  static bool PrintDelta(const TOrderDraft& order, const TActiveTableOrderSnapshot& previous,
                         const TCartLineList* currentLines, bool throughPool, std::string& error);
  // False when the line does not print in the kitchen.
  static bool ResolveRoute(const std::string& orderId, const std::string& lineKey, bool isVoid,
                           const std::string& menuId, std::string& route);
  static bool ResolveProfile(const std::string& route, TPrinterProfile& profile);

  // "menu#price|option:qty|…": the same item across prints.
  static std::string LineKey(const TCartLine& line);
  static std::string LineKey(const TTableOrderLineSnapshot& line);
  // The working lines tickets are built from, with the quantity to print.
  static std::unique_ptr<TCartLine> WorkingLine(const TCartLine& line, int32_t quantity);
  static std::unique_ptr<TCartLine> WorkingLine(const TTableOrderLineSnapshot& line, int32_t quantity);

  // Makes the route snapshots of pool-printed tickets land in the database.
  static void InstallRouteSnapshotWriter();
};

// What a cancel says, and the failed-print notice, when the kitchen's VOID
// ticket did not print.
std::string KitchenVoidSlipFailedText();

}  // namespace varnel
