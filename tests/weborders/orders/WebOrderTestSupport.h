#pragma once
// Fixture of the web-order loop and snapshot tests: the hub's fixture with a
// small catalog on top (menus in two categories with linked option groups,
// one tracking its remaining quantity, one sold out, one hidden, one
// open-price), this terminal signed in as the main one with a valid main
// token in web-order mode, and the back-office double holding the same store
// and token.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "backoffice/ServerHttpClient.h"
#include "hub/TableOrderApplyQueueService.h"
#include "hub/server/HubServerTestSupport.h"
#include "support/BackOfficeDouble.h"
#include "weborders/WebOrderServices.h"
#include "weborders/WebOrderSettingsService.h"
#include "weborders/WebOrderSnapshotDirty.h"
#include "weborders/orders/GuestQrOrderService.h"
#include "weborders/orders/WebOrderCommandLoop.h"
#include "weborders/orders/WebOrderSnapshotPublisher.h"

namespace varnel::test {

inline constexpr const char* kServerStore = "store-1";
inline constexpr const char* kAuth = "session-token-1";
inline constexpr const char* kMainToken = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
inline constexpr const char* kTable3 = "local-hall-table-3";

// The hub's fixture (store, hall, Coffee, Cake and the tracked Limited, this
// terminal as the main one, the dispatcher, the kitchen sink) and on top the
// rest of the catalog, the sign-in, the main token and the back office.
class WebOrderTest : public HubTest {
 protected:
  void SetUp() override {
    HubTest::SetUp();
    TTableOrderApplyQueueService::ClearForTests();
    TGuestQrOrderService::ResetForTests();
    TWebOrderConsumerService::ResetForTests();
    TWebOrderSnapshotDirty::SetStateForTests(false, 0);
    TWebOrderSnapshotPublisher::ForgetPublishedCatalog();
    TWebOrderCommandLoop::SetAfterWriteHookForTests(nullptr);
    TServerHttpClient::SetIoTimeoutCapForTests(0);

    Exec("INSERT INTO menu_categories (category_id, store_profile_id, name, sort_order, created_at, updated_at) "
         "VALUES ('c-drinks', :s, 'Drinks', 1, 'x', 'x'), ('c-food', :s, 'Food', 2, 'x', 'x')",
         {{"s", kStore}});
    Exec("UPDATE menus SET category_id = 'c-drinks', sort_order = 1 WHERE menu_id = 'm-coffee'");
    Exec("UPDATE menus SET category_id = 'c-food', sort_order = 2 WHERE menu_id = 'm-cake'");
    Exec("UPDATE menus SET category_id = 'c-food', sort_order = 3 WHERE menu_id = 'm-tracked'");
    CatalogMenu("m-soldout", "Soup", 3000, "c-food", 4, "is_sold_out = 1");
    CatalogMenu("m-hidden", "Secret", 1000, "c-food", 5, "is_hidden = 1");
    CatalogMenu("m-open", "Market price", 0, "c-food", 6, "is_open_price = 1");
    Group("g-size", "Size", 1, 1, 1);
    Item("i-large", "g-size", "Large", 500, 1, false, true);
    Item("i-small", "g-size", "Small", 0, 2);
    Item("i-secret", "g-size", "Hidden size", 900, 3, true);
    Group("g-shot", "Shot", 0, 3, 2);
    Item("i-shot", "g-shot", "Extra shot", 700, 1);
    Group("g-syrup", "Syrup", 0, 1, 3);  // linked to no menu
    Item("i-vanilla", "g-syrup", "Vanilla", 300, 1);
    Link("l-1", "m-coffee", "g-size", 1, 1);
    Link("l-2", "m-coffee", "g-shot", 2, -1);
    Link("l-3", "m-cake", "g-shot", 1, 0);

    office_ = std::make_unique<TBackOfficeDouble>();
    office_->AddStore(kServerStore, kAuth);
    office_->EditWebOrders(kServerStore, [](TWebOrderStoreState& w) { w.MainToken = kMainToken; });
    ::setenv("VARNEL_SERVER_BASE_URL", office_->BaseUrl().c_str(), 1);
    TServerSessionService::ResetForTests();
    TServerSessionService::SaveSession(kAuth, kServerStore, "Cafe One", "0001");
    TWebOrderSettingsService::SetMainToken(kMainToken);
    TServerSessionService::SetAppSetting("web_order_cached_active_mode", "web_order");
  }

  void TearDown() override {
    TWebOrderCommandLoop::SetAfterWriteHookForTests(nullptr);
    TWebOrderConsumerService::ResetForTests();
    TGuestQrOrderService::ResetForTests();
    TServerHttpClient::SetIoTimeoutCapForTests(0);
    office_.reset();
    ::unsetenv("VARNEL_SERVER_BASE_URL");
    HubTest::TearDown();
  }

  static void CatalogMenu(const std::string& id, const std::string& name, int64_t price, const std::string& category,
                          int sort, const std::string& extra = std::string()) {
    Menu(id, name, price);
    Exec("UPDATE menus SET category_id = :c, sort_order = CAST(:o AS INTEGER) WHERE menu_id = :id",
         {{"id", id}, {"c", category}, {"o", std::to_string(sort)}});
    if (!extra.empty()) Exec("UPDATE menus SET " + extra + " WHERE menu_id = :id", {{"id", id}});
  }
  static void Group(const std::string& id, const std::string& name, int min, int max, int sort) {
    Exec("INSERT INTO option_groups (option_group_id, store_profile_id, name, selection_type, min_select_count, "
         "max_select_count, sort_order, created_at, updated_at) VALUES (:id, :s, :n, 'single', CAST(:mi AS INTEGER), "
         "CAST(:ma AS INTEGER), CAST(:o AS INTEGER), 'x', 'x')",
         {{"id", id}, {"s", kStore}, {"n", name}, {"mi", std::to_string(min)}, {"ma", std::to_string(max)},
          {"o", std::to_string(sort)}});
  }
  static void Item(const std::string& id, const std::string& group, const std::string& name, int64_t delta, int sort,
                   bool hidden = false, bool isDefault = false) {
    Exec("INSERT INTO option_items (option_item_id, option_group_id, name, price_delta, is_default, is_hidden, "
         "sort_order, created_at, updated_at) VALUES (:id, :g, :n, CAST(:d AS INTEGER), CAST(:def AS INTEGER), "
         "CAST(:h AS INTEGER), CAST(:o AS INTEGER), 'x', 'x')",
         {{"id", id}, {"g", group}, {"n", name}, {"d", std::to_string(delta)}, {"def", isDefault ? "1" : "0"},
          {"h", hidden ? "1" : "0"}, {"o", std::to_string(sort)}});
  }
  // required: 1 or 0 sets the override, -1 leaves it to the group.
  static void Link(const std::string& id, const std::string& menu, const std::string& group, int sort, int required) {
    Exec("INSERT INTO menu_option_groups (menu_option_group_id, menu_id, option_group_id, sort_order, "
         "is_required_override, created_at, updated_at) VALUES (:id, :m, :g, CAST(:o AS INTEGER), "
         "CASE WHEN :r = '-1' THEN NULL ELSE CAST(:r AS INTEGER) END, 'x', 'x')",
         {{"id", id}, {"m", menu}, {"g", group}, {"o", std::to_string(sort)}, {"r", std::to_string(required)}});
  }

  // ---- commands ----
  static nlohmann::json Change(const std::string& menuId, int quantity = 1, const std::string& lineId = std::string(),
                               const std::vector<nlohmann::json>& options = {}) {
    nlohmann::json c{{"action", "add"}, {"menu_id", menuId}, {"quantity", quantity}, {"options", nlohmann::json(options)}};
    if (!lineId.empty()) c["line_id"] = lineId;
    return c;
  }
  static nlohmann::json Option(const std::string& group, const std::string& item, int quantity = 1) {
    return nlohmann::json{{"group_id", group}, {"item_id", item}, {"quantity", quantity}};
  }
  // A list of changes (braces of one change would make the change itself).
  using TChanges = std::vector<nlohmann::json>;
  static nlohmann::json Create(const std::string& requestId, const std::string& tableId, const TChanges& changes,
                               int guests = 2) {
    return nlohmann::json{{"request_id", requestId},
                          {"operation", "create"},
                          {"table_id", tableId},
                          {"payload", {{"guest_count", guests}, {"changes", nlohmann::json(changes)}}}};
  }
  static nlohmann::json Update(const std::string& requestId, const std::string& tableId, const std::string& orderId,
                               const nlohmann::json& revision, const TChanges& changes) {
    nlohmann::json c{{"request_id", requestId}, {"operation", "update"}, {"table_id", tableId}, {"order_id", orderId},
                     {"payload", {{"changes", nlohmann::json(changes)}}}};
    if (!revision.is_null()) c["expected_revision"] = revision;
    return c;
  }

  struct TApplied {
    bool Finished = false;
    std::string Error, RequestId, Result;
    nlohmann::json ResultJson() const { return nlohmann::json::parse(Result); }
  };
  static TApplied Apply(const nlohmann::json& command, bool report = false) {
    TApplied a;
    a.Finished = TWebOrderCommandLoop::ApplyOneCommand(command, a.Error, a.RequestId, report, a.Result);
    return a;
  }

  // ---- what is stored ----
  static TActiveTableOrderSnapshot Active(const std::string& tableId = kTable1) {
    TActiveTableOrderSnapshot s;
    TTableOrderRepository().LoadActiveTableOrder(tableId, s);
    return s;
  }
  static int64_t ActiveOrders() { return Count("SELECT COUNT(*) FROM table_orders WHERE status = 'active'"); }
  static int64_t StoredResults() { return Count("SELECT COUNT(*) FROM web_order_command_results"); }
  static std::string StoredResult(const std::string& requestId) {
    return Text("SELECT result_json FROM web_order_command_results WHERE request_id = :r", {{"r", requestId}});
  }
  TWebOrderStoreState Office() const { return office_->Store(kServerStore)->WebOrders; }

  // ---- a long list applied in short UI steps ----
  // count creates over tables 1 to 3 ("<prefix>0", "<prefix>1", ...), two lines each.
  void QueueLongList(const std::string& prefix, size_t count) {
    const char* tables[] = {kTable1, kTable2, kTable3};
    for (size_t i = 0; i < count; ++i)
      office_->QueueWebOrderCommand(
          kServerStore, Create(prefix + std::to_string(i), tables[i % 3], {Change("m-coffee"), Change("m-cake")}).dump());
  }
  // The UI thread's loop seen from the test, which plays that thread: each
  // turn serves one call, and a call that stored results was a step.
  struct TStepWatch {
    int Ticks = 0;                      // the loop's timer: once a turn
    std::vector<int> TicksAtStep;       // the timer's count when a step stored results
    std::vector<int64_t> StoredByStep;  // results each such step stored
    // False when nothing was queued to serve.
    bool Turn(TTestUiDispatcher& dispatcher) {
      ++Ticks;
      const int64_t before = StoredResults();
      if (!dispatcher.RunOne()) return false;
      if (const int64_t stored = StoredResults() - before; stored > 0) {
        TicksAtStep.push_back(Ticks);
        StoredByStep.push_back(stored);
      }
      return true;
    }
    // No step took more commands than its share, and the timer ticked between any two.
    void ExpectShortStepsWithTicksBetween() const {
      ASSERT_GE(StoredByStep.size(), 3u) << "one step held the UI thread for the whole list";
      for (size_t i = 0; i < StoredByStep.size(); ++i) {
        EXPECT_LE(StoredByStep[i], static_cast<int64_t>(TWebOrderCommandLoop::kStepCommands)) << "step " << i;
        if (i > 0)
          EXPECT_GT(TicksAtStep[i], TicksAtStep[i - 1]) << "the timer ticked between steps " << i - 1 << " and " << i;
      }
    }
  };
  // Every command of QueueLongList stored and reported once; the first of a
  // table applied, the next one on it answered occupied.
  void ExpectLongListApplied(const std::string& prefix, size_t count) const {
    EXPECT_EQ(StoredResults(), static_cast<int64_t>(count));
    const TWebOrderStoreState w = Office();
    EXPECT_EQ(w.Results.size(), count) << "every result reported";
    for (const auto& [id, posts] : w.ResultPosts) EXPECT_EQ(posts, 1) << id;
    EXPECT_EQ(nlohmann::json::parse(w.Results.at(prefix + "0"))["code"], "applied");
    EXPECT_EQ(nlohmann::json::parse(w.Results.at(prefix + "3"))["code"], "table_occupied");
    EXPECT_EQ(StoredLines(kTable1), "Coffee:1;Cake:1");
  }

  std::unique_ptr<TBackOfficeDouble> office_;
};

}  // namespace varnel::test
