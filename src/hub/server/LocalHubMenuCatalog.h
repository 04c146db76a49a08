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

using THubCatalogNewQuery = std::function<std::unique_ptr<TSqlQuery>(const std::string& sql)>;

class TLocalHubMenuCatalog {
 public:
  // One bound on both sides: the main serves no larger document, a sub reads none.
  static constexpr size_t kMaxRows = 20000;  // categories, groups, items, menus and links together
  static constexpr size_t kMaxBytes = 8u << 20;
  static constexpr int kMaxDepth = 8;

  // The store's catalog without its etag; raises when it holds more than
  // kMaxRows rows. newQuery empty: the UI thread's database.
  static nlohmann::ordered_json Document(const std::string& storeId, const THubCatalogNewQuery& newQuery = {});
  // The etag of a document made by Document.
  static std::string Etag(const nlohmann::ordered_json& document);

  // The hub's answer to GET /hub/v1/menu-catalog (UI thread): the document
  // with "ok" and its "etag", or {"ok": true, "unchanged": true, "etag"}
  // when the caller holds that etag already; a catalog past the bounds is
  // refused (500 "catalog_too_large").
  static nlohmann::ordered_json Answer(const std::string& heldEtag, int& status);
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
  // newQuery empty: the UI thread's database. The store's menus and options
  // are read once, in two statements, at the first judgment: a body of many
  // lines and options costs no more reads than one.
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
  // A menu not sold here, or an option not offered, as such.
  const TMenu& Menu(const std::string& menuId);
  const TOption& Option(const std::string& optionItemId);

  TMenuLineVerdict Judge(const std::string& menuId, int64_t unitPrice, const std::vector<TCartLineOption>& options);
  TMenuLineVerdict Judge(const TCartLine& line) { return Judge(line.MenuId, line.UnitPrice, line.Options); }

 private:
  void Load();

  std::string storeId_;
  THubCatalogNewQuery newQuery_;
  bool loaded_ = false;
  std::map<std::string, TMenu> menus_;
  std::map<std::string, TOption> options_;
  TMenu notSold_;
  TOption notOffered_;
};

}  // namespace varnel
