#include "hub/server/LocalHubMenuCatalog.h"

#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>

#include "core/AppClock.h"
#include "core/AppCrypto.h"
#include "core/AppDbUtils.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/MenuItemStyle.h"
#include "core/RowJson.h"
#include "core/SafeFormat.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "data/CatalogRowFields.h"
#include "hub/server/HubJson.h"

namespace varnel {

namespace {

using ojson = nlohmann::ordered_json;

using namespace row_json;
using namespace catalog_rows;

// Each row as the merger writes it back, so that a sub's own document of
// what it merged equals the main's.
constexpr TRowJsonField kMenuHeadFields[] = {
    {"posUid", "menu_id", kText},
    {"categoryPosUid", "category_id", kTextOrNull},
};
constexpr TRowJsonField kMenuPriceKindFields[] = {
    {"isOpenPrice", "is_open_price", kFlag},
};
constexpr TRowJsonField kLinkFields[] = {
    {"posUid", "menu_option_group_id", kText},
    {"menuPosUid", "menu_id", kText},
    {"optionGroupPosUid", "option_group_id", kText},
};

// A row's own posUid, the first of its members.
ojson Keyed(const TSqlQuery& q, const char* column) {
  ojson o;
  o["posUid"] = FieldText(q, column);
  return o;
}

std::string ColumnText(const TSqlQuery& q, const char* column) {
  const int i = q.FieldIndex(column);
  return i < 0 ? std::string() : SqlValueAsString(q.FieldValue(i));
}

// A colour as the merger stores it: normalised, or none.
ojson Colour(const TSqlQuery& q, const char* column) {
  const std::string c = NormalizeHexColor(ColumnText(q, column));
  return TrimText(c).empty() ? ojson(nullptr) : ojson(c);
}

ojson MenuJson(const TSqlQuery& q) {
  ojson o;
  PutRowFields(o, q, kMenuHeadFields);
  PutRowFields(o, q, kMenuNameFields);
  PutRowFields(o, q, kMenuPriceKindFields);
  const std::string tax = ColumnText(q, "tax_treatment");
  o["hasExplicitTaxTreatment"] = !TrimText(tax).empty();
  o["taxTreatment"] = TrimText(tax).empty() ? ojson(nullptr) : ojson(tax);
  // The merger stores a blank kind as "none".
  const std::string kind = ColumnText(q, "auto_discount_kind");
  o["autoDiscountKind"] = TrimText(kind).empty() ? std::string("none") : kind;
  PutRowFields(o, q, kMenuDiscountAndFlagFields);
  o["buttonColor"] = Colour(q, "button_color");
  o["fontColor"] = Colour(q, "font_color");
  return o;
}

// More rows than a catalog holds.
class ERowBound : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The file changed between two groups of rows read on a worker's connection.
class ETornRead : public std::runtime_error {
 public:
  ETornRead() : std::runtime_error("the file changed while the catalog was read") {}
};

// The hub stopped while the catalog was read.
class EStopped : public std::runtime_error {
 public:
  EStopped() : std::runtime_error("the hub stops") {}
};

class TRowCount {
 public:
  void Add() {
    if (++rows_ > TLocalHubMenuCatalog::kMaxRows)
      throw ERowBound(
          FormatSafe("the catalog holds more than %d rows", {static_cast<int64_t>(TLocalHubMenuCatalog::kMaxRows)}));
  }

 private:
  size_t rows_ = 0;
};

THubCatalogNewQuery UiDatabase() {
  return [](const std::string& sql) { return dmDatabase->NewQuery(sql); };
}

// Rows one statement reads at most, and between two breaks of the read.
constexpr int64_t kReadGroupRows = 500;

// Each row of the catalog in the document's order, read in groups: a
// statement reads at most kReadGroupRows rows after the last key, and once
// as many were read since the last break, and after the last statement,
// `between` is called (where a worker's connection ends its read). Without
// it the rows are read alike, in one read. Rows are counted against
// kMaxRows as they come.
struct TRowSink {
  std::function<void(ojson&&)> Category, Group, Menu, Link;
  std::function<void(size_t group, ojson&&)> Item;  // of the group-th group handed to Group
};

class TRowReader {
 public:
  TRowReader(const THubCatalogNewQuery& newQuery, std::function<void()> between)
      : newQuery_(newQuery), between_(std::move(between)) {}

  void Read(const std::string& storeId, const TRowSink& sink) {
    List("SELECT * FROM menu_categories WHERE store_profile_id = :s", "category_id", storeId,
         [&](TSqlQuery& q) {
           ojson o = Keyed(q, "category_id");
           PutRowFields(o, q, kCategoryFields);
           sink.Category(std::move(o));
         });
    std::vector<std::string> groups;
    List("SELECT * FROM option_groups WHERE store_profile_id = :s", "option_group_id", storeId, [&](TSqlQuery& q) {
      ojson o = Keyed(q, "option_group_id");
      PutRowFields(o, q, kOptionGroupFields);
      o["items"] = ojson::array();
      groups.push_back(o["posUid"].get<std::string>());
      sink.Group(std::move(o));
    });
    for (size_t g = 0; g < groups.size(); ++g)
      List("SELECT * FROM option_items WHERE option_group_id = :s", "option_item_id", groups[g], [&](TSqlQuery& q) {
        ojson o;
        PutRowFields(o, q, kOptionItemFields);
        sink.Item(g, std::move(o));
      });
    List("SELECT * FROM menus WHERE store_profile_id = :s", "menu_id", storeId,
         [&](TSqlQuery& q) { sink.Menu(MenuJson(q)); });
    List("SELECT l.* FROM menu_option_groups l JOIN menus m ON m.menu_id = l.menu_id WHERE m.store_profile_id = :s",
         "l.menu_option_group_id", storeId, [&](TSqlQuery& q) {
           ojson o;
           PutRowFields(o, q, kLinkFields);
           PutRowFields(o, q, kLinkOverrideFields);
           sink.Link(std::move(o));
         });
    // The statements since the last break were read too.
    if (between_ && statementsSinceBreak_ > 0) between_();
  }

 private:
  // The rows of `base` (its condition bound to :s) ordered by key, a
  // group at a time after the last key read.
  void List(const std::string& base, const std::string& key, const std::string& bound,
            const std::function<void(TSqlQuery&)>& row) {
    const std::string order = " ORDER BY " + key + " LIMIT :n";
    TSqlQuery& first = Query(base + order);
    TSqlQuery& next = Query(base + " AND " + key + " > :after" + order);
    const std::string keyColumn = key.substr(key.find('.') + 1);
    std::string after;
    for (bool more = true, initial = true; more; initial = false) {
      TSqlQuery& q = initial ? first : next;
      q.ParamByName("s").SetAsString(bound);
      q.ParamByName("n").SetAsLargeInt(kReadGroupRows);
      if (!initial) q.ParamByName("after").SetAsString(after);
      int64_t read = 0;
      for (q.Open(); !q.Eof(); q.Next()) {
        count_.Add();
        after = FieldText(q, keyColumn.c_str());
        row(q);
        ++read;
      }
      q.Close();
      more = read == kReadGroupRows;
      rowsSinceBreak_ += read;
      ++statementsSinceBreak_;
      if (between_ && rowsSinceBreak_ >= kReadGroupRows) {
        between_();
        rowsSinceBreak_ = statementsSinceBreak_ = 0;
      }
    }
  }

  TSqlQuery& Query(const std::string& sql) {
    auto& q = queries_[sql];
    if (!q) q = newQuery_(sql);
    return *q;
  }

  const THubCatalogNewQuery& newQuery_;
  std::function<void()> between_;
  std::map<std::string, std::unique_ptr<TSqlQuery>> queries_;
  TRowCount count_;
  int64_t rowsSinceBreak_ = 0, statementsSinceBreak_ = 0;
};

std::mutex g_betweenHookLock;
std::function<void()> g_betweenHook;

void RunBetweenReadsHook() {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> g(g_betweenHookLock);
    hook = g_betweenHook;
  }
  if (hook) hook();
}

// The file's data version as this connection sees it in its read now.
int64_t DataVersion(TDbReadConnection& db) {
  auto q = db.NewQuery("PRAGMA data_version");
  q->Open();
  const int64_t version = q->Eof() ? -1 : q->Field(0).AsLargeInt();
  q->Close();
  return version;
}

// Reads the rows on a worker's own connection in groups, its read ended
// between them; begun again when the file changed meanwhile. version: the
// data version the rows were read at. Raises ETornRead after kReadTries.
constexpr int kReadTries = 4;
void ReadConsistent(TDbReadConnection& db, const std::string& storeId, const std::function<void()>& begin,
                    const TRowSink& sink, int64_t& version, const std::atomic<bool>* stop = nullptr) {
  const THubCatalogNewQuery newQuery = [&db](const std::string& sql) { return db.NewQuery(sql); };
  for (int attempt = 1;; ++attempt) {
    begin();
    bool first = true;
    int64_t at = -1;
    auto between = [&] {
      const int64_t now = DataVersion(db);
      db.EndRead();
      RunBetweenReadsHook();
      if (stop && stop->load()) throw EStopped();
      if (first) at = now;
      first = false;
      if (now != at) throw ETornRead();
    };
    try {
      TRowReader(newQuery, between).Read(storeId, sink);
      version = at;
      return;
    } catch (const ETornRead&) {
      db.EndRead();
      if (attempt >= kReadTries) throw;
    } catch (...) {
      db.EndRead();
      throw;
    }
  }
}

// The rows of a catalog as its document's text: each row dumped once, the
// groups' items after their head.
struct TCatalogTexts {
  std::vector<std::string> Categories, Menus, Links;
  struct TGroup {
    std::string Head;  // the group's text up to and with the "[" of its items
    std::vector<std::string> Items;
  };
  std::vector<TGroup> Groups;

  void Clear() { *this = TCatalogTexts(); }

  TRowSink Sink() {
    return TRowSink{[this](ojson&& o) { Categories.push_back(o.dump()); },
                    [this](ojson&& o) {
                      std::string text = o.dump();  // ends with "items":[]}
                      text.resize(text.size() - 2);
                      Groups.push_back(TGroup{std::move(text), {}});
                    },
                    [this](ojson&& o) { Menus.push_back(o.dump()); },
                    [this](ojson&& o) { Links.push_back(o.dump()); },
                    [this](size_t group, ojson&& o) { Groups[group].Items.push_back(o.dump()); }};
  }

  // The document's text, as Document's dump() would write it.
  std::string Whole() const {
    std::string text = "{\"categories\":[";
    Join(text, Categories);
    text += "],\"optionGroups\":[";
    for (size_t g = 0; g < Groups.size(); ++g) {
      if (g > 0) text += ',';
      text += Groups[g].Head;
      Join(text, Groups[g].Items);
      text += "]}";
    }
    text += "],\"menus\":[";
    Join(text, Menus);
    text += "],\"menuOptionGroups\":[";
    Join(text, Links);
    text += "]}";
    return text;
  }

  static void Join(std::string& text, const std::vector<std::string>& rows) {
    for (size_t i = 0; i < rows.size(); ++i) {
      if (i > 0) text += ',';
      text += rows[i];
    }
  }
};

// The catalog's rows cut into pages whose text is at most pageBytes each,
// in the document's order; a group whose items go on past a page is
// continued at the head of the next one (its head again, the rest of its
// items). A row that fits in no page raises ERowBound.
class TPageCutter {
 public:
  // The head of a page ("ok", "etag", "page", "pages") and the lists' names
  // take no more than this.
  static constexpr size_t kEnvelopeBytes = 512;

  struct TPage {
    std::string Categories, Groups, Menus, Links;
  };

  explicit TPageCutter(size_t pageBytes) : capacity_(pageBytes - kEnvelopeBytes) {}

  std::vector<TPage> Cut(const TCatalogTexts& texts) {
    for (const std::string& row : texts.Categories) Add(page_.Categories, row);
    for (const TCatalogTexts::TGroup& group : texts.Groups) {
      OpenGroup(group.Head);
      for (const std::string& item : group.Items) {
        if (!Fits(item.size() + 1)) {
          CloseGroup();
          Flush();
          OpenGroup(group.Head);
          if (!Fits(item.size() + 1)) TooLarge(group.Head.size() + item.size());
        }
        if (groupItems_++ > 0) groupText_ += ',';
        groupText_ += item;
        used_ += item.size() + 1;
      }
      CloseGroup();
    }
    for (const std::string& row : texts.Menus) Add(page_.Menus, row);
    for (const std::string& row : texts.Links) Add(page_.Links, row);
    pages_.push_back(std::move(page_));
    return std::move(pages_);
  }

 private:
  [[noreturn]] static void TooLarge(size_t bytes) {
    throw ERowBound(FormatSafe("a row of the catalog is larger than an answer (%d bytes)", {int64_t(bytes)}));
  }
  bool Fits(size_t bytes) const { return used_ + bytes <= capacity_; }
  // Room for bytes on this page, or on a new one.
  void Need(size_t bytes) {
    if (Fits(bytes)) return;
    if (used_ > 0) Flush();
    if (!Fits(bytes)) TooLarge(bytes);
  }
  void Flush() {
    pages_.push_back(std::move(page_));
    page_ = TPage();
    used_ = 0;
  }
  void Add(std::string& list, const std::string& row) {
    Need(row.size() + 1);
    if (!list.empty()) list += ',';
    list += row;
    used_ += row.size() + 1;
  }
  // A group's head with room for its close and the comma before it.
  void OpenGroup(const std::string& head) {
    Need(head.size() + 3);
    groupText_ = head;
    groupItems_ = 0;
    used_ += head.size() + 3;
  }
  void CloseGroup() {
    if (!page_.Groups.empty()) page_.Groups += ',';
    page_.Groups += groupText_;
    page_.Groups += "]}";
    groupText_.clear();
  }

  size_t capacity_;
  size_t used_ = 0;
  TPage page_;
  std::string groupText_;
  size_t groupItems_ = 0;
  std::vector<TPage> pages_;
};

// ---- the catalog the hub serves ----------------------------------------------------

// One read of the catalog, as it is served.
struct TServedCatalog {
  std::string Etag;
  std::vector<std::string> Pages;  // each an answer whole, "page" and "pages" in it
  std::string Refusal;             // why no page is served: the log's words
};

struct TServing {
  // One read of the catalog at a time: a request that comes meanwhile
  // waits for it and takes what it read.
  std::mutex Lock;
  bool Open = false;
  TDbReadSource Source;
  std::unique_ptr<TDbReadConnection> Db;
  std::shared_ptr<const TServedCatalog> Catalog;
  int64_t Version = -1;  // the data version Catalog was read at
  std::atomic<bool> Stop{false};
  std::atomic<int> Reads{0};
};

TServing& Serving() {
  // Lives for the process: a reader thread may still reach it as the hub stops.
  static TServing* serving = new TServing;
  return *serving;
}

std::string PageText(const std::string& etag, size_t page, size_t pages, const TPageCutter::TPage& rows) {
  std::string text = "{\"ok\":true,\"etag\":" + ojson(etag).dump() + ",\"page\":" + std::to_string(page) +
                     ",\"pages\":" + std::to_string(pages) + ",\"categories\":[";
  text.reserve(text.size() + rows.Categories.size() + rows.Groups.size() + rows.Menus.size() + rows.Links.size() +
               64);
  text += rows.Categories;
  text += "],\"optionGroups\":[";
  text += rows.Groups;
  text += "],\"menus\":[";
  text += rows.Menus;
  text += "],\"menuOptionGroups\":[";
  text += rows.Links;
  text += "]}";
  return text;
}

std::shared_ptr<const TServedCatalog> ReadServedCatalog(TServing& s, int64_t& version) {
  auto catalog = std::make_shared<TServedCatalog>();
  TCatalogTexts texts;
  try {
    ReadConsistent(*s.Db, TStoreContextService::GetStoreId(), [&] { texts.Clear(); }, texts.Sink(), version,
                   &s.Stop);
    const std::string whole = texts.Whole();
    catalog->Etag = "\"" + Sha256Hex(whole) + "\"";
    std::vector<TPageCutter::TPage> pages = TPageCutter(TLocalHubMenuCatalog::kMaxBytes).Cut(texts);
    if (pages.size() > static_cast<size_t>(TLocalHubMenuCatalog::kMaxPages))
      throw ERowBound(FormatSafe("the catalog takes more than %d pages of %d bytes",
                                 {int64_t(TLocalHubMenuCatalog::kMaxPages), int64_t(TLocalHubMenuCatalog::kMaxBytes)}));
    for (size_t p = 0; p < pages.size(); ++p) catalog->Pages.push_back(PageText(catalog->Etag, p, pages.size(), pages[p]));
  } catch (const ERowBound& e) {
    catalog->Refusal = e.what();
    catalog->Pages.clear();
  } catch (const nlohmann::json::exception& e) {
    // A row whose text is no UTF-8: no sub could read the catalog.
    catalog->Refusal = e.what();
    catalog->Pages.clear();
  }
  return catalog;
}

TLocalHubMenuCatalog::TAnswer Refused(int status, const char* err) {
  return TLocalHubMenuCatalog::TAnswer{status, HubJsonDump(ojson{{"ok", false}, {"err", err}})};
}

}  // namespace

nlohmann::ordered_json TLocalHubMenuCatalog::Document(const std::string& storeId, const THubCatalogNewQuery& given) {
  const THubCatalogNewQuery newQuery = given ? given : UiDatabase();
  ojson categories = ojson::array(), groups = ojson::array(), menus = ojson::array(), links = ojson::array();
  TRowReader(newQuery, {}).Read(storeId,
                                TRowSink{[&](ojson&& o) { categories.push_back(std::move(o)); },
                                         [&](ojson&& o) { groups.push_back(std::move(o)); },
                                         [&](ojson&& o) { menus.push_back(std::move(o)); },
                                         [&](ojson&& o) { links.push_back(std::move(o)); },
                                         [&](size_t g, ojson&& o) { groups[g]["items"].push_back(std::move(o)); }});
  return ojson{{"categories", std::move(categories)},
               {"optionGroups", std::move(groups)},
               {"menus", std::move(menus)},
               {"menuOptionGroups", std::move(links)}};
}

std::string TLocalHubMenuCatalog::Etag(const nlohmann::ordered_json& document) {
  return "\"" + Sha256Hex(document.dump()) + "\"";
}

std::string TLocalHubMenuCatalog::ReadEtag(const TDbReadSource& source, const std::string& storeId) {
  TDbReadConnection db(source);
  TCatalogTexts texts;
  int64_t version = 0;
  ReadConsistent(db, storeId, [&] { texts.Clear(); }, texts.Sink(), version);
  return "\"" + Sha256Hex(texts.Whole()) + "\"";
}

void TLocalHubMenuCatalog::ServeFrom(const TDbReadSource& source) {
  TServing& s = Serving();
  std::lock_guard<std::mutex> g(s.Lock);
  s.Open = true;
  s.Source = source;
  s.Db.reset();
  s.Catalog.reset();
  s.Version = -1;
}

void TLocalHubMenuCatalog::StopServing() {
  TServing& s = Serving();
  // A read under way ends at its next break.
  s.Stop = true;
  std::lock_guard<std::mutex> g(s.Lock);
  s.Open = false;
  s.Db.reset();
  s.Catalog.reset();
  s.Version = -1;
  s.Stop = false;
}

int TLocalHubMenuCatalog::ReadsForTests() { return Serving().Reads.load(); }

void TLocalHubMenuCatalog::SetBetweenReadsHookForTests(std::function<void()> hook) {
  std::lock_guard<std::mutex> g(g_betweenHookLock);
  g_betweenHook = std::move(hook);
}

TLocalHubMenuCatalog::TAnswer TLocalHubMenuCatalog::Answer(const TAsk& ask) {
  const uint64_t start = GetTickCount64();
  TServing& s = Serving();
  std::shared_ptr<const TServedCatalog> catalog;
  bool read = false;
  {
    std::lock_guard<std::mutex> g(s.Lock);
    if (!s.Open) return Refused(503, "hub_stopping");
    try {
      if (!s.Db) s.Db = std::make_unique<TDbReadConnection>(s.Source);
      const int64_t now = DataVersion(*s.Db);
      s.Db->EndRead();
      if (!s.Catalog || now != s.Version) {
        int64_t version = -1;
        s.Catalog.reset();
        s.Catalog = ReadServedCatalog(s, version);
        // A catalog refused halfway through its read is kept as of the version before it.
        s.Version = version >= 0 ? version : now;
        ++s.Reads;
        read = true;
      }
      catalog = s.Catalog;
    } catch (const EStopped&) {
      return Refused(503, "hub_stopping");
    } catch (const ETornRead& e) {
      LogDeviceLine("LocalHub.MenuCatalog not read", std::string("LocalHub.MenuCatalog not read: ") + e.what());
      return Refused(503, "hub_busy");
    } catch (...) {
      // Opened again for the next request.
      s.Db.reset();
      s.Catalog.reset();
      throw;
    }
  }
  if (!catalog->Refusal.empty()) {
    // Written once a read: a device asking again meets the kept refusal.
    if (read) LogLine("LocalHub.MenuCatalog refused: " + catalog->Refusal);
    return Refused(500, "catalog_too_large");
  }
  const int64_t pages = static_cast<int64_t>(catalog->Pages.size());
  if (ask.Page != 0 || !ask.Of.empty()) {
    if (ask.Page < 1 || ask.Page >= kMaxPages || ask.Of.empty()) return Refused(400, "invalid_request");
    if (ask.Of != catalog->Etag) return Refused(409, "catalog_changed");
    if (ask.Page >= pages) return Refused(400, "invalid_request");
    LogDeviceElapsed("LocalHub.MenuCatalog page",
                     FormatSafe("LocalHub.MenuCatalog page %d of %d", {ask.Page + 1, pages}), start);
    return TAnswer{200, catalog->Pages[static_cast<size_t>(ask.Page)]};
  }
  if (!ask.HeldEtag.empty() && ask.HeldEtag == catalog->Etag) {
    LogDeviceElapsed("LocalHub.MenuCatalog unchanged",
                     read ? "LocalHub.MenuCatalog unchanged (read)" : "LocalHub.MenuCatalog unchanged", start);
    return TAnswer{200, HubJsonDump(ojson{{"ok", true}, {"unchanged", true}, {"etag", catalog->Etag}})};
  }
  if (!ask.Paged && pages > 1) {
    LogDeviceLine("LocalHub.MenuCatalog refused",
                  FormatSafe("LocalHub.MenuCatalog refused: the catalog takes %d pages, the sub takes it whole", {pages}));
    return Refused(500, "catalog_too_large");
  }
  LogDeviceElapsed("LocalHub.MenuCatalog sent",
                   FormatSafe("LocalHub.MenuCatalog bytes=%d pages=%d",
                        {static_cast<int64_t>(catalog->Pages[0].size()), pages}),
             start);
  return TAnswer{200, catalog->Pages[0]};
}

// ---- the judge -------------------------------------------------------------------

TMenuCatalogJudge::TMenuCatalogJudge(std::string storeId, THubCatalogNewQuery newQuery)
    : storeId_(std::move(storeId)), newQuery_(newQuery ? std::move(newQuery) : UiDatabase()) {}

void TMenuCatalogJudge::Read(const std::vector<std::string>& menuIds, const std::vector<std::string>& optionItemIds) {
  // The ids not read yet, as one bound list each.
  auto unread = [](const auto& known, const std::vector<std::string>& ids) {
    ojson list = ojson::array();
    std::set<std::string> seen;
    for (const std::string& id : ids)
      if (!known.count(id) && seen.insert(id).second) list.push_back(id);
    return list;
  };
  const ojson menuList = unread(menus_, menuIds), optionList = unread(options_, optionItemIds);
  for (const auto& id : menuList) menus_[id.get<std::string>()];
  for (const auto& id : optionList) options_[id.get<std::string>()];
  if (!menuList.empty()) {
    // What the sales screen offers: not hidden (a deleted menu is hidden
    // too), outside any closed category, and not sold out.
    auto menus = newQuery_(
        "SELECT m.menu_id, m.base_price, IFNULL(m.is_open_price, 0), m.name FROM menus m LEFT JOIN menu_categories c "
        "ON c.category_id = m.category_id WHERE m.menu_id IN (SELECT value FROM json_each(:ids)) AND "
        "m.store_profile_id = :s AND IFNULL(m.is_hidden, 0) = 0 AND IFNULL(m.is_deleted, 0) = 0 AND "
        "IFNULL(m.is_sold_out, 0) = 0 AND (c.category_id IS NULL OR (IFNULL(c.is_deleted, 0) = 0 AND "
        "IFNULL(c.is_active, 0) = 1))");
    menus->ParamByName("ids").SetAsString(HubJsonDump(menuList));
    menus->ParamByName("s").SetAsString(storeId_);
    for (menus->Open(); !menus->Eof(); menus->Next()) {
      TMenu& m = menus_[menus->Field(0).AsString()];
      m.Sold = true;
      m.Price = menus->Field(1).AsLargeInt();
      m.OpenPrice = menus->Field(2).AsLargeInt() != 0;
      m.Name = menus->Field(3).AsString();
    }
    menus->Close();
  }
  if (!optionList.empty()) {
    auto options = newQuery_(
        "SELECT i.option_item_id, i.option_group_id, i.price_delta FROM option_items i JOIN option_groups g ON "
        "g.option_group_id = i.option_group_id WHERE i.option_item_id IN (SELECT value FROM json_each(:ids)) AND "
        "g.store_profile_id = :s AND IFNULL(i.is_deleted, 0) = 0 AND IFNULL(g.is_deleted, 0) = 0");
    options->ParamByName("ids").SetAsString(HubJsonDump(optionList));
    options->ParamByName("s").SetAsString(storeId_);
    for (options->Open(); !options->Eof(); options->Next()) {
      TOption& o = options_[options->Field(0).AsString()];
      o.Offered = true;
      o.GroupId = options->Field(1).AsString();
      o.PriceDelta = options->Field(2).AsLargeInt();
    }
    options->Close();
  }
}

const TMenuCatalogJudge::TMenu& TMenuCatalogJudge::Menu(const std::string& menuId) {
  Read({menuId}, {});
  auto it = menus_.find(menuId);
  return it == menus_.end() ? notSold_ : it->second;
}

const TMenuCatalogJudge::TOption& TMenuCatalogJudge::Option(const std::string& optionItemId) {
  Read({}, {optionItemId});
  auto it = options_.find(optionItemId);
  return it == options_.end() ? notOffered_ : it->second;
}

TMenuLineVerdict TMenuCatalogJudge::Judge(const std::string& menuId, int64_t unitPrice,
                                          const std::vector<TCartLineOption>& options) {
  std::vector<std::string> optionIds;
  for (const TCartLineOption& o : options) optionIds.push_back(o.OptionItemId);
  Read({menuId}, optionIds);
  const TMenu& menu = Menu(menuId);
  if (!menu.Sold) return TMenuLineVerdict::MenuNotSold;
  // A price typed at the sale is the cashier's.
  if (!menu.OpenPrice && unitPrice != menu.Price) return TMenuLineVerdict::PriceChanged;
  for (const TCartLineOption& o : options) {
    const TOption& known = Option(o.OptionItemId);
    if (!known.Offered || known.GroupId != o.OptionGroupId || known.PriceDelta != o.PriceDelta)
      return TMenuLineVerdict::OptionChanged;
  }
  return TMenuLineVerdict::Sold;
}

}  // namespace varnel
