// The back-office double's menu catalog, remaining-quantity and sales-restore
// routes.
#include <httplib.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/StrUtils.h"
#include "support/BackOfficeDouble.h"

namespace varnel::test {

namespace {

// The 304 reply in CatalogRoutes bypasses this helper because it carries no body.
void Answer(httplib::Response& res, int status, const std::string& body) {
  res.status = status;
  res.set_content(body, "application/json");
}

}  // namespace

// The callback runs with lock_ held, so it must not call back into a method that takes the same
// lock. An unknown storeId gets a fresh entry first.
void TBackOfficeDouble::EditStore(const std::string& storeId, const std::function<void(TStoreState&)>& edit) {
  std::lock_guard<std::mutex> g(lock_);
  edit(stores_[storeId]);
}

// Malformed JSON throws here before any state is touched. Offering a known id again replaces only
// its Json: its place in the order and its claim and ack flags stay as they were.
void TBackOfficeDouble::OfferQtyAdjustment(const std::string& storeId, const std::string& adjustmentJson) {
  const auto adj = nlohmann::json::parse(adjustmentJson);
  // The snake_case key wins; the camelCase one is read only as its default.
  const std::string id = adj.value("adjustment_id", adj.value("adjustmentId", std::string()));
  std::lock_guard<std::mutex> g(lock_);
  TStoreState& store = stores_[storeId];
  // This test must come before the next line, whose operator[] inserts the id. The other way round
  // the id would never reach the order list, and the pending route would never offer it.
  if (!store.QtyAdjustments.count(id)) store.QtyAdjustmentOrder.push_back(id);
  store.QtyAdjustments[id].Json = adjustmentJson;
}

// Returns false with res untouched when the path belongs to none of the three groups, so the
// caller can try other handlers. Once a path matches, the result is true even for a 401, 403 or
// 404, because the answer has been written.
bool TBackOfficeDouble::CatalogRoutes(const httplib::Request& req, httplib::Response& res) {
  const bool catalog = StartsWith(req.path, "/menuCatalog/");
  const bool qty = StartsWith(req.path, "/menuRemainingQty/");
  const bool restore = req.path == "/posSales/restore";
  if (!catalog && !qty && !restore) return false;
  // Held until the method returns, since the store pointer and the references taken from it point
  // into state that EditStore changes under the same lock.
  std::lock_guard<std::mutex> g(lock_);
  TStoreState* store = StoreByToken(req.get_header_value("Authorization"));
  if (!store) {
    Answer(res, 401, R"({"message":"unauthorized"})");
    return true;
  }
  const auto queryStore = req.get_param_value("storeId");
  // Only GET requests name their store in the query; for a POST the token alone decides which
  // store is used.
  if ((req.method == "GET") && queryStore != store->StoreId) {
    Answer(res, 403, R"({"message":"wrong store"})");
    return true;
  }

  if (req.method == "GET" && req.path == "/menuCatalog/snapshot") {
    TCatalogStoreState& c = store->Catalog;
    ++c.SnapshotGets;
    res.set_header("ETag", c.ETag);
    // A missing If-None-Match header reads as an empty string, so without the first test a store
    // with no ETag would answer 304 instead of sending its snapshot. The comparison is an exact
    // string match.
    if (!c.ETag.empty() && req.get_header_value("If-None-Match") == c.ETag) {
      res.status = 304;
      return true;
    }
    Answer(res, 200, c.SnapshotBody);
    return true;
  }
  if (req.method == "POST" && req.path == "/menuCatalog/sync") {
    TCatalogStoreState& c = store->Catalog;
    // A preset failure status is answered before the body is parsed, so such batches are not added
    // to SyncBodies.
    if (c.SyncStatus == 400 || c.SyncStatus == 409) {
      Answer(res, c.SyncStatus, c.DeadLetterBody);
      return true;
    }
    if (c.SyncStatus != 200) {
      Answer(res, c.SyncStatus, R"({"message":"catalog sync failed"})");
      return true;
    }
    const auto body = nlohmann::json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) {
      Answer(res, 400, R"({"rows":[],"err":"invalid batch"})");
      return true;
    }
    c.SyncBodies.push_back(req.body);
    nlohmann::json mappings = nlohmann::json::object();
    // Adds one mapping for a row to the named result array, which first appears when a row is
    // pushed to it. Rows without a posUid, or listed in UnmappedPosUids, get no entry at all;
    // those in DropPosUids are reported as dropped with a reason; the rest get a server id.
    const auto map = [&](const nlohmann::json& row, const char* array) {
      const std::string posUid = row.value("posUid", std::string());
      if (posUid.empty()) return;
      if (std::find(c.UnmappedPosUids.begin(), c.UnmappedPosUids.end(), posUid) != c.UnmappedPosUids.end()) return;
      nlohmann::json m;
      m["posUid"] = posUid;
      if (std::find(c.DropPosUids.begin(), c.DropPosUids.end(), posUid) != c.DropPosUids.end()) {
        m["dropped"] = true;
        auto reason = c.DropReasons.find(posUid);
        m["reason"] = reason == c.DropReasons.end() ? std::string("server_dropped") : reason->second;
      } else {
        auto it = c.ServerIds.find(posUid);
        // An id is drawn only for an unseen posUid and is then remembered, so repeated syncs
        // answer alike. With NextServerId at 500, "m1" gets 500, "m2" gets 501, and "m1" sent
        // again still gets 500.
        if (it == c.ServerIds.end()) it = c.ServerIds.emplace(posUid, c.NextServerId++).first;
        m["serverId"] = it->second;
      }
      mappings[array].push_back(m);
    };
    // The arrays are walked in this fixed order whatever the order in the body, which keeps the
    // numbering of new ids predictable.
    for (const char* array : {"categories", "optionGroups", "menus"}) {
      auto it = body.find(array);
      if (it == body.end() || !it->is_array()) continue;
      for (const auto& row : *it) {
        if (!row.is_object()) continue;
        map(row, array);
        // Nested rows are flattened into a result array of their own, right after their parent.
        // With the next id at 10, a new group with two new items takes 10, and the items take 11
        // and 12.
        if (std::string(array) == "optionGroups" && row.contains("items") && row["items"].is_array())
          for (const auto& item : row["items"]) map(item, "optionItems");
        if (std::string(array) == "menus" && row.contains("optionGroupLinks") && row["optionGroupLinks"].is_array())
          for (const auto& link : row["optionGroupLinks"]) map(link, "menuOptionGroups");
      }
    }
    nlohmann::json answer;
    answer["serverTime"] = "2025-03-07T05:00:00Z";
    answer["mappings"] = mappings;
    answer["conflicts"] = nlohmann::json::parse(c.ConflictsJson, nullptr, false);
    Answer(res, 200, answer.dump());
    return true;
  }
  if (req.method == "GET" && req.path == "/menuRemainingQty/adjustments/pending") {
    nlohmann::json data = nlohmann::json::array();
    for (const auto& id : store->QtyAdjustmentOrder) {
      const TQtyAdjustmentState& a = store->QtyAdjustments[id];
      // Claimed but unacknowledged adjustments stay in the list; only an ack removes one, and
      // Reoffer brings it back.
      if (a.Acked && !a.Reoffer) continue;
      data.push_back(nlohmann::json::parse(a.Json));
    }
    Answer(res, 200, nlohmann::json{{"data", data}}.dump());
    return true;
  }
  static const std::string kAdjPrefix = "/menuRemainingQty/adjustments/";
  if (req.method == "POST" && StartsWith(req.path, kAdjPrefix)) {
    const std::string rest = req.path.substr(kAdjPrefix.size());
    // Splitting at the last slash keeps any earlier slash in the id: "x/1/ack" gives id "x/1" and
    // action "ack". Without a slash both parts stay empty.
    const size_t slash = rest.rfind('/');
    const std::string id = slash == std::string::npos ? std::string() : rest.substr(0, slash);
    const std::string action = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
    auto it = store->QtyAdjustments.find(id);
    if (it == store->QtyAdjustments.end()) {
      Answer(res, 404, R"({"message":"no such adjustment"})");
      return true;
    }
    TQtyAdjustmentState& a = it->second;
    if (action == "claim") {
      // A second claim is refused unless the adjustment is being offered again. Claims counts
      // granted claims only.
      if (a.Claimed && !a.Reoffer) {
        Answer(res, 409, R"({"message":"already claimed"})");
        return true;
      }
      a.Claimed = true;
      ++a.Claims;
      Answer(res, 200, R"({"ok":true})");
      return true;
    }
    if (action == "ack") {
      a.AckBodies.push_back(req.body);
      a.Acked = true;
      // Clearing Reoffer ends the new offer; otherwise the adjustment would stay in the pending
      // list despite the ack.
      a.Reoffer = false;
      Answer(res, 200, R"({"ok":true})");
      return true;
    }
  }
  if (req.method == "POST" && req.path == "/menuRemainingQty/snapshots") {
    store->QtySnapshots.push_back(req.body);
    Answer(res, 200, R"({"ok":true})");
    return true;
  }
  if (req.method == "GET" && restore) {
    TRestoreState& r = store->Restore;
    std::string query;
    for (const auto& [k, v] : req.params) query += (query.empty() ? "" : "&") + k + "=" + v;
    // Recorded before the NotFound check, so refused restore requests are logged too.
    r.Queries.push_back(query);
    if (r.NotFound) {
      Answer(res, 404, R"({"message":"restore not available"})");
      return true;
    }
    const std::string after = req.get_param_value("afterId");
    const std::string afterDate = req.get_param_value("afterBusinessDate");
    size_t page = 0;
    // No cursor means the first page. With a cursor, the page starts as "past the end" and a match
    // moves it to the page after the matching one. If NextAfterId is "10" on the first of two
    // undated pages and "20" on the second, afterId=10 gives index 1, while afterId=20 gives 2,
    // the empty final answer.
    if (!after.empty() || !afterDate.empty()) {
      page = r.Pages.size();
      for (size_t i = 0; i < r.Pages.size(); ++i) {
        const TRestorePage& p = r.Pages[i];
        // A page with a BusinessDate needs both date and id to match; one without is matched on a
        // non-empty afterId alone.
        const bool match = p.BusinessDate.empty() ? !after.empty() && p.NextAfterId == after
                                                  : p.BusinessDate == afterDate && p.NextAfterId == after;
        if (match) page = i + 1;
      }
      // When no page carries a date, a cursor holding only a date cannot match anything, so it
      // starts from the first page.
      if (after.empty() && page == r.Pages.size() &&
          std::none_of(r.Pages.begin(), r.Pages.end(), [](const TRestorePage& p) { return !p.BusinessDate.empty(); }))
        page = 0;
    }
    // Also covers a store with no pages, where index 0 is already past the end.
    if (page >= r.Pages.size()) {
      Answer(res, 200, R"({"data":[],"complete":true})");
      return true;
    }
    Answer(res, 200, r.Pages[page].Body);
    return true;
  }
  // Reached by unknown paths under the two prefixes, by unknown adjustment actions and by methods
  // that a route does not serve.
  Answer(res, 404, R"({"message":"not found"})");
  return true;
}

}  // namespace varnel::test
