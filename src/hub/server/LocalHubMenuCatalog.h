#pragma once
// The menu catalog as a main terminal and its sub terminals share it.
//
// The document: the store's categories, option groups with their items,
// menus and menu-option links (deleted rows too, so that a sub learns of a
// deletion), in the shape the catalog pull merger reads, each row named by
// its local id ("posUid") and naming the others by theirs. Its "etag" is
// the digest of the rest: two terminals whose documents have the same etag
// hold the same catalog. The hub serves it; a sub terminal merges it.
//
// The hub serves it from the reader threads, on a read connection of its
// own, never in a turn of the UI thread: the document is read in short
// groups of rows (a commit of the UI thread waits for one group at most)
// and kept with the file's data version, so that a catalog asked for again
// while the file is unchanged is answered without reading it again. A
// catalog larger than one answer goes in pages of at most kMaxBytes each,
// to a sub that asks for pages.
//
// The judge: whether an order line is one this catalog sells now, as it is
// priced now (the menu offered, not sold out, at its price unless its price
// is typed at the sale; each option an item of its group at its price). The
// main judges the lines a sub terminal sends by its own catalog; the sub
// judges its cart by the catalog it took from the main, by the same rule.
//
// Both read the database they are given (a worker's read connection, or
// the UI thread's); neither writes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "data/SalesTypes.h"

namespace varnel {

class TSqlQuery;
struct TDbReadSource;

using THubCatalogNewQuery = std::function<std::unique_ptr<TSqlQuery>(const std::string& sql)>;

class TLocalHubMenuCatalog {
 public:
  // One bound on both sides: the main serves no larger catalog, a sub takes none.
  static constexpr size_t kMaxRows = 20000;  // categories, groups, items, menus and links together
  static constexpr size_t kMaxBytes = 8u << 20;  // one answer: the catalog whole, or one page of it
  // The pages of one catalog: kMaxRows rows of the largest a store holds
  // (every text at its longest, in four-byte characters) fit in them.
  static constexpr int kMaxPages = 16;
  static constexpr int kMaxDepth = 8;

  // The store's catalog without its etag; raises when it holds more than
  // kMaxRows rows. newQuery empty: the UI thread's database. One read.
  static nlohmann::ordered_json Document(const std::string& storeId, const THubCatalogNewQuery& newQuery = {});
  // The etag of a document made by Document.
  static std::string Etag(const nlohmann::ordered_json& document);
  // The same of the catalog in the file, read on a worker's connection of
  // its own in short groups of rows (begun again when the file changed
  // meanwhile, a few times at most).
  static std::string ReadEtag(const TDbReadSource& source, const std::string& storeId);

  // UI thread, as the hub starts: the file its reader threads read the
  // catalog from; and as it stops, the end of that read.
  static void ServeFrom(const TDbReadSource& source);
  static void StopServing();

  // GET /hub/v1/menu-catalog, on a reader thread. etag: the catalog the sub
  // holds; paged: the sub takes a catalog in pages ("paged=1"); of and
  // page: a further page of the catalog of that etag ("of", "page" 1 up).
  struct TAsk {
    std::string HeldEtag;
    bool Paged = false;
    std::string Of;
    int64_t Page = 0;
  };
  // The answer's status and text, made whole: {"ok": true, "unchanged":
  // true, "etag"} when the sub holds the catalog; else the catalog (or its
  // page) with "ok", "etag", "page" and "pages". A catalog past the bounds
  // is refused (500 "catalog_too_large"), as is one of more pages than one
  // to a sub that takes no pages; a page of a catalog changed since is
  // refused 409 "catalog_changed"; a page out of range 400
  // "invalid_request".
  struct TAnswer {
    int Status = 500;
    std::string Text;
  };
  static TAnswer Answer(const TAsk& ask);
  // Tests: how many times the served catalog was read whole since the start;
  // and what runs at each break of a worker's read, once its read ended.
  static int ReadsForTests();
  static void SetBetweenReadsHookForTests(std::function<void()> hook);
};

// Why a line is not one the catalog sells now.
enum class TMenuLineVerdict {
  Sold,
  MenuNotSold,    // no such menu here, or deleted, hidden, sold out or in a closed category
  PriceChanged,   // the menu's price is another
  OptionChanged,  // an option no longer offered, or at another price
};

class TMenuCatalogJudge {
 public:
  // newQuery empty: the UI thread's database. Only the menus and options
  // judged are read: those of a whole body at once (Read), in two
  // statements, and any asked for later on its first use.
  explicit TMenuCatalogJudge(std::string storeId, THubCatalogNewQuery newQuery = {});

  struct TMenu {
    bool Sold = false;
    bool OpenPrice = false;  // its price is typed at the sale
    int64_t Price = 0;
    std::string Name;
  };
  struct TOption {
    bool Offered = false;
    std::string GroupId;
    int64_t PriceDelta = 0;
  };
  // Reads these menus and options, those not read yet, in two statements.
  void Read(const std::vector<std::string>& menuIds, const std::vector<std::string>& optionItemIds);
  // A menu not sold here, or an option not offered, as such.
  const TMenu& Menu(const std::string& menuId);
  const TOption& Option(const std::string& optionItemId);

  TMenuLineVerdict Judge(const std::string& menuId, int64_t unitPrice, const std::vector<TCartLineOption>& options);
  TMenuLineVerdict Judge(const TCartLine& line) { return Judge(line.MenuId, line.UnitPrice, line.Options); }

 private:
  std::string storeId_;
  THubCatalogNewQuery newQuery_;
  // Every id read, sold or not.
  std::map<std::string, TMenu> menus_;
  std::map<std::string, TOption> options_;
  TMenu notSold_;
  TOption notOffered_;
};

}  // namespace varnel
