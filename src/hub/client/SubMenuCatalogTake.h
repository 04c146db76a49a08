#pragma once
// A sub terminal takes its main terminal's menu catalog from the hub: the
// menus, categories, options and prices the main sells, merged into this
// terminal's catalog in small steps on the UI thread (the catalog pull
// merger, each step one write of at most kChunkRows rows), menus the main
// does not list hidden. The calls and the reading of the answers run on a
// worker: a catalog larger than one answer comes in pages, each bounded in
// size and nesting and in the time it takes to come whole, all of them in
// rows and pages; the whole is held to the store's bounds before anything
// of it is written. A catalog the main changed while its pages were taken
// is taken again from its first page.
//
// A take that is not forced sends the etag of the last catalog taken when
// this terminal's catalog is still what that take left; the main then
// answers "unchanged" and nothing is written. A forced take (after the main
// refused a line as off its catalog) takes the whole catalog.
//
// Then the cart: the lines this terminal added, or raised, held to the
// catalog it holds now (the main's rule, TMenuCatalogJudge), their prices
// made the catalog's and the menus no longer sold named.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace varnel {

class TCartService;

struct TSubCatalogTakeResult {
  enum class TOutcome { Taken, Unchanged, Failed };
  TOutcome Outcome = TOutcome::Failed;
  std::string Error;  // the cashier's text of a failure
};

// What holding the cart to the catalog changed.
struct TCartCatalogChanges {
  std::vector<std::string> Repriced;  // the names of lines now at the catalog's price
  std::vector<std::string> NotSold;   // the names of lines of menus (or options) no longer sold
  bool Any() const { return !Repriced.empty() || !NotSold.empty(); }
};

class TSubMenuCatalogTake {
 public:
  // Settings keys: the etag of the last catalog taken, and the etag of this
  // terminal's catalog as that take left it.
  static constexpr const char* kEtagKey = "multi_pos_hub_catalog_etag";
  static constexpr const char* kLocalEtagKey = "multi_pos_hub_catalog_local_etag";
  static constexpr int kChunkRows = 200;

  using TOnDone = std::function<void(const TSubCatalogTakeResult&)>;
  // UI thread: starts a take, or joins the one going (a forced one waits for
  // a forced take). onDone runs on the UI thread once the take ended; never
  // after Shutdown. False (and onDone never called) once shut down.
  static bool Start(bool force, TOnDone onDone);
  static bool IsRunning();

  // UI thread: the cart's lines held to this terminal's catalog. A line the
  // main stores (savedQuantities: line id -> its stored quantity) keeps its
  // price; units added to it at a price no longer the catalog's become a
  // line of their own at the catalog's price. A line of a menu no longer
  // sold stays, named, for the cashier to take out.
  static TCartCatalogChanges HoldCartToCatalog(TCartService& cart,
                                               const std::map<std::string, int32_t>& savedQuantities);

  // At shutdown, before the database closes (bounded wait).
  static void Shutdown();
  // Tests: stops a take, forgets the waiters, allows takes again.
  static void ResetForTests();
};

}  // namespace varnel
