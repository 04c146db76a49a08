// A sub terminal's table orders through a real main terminal: the main runs
// its hub in a process of its own (hub_main_double) with its own database,
// and this process, the sub, drives TSubTableOrderClientService against it.
// A scripted hub on loopback plays an older or misbehaving main.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "backoffice/ServerHttpClient.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "core/ValueLimits.h"
#include "data/OrderRule.h"
#include "hub/LocalHubApiClient.h"
#include "hub/MultiPosSettingsService.h"
#include "hub/client/SubTableOrderClientService.h"
#include "i18n/AppUiText.h"
#include "sales/CartService.h"
#include "support/DroppingProxy.h"
#include "support/HttpLib.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackSockets.h"
#include "support/RecordingUserWait.h"
#include "support/UiTurnGate.h"
#include "support/TestEnv.h"
#include "support/HubMainProcess.h"

namespace varnel::test {
namespace {

std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

using C = TSubTableOrderClientService;

constexpr const char* kToken = "devtok-sub-one-0123456789";
constexpr const char* kSubId = "sub-terminal-1";
constexpr const char* kSubName = "SubOne";
constexpr const char* kTable1 = "local-hall-table-1";
constexpr const char* kTable2 = "local-hall-table-2";
constexpr int64_t kBigPrice = 3000000000;  // past 32 bits

void SetSetting(const std::string& key, const std::string& value) { TServerSessionService::SetAppSetting(key, value); }

// This process as an approved sub terminal of the main on port.
void BecomeSubOf(int port) { BecomeApprovedSubOf(port, kSubId, kSubName, kToken); }

std::string LineIds(const TCartService& cart) {
  std::string ids;
  for (const auto& line : cart.Lines) ids += (ids.empty() ? "" : ";") + line->LineId;
  return ids;
}

void Add(TCartService& cart, const std::string& menuId, const std::string& name, int64_t price, int qty,
         const std::vector<TCartLineOption>& options = {}) {
  cart.AddItem(menuId, name, price, options, qty, TTaxTreatment::ttTaxable, "");
}

// A sub terminal's state as a fresh program has it.
void ResetSubClientState() {
  TServerSessionService::ResetForTests();
  TMultiPosSettingsService::ResetForTests();
  C::ResetForTests();
  C::ResetTablePollForTests();
}

class SubClientTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    ResetSubClientState();
    port_ = FreeLoopbackPort();
    main_ = std::make_unique<THubMainProcess>(mainDir_.Path(), port_, kToken, kSubId, kSubName);
    BecomeSubOf(port_);
  }
  void TearDown() override {
    main_.reset();
    C::ResetForTests();
    TServerSessionService::ResetForTests();
    DatabaseTest::TearDown();
  }

  std::vector<TTableInfo> Tables(bool poll = false) {
    std::vector<TTableInfo> tables;
    std::string error;
    EXPECT_TRUE(C::LoadTables(tables, error, poll)) << error;
    return tables;
  }
  TTableInfo Table(const std::string& id, bool poll = false) {
    for (const TTableInfo& t : Tables(poll))
      if (t.TableId == id) return t;
    ADD_FAILURE() << "no table " << id;
    return TTableInfo{};
  }
  struct TSave {
    bool Ok = false;
    int Status = 0;
    std::string Error, Answer, TableOrderId;
    int64_t Revision = 0;
  };
  static TSave Save(const TTableInfo& table, const TCartService& cart, int64_t expectedRevision, int guests = 2) {
    TSave s;
    s.Ok = C::SaveTableOrder(table, guests, s.Answer, s.Error, s.Status, s.TableOrderId, s.Revision, cart.OrderDiscount,
                             cart.Lines, expectedRevision);
    return s;
  }
  // A new order of Coffee x2 and Cake x1 on the table; its id.
  std::string CreateOrder(const std::string& tableId) {
    TCartService cart(nullptr);
    Add(cart, "m-coffee", "Coffee", 4000, 2);
    Add(cart, "m-cake", "Cake", 5000, 1);
    const TSave s = Save(Table(tableId), cart, -1);
    EXPECT_TRUE(s.Ok) << s.Error;
    EXPECT_EQ(s.Status, 201);
    return s.TableOrderId;
  }
  bool Load(const std::string& tableOrderId, TCartService& cart, int64_t& revision, std::string& error) {
    int32_t guests = 0;
    return C::LoadOrderIntoCart(tableOrderId, cart, error, revision, guests);
  }

  // Coffee x2 and Cake x1 on table 1, loaded into the cart (as the table
  // then was); the main adds a Latte and this terminal a Tea, so that the
  // next save meets a revision conflict.
  struct TConflict {
    std::string OrderId;
    int64_t Revision = 0;
    TTableInfo LoadedTable;
  };
  TConflict PrepareConflict(TCartService& cart) {
    TConflict c;
    c.OrderId = CreateOrder(kTable1);
    std::string error;
    EXPECT_TRUE(Load(c.OrderId, cart, c.Revision, error)) << error;
    c.LoadedTable = Table(kTable1);
    EXPECT_EQ(main_->Ask(std::string("mainadd ") + kTable1 + " m-coffee Latte 4500 1"), "2");
    Add(cart, "m-tea", "Tea", 3500, 1);
    return c;
  }

  TTempDir mainDir_;
  int port_ = 0;
  std::unique_ptr<THubMainProcess> main_;
};

TEST_F(SubClientTest, TablesShowWhoHoldsALockAndALockIsTakenRenewedAndGivenBack) {
  const std::vector<TTableInfo> tables = Tables();
  ASSERT_EQ(tables.size(), 4u);
  EXPECT_EQ(tables[0].TableId, kTable1);
  EXPECT_EQ(tables[0].TableName, "1");
  EXPECT_EQ(tables[0].LayoutName, "홀 (Hall)");
  EXPECT_FALSE(tables[0].EditLockHeld);

  std::string error;
  TTableInfo t1 = tables[0];
  EXPECT_TRUE(C::AcquireEditLock(t1, error)) << error;
  t1 = Table(kTable1, true);
  EXPECT_TRUE(t1.EditLockHeld);
  EXPECT_EQ(t1.EditLockOwnerTerminalId, kSubId);
  EXPECT_EQ(t1.EditLockOwnerTerminalName, kSubName);
  EXPECT_EQ(t1.ItemSummary, std::string("사용 중: ") + kSubName);
  EXPECT_TRUE(C::RenewEditLockCall(t1)(error)) << error;

  ASSERT_EQ(main_->Command(std::string("lock ") + kTable2 + " counter-1 Counter"), "ok");
  TTableInfo t2 = Table(kTable2);
  EXPECT_EQ(t2.ItemSummary, "사용 중: Counter");
  EXPECT_FALSE(C::AcquireEditLock(t2, error));
  EXPECT_EQ(error, "다른 단말에서 편집 중입니다.");
  EXPECT_FALSE(C::ReleaseEditLock(t2, error)) << "another terminal's lock is not ours to give back";
  EXPECT_EQ(error, "not_lock_owner");
  EXPECT_NE(ReadLog().find("Sub.ReleaseEditLock failed table=" + std::string(kTable2)), std::string::npos);

  EXPECT_TRUE(C::ReleaseEditLock(t1, error)) << error;
  EXPECT_NE(ReadLog().find("Sub.ReleaseEditLock done table=" + std::string(kTable1)), std::string::npos);
  EXPECT_FALSE(Table(kTable1).EditLockHeld);

  EXPECT_FALSE(C::AcquireEditLock(TTableInfo{}, error));
  EXPECT_EQ(error, "tableId_required");
  EXPECT_FALSE(C::ReleaseEditLock(TTableInfo{}, error));
  EXPECT_EQ(error, "tableId_required");
}

TEST_F(SubClientTest, AnOrderIsSavedAndLoadedWithTheMainsLineIdsAndWholeAmounts) {
  TCartService cart(nullptr);
  Add(cart, "m-coffee", "Coffee", 4000, 2);
  const std::vector<TCartLineOption> options = {{"g-size", "o-large", "Size", "Large", 500, 1},
                                                {"g-shot", "o-extra", "Shot", "Extra shot", 300, 2}};
  // A price typed at the sale, past 32 bits.
  Add(cart, "m-open", "Celebration cake", kBigPrice, 1, options);
  cart.SetOrderDiscount(TOrderDiscountState{dkAmount, 1000, "regular"});

  const TSave created = Save(Table(kTable1), cart, -1, 3);
  ASSERT_TRUE(created.Ok) << created.Error;
  EXPECT_EQ(created.Status, 201);
  EXPECT_FALSE(created.TableOrderId.empty());
  EXPECT_EQ(created.Revision, 1);
  EXPECT_EQ(main_->Ask(std::string("ids ") + kTable1), LineIds(cart)) << "the sub's line ids are the main's";

  TCartService loaded(nullptr);
  int64_t revision = 0;
  int32_t guests = 0;
  std::string error;
  ASSERT_TRUE(C::LoadOrderIntoCart(created.TableOrderId, loaded, error, revision, guests)) << error;
  EXPECT_EQ(revision, 1);
  EXPECT_EQ(guests, 3);
  ASSERT_EQ(loaded.Lines.size(), 2u);
  EXPECT_EQ(LineIds(loaded), main_->Ask(std::string("ids ") + kTable1));
  const TCartLine& cake = *loaded.Lines[1];
  EXPECT_EQ(cake.MenuName, "Celebration cake");
  EXPECT_EQ(cake.UnitPrice, kBigPrice);
  ASSERT_EQ(cake.Options.size(), 2u);
  EXPECT_EQ(cake.Options[1].OptionItemName, "Extra shot");
  EXPECT_EQ(cake.Options[1].PriceDelta, 300);
  EXPECT_EQ(cake.Options[1].Quantity, 2);
  EXPECT_EQ(loaded.OrderDiscount.Kind, dkAmount);
  EXPECT_EQ(loaded.OrderDiscount.Value, 1000);
  EXPECT_EQ(loaded.OrderDiscount.Reason, "regular");

  TTableInfo t1 = Table(kTable1);
  EXPECT_TRUE(t1.HasActiveOrder);
  EXPECT_EQ(t1.TableOrderId, created.TableOrderId);
  EXPECT_EQ(t1.Revision, 1);
  EXPECT_GT(t1.TotalAmount, int64_t{INT32_MAX}) << "the table total stays whole";

  Add(loaded, "m-tea", "Tea", 3500, 1);
  const TSave updated = Save(t1, loaded, revision, 3);
  ASSERT_TRUE(updated.Ok) << updated.Error;
  EXPECT_EQ(updated.Status, 200);
  EXPECT_EQ(updated.Revision, 2);
  EXPECT_EQ(updated.TableOrderId, created.TableOrderId);
  EXPECT_EQ(main_->Ask(std::string("lines ") + kTable1), "Coffee:2;Celebration cake:1;Tea:1");

  ASSERT_TRUE(C::AcquireEditLock(t1, error)) << error;
  const std::string summary = Table(kTable1).ItemSummary;
  EXPECT_NE(summary.find(std::string(" · 사용 중: ") + kSubName), std::string::npos) << summary;
  EXPECT_NE(summary.rfind("사용 중: "), 0u) << "the order's summary comes first";

  // A saved line may not shrink on a sub terminal.
  loaded.SetLineQuantity(loaded.Lines[0]->LineId, 1);
  const TSave reduced = Save(Table(kTable1), loaded, 2, 3);
  EXPECT_FALSE(reduced.Ok);
  EXPECT_EQ(reduced.Status, 403);
  EXPECT_EQ(reduced.Error, "주문 완료한 상품의 삭제와 수량 감소는 메인 POS에서 진행하세요.");
}

TEST_F(SubClientTest, AConflictIsRecoveredByAppendingOnlyTheNewLinesAndEachLineIsStoredOnce) {
  TCartService cart(nullptr);
  const TConflict conflict = PrepareConflict(cart);
  const std::string& orderId = conflict.OrderId;
  const TTableInfo& loadedTable = conflict.LoadedTable;
  int64_t revision = conflict.Revision;
  std::string error;
  const TSave recovered = Save(loadedTable, cart, revision);
  ASSERT_TRUE(recovered.Ok) << recovered.Error;
  EXPECT_EQ(recovered.Status, 200);
  EXPECT_EQ(recovered.Revision, 3);
  EXPECT_EQ(recovered.TableOrderId, orderId);
  EXPECT_EQ(main_->Ask(std::string("lines ") + kTable1), "Coffee:2;Cake:1;Latte:1;Tea:1");

  // The same stale save again: nothing new to append, the conflict goes back.
  const TSave again = Save(loadedTable, cart, revision);
  EXPECT_FALSE(again.Ok);
  EXPECT_EQ(again.Status, 409);
  EXPECT_EQ(again.Revision, 3);
  EXPECT_EQ(main_->Ask(std::string("lines ") + kTable1), "Coffee:2;Cake:1;Latte:1;Tea:1");

  // A changed loaded line: no append, not even of the new line; the screen reloads.
  TCartService stale(nullptr);
  ASSERT_TRUE(Load(orderId, stale, revision, error)) << error;
  ASSERT_EQ(main_->Ask(std::string("mainadd ") + kTable1 + " m-cake Muffin 3000 1"), "4");
  stale.SetLineQuantity(stale.Lines[0]->LineId, 3);
  Add(stale, "m-juice", "Juice", 4000, 1);
  const TSave changed = Save(loadedTable, stale, revision);
  EXPECT_FALSE(changed.Ok);
  EXPECT_EQ(changed.Status, 409);
  EXPECT_EQ(main_->Ask(std::string("lines ") + kTable1), "Coffee:2;Cake:1;Latte:1;Tea:1;Muffin:1");

  // A line the main removed after this terminal loaded it does not come back.
  TCartService before(nullptr);
  ASSERT_TRUE(Load(orderId, before, revision, error)) << error;
  ASSERT_EQ(main_->Ask(std::string("mainremove ") + kTable1 + " Muffin"), "5");
  Add(before, "m-juice", "Juice", 4000, 1);
  const TSave removed = Save(loadedTable, before, revision);
  ASSERT_TRUE(removed.Ok) << removed.Error;
  EXPECT_EQ(main_->Ask(std::string("lines ") + kTable1), "Coffee:2;Cake:1;Latte:1;Tea:1;Juice:1");

  // A new table whose create meets an order made meanwhile is not appended to.
  CreateOrder(kTable2);
  TCartService late(nullptr);
  Add(late, "m-tea", "Tea", 3500, 1);
  TTableInfo emptyTable2;
  emptyTable2.TableId = kTable2;
  const TSave create = Save(emptyTable2, late, -1);
  EXPECT_FALSE(create.Ok);
  EXPECT_EQ(create.Status, 409);
  EXPECT_EQ(create.Error, "table_already_has_active_order");
  EXPECT_EQ(main_->Ask(std::string("lines ") + kTable2), "Coffee:2;Cake:1");
}

TEST_F(SubClientTest, AnAppendWhoseAnswerWasLostAppliesOnceWhenTheSaveIsRepeated) {
  TDroppingProxy proxy(port_);
  SetSetting("multi_pos_manual_main_port", std::to_string(proxy.Port()));
  TCartService cart(nullptr);
  const TConflict conflict = PrepareConflict(cart);
  const TTableInfo& loadedTable = conflict.LoadedTable;
  const int64_t revision = conflict.Revision;

  proxy.DropAnswersAfter(1, 1);  // the 409 of the update comes back, the append's answer does not
  const TSave lost = Save(loadedTable, cart, revision);
  EXPECT_FALSE(lost.Ok);
  EXPECT_EQ(lost.Status, 0);
  EXPECT_EQ(proxy.Dropped(), 1);
  EXPECT_EQ(main_->Ask(std::string("lines ") + kTable1), "Coffee:2;Cake:1;Latte:1;Tea:1") << "the main stored it";

  const TSave repeated = Save(loadedTable, cart, revision);
  ASSERT_TRUE(repeated.Ok) << repeated.Error;
  EXPECT_EQ(repeated.Status, 200);
  EXPECT_EQ(main_->Ask(std::string("lines ") + kTable1), "Coffee:2;Cake:1;Latte:1;Tea:1") << "each line once";
}

// The answer of a send is lost on its way back; the main stored the send.
// The cashier sends the same order again: the retry carries the send's key
// and is answered with what the main stored, the lines once, for a new
// table's create, an update that adds a line, and one that raises a loaded
// line (which no append could recover).
TEST_F(SubClientTest, ASendWhoseAnswerWasLostIsStoredOnceWhenItIsSentAgain) {
  TDroppingProxy proxy(port_);
  SetSetting("multi_pos_manual_main_port", std::to_string(proxy.Port()));
  struct TCase {
    const char* Name;
    const char* Table;
    std::function<void(TCartService&)> Change;  // what the cashier did to the loaded order
    const char* Stored;
    int Status;
  };
  const std::vector<TCase> cases = {
      {"a new table's order", kTable2, nullptr, "Coffee:2;Cake:1", 201},
      {"a line added", kTable1, [](TCartService& c) { Add(c, "m-tea", "Tea", 3500, 1); }, "Coffee:2;Cake:1;Tea:1",
       200},
      {"a loaded line raised", kTable1,
       [](TCartService& c) { c.SetLineQuantity(c.Lines[0]->LineId, c.Lines[0]->Quantity + 1); },
       "Coffee:3;Cake:1;Tea:1", 200},
  };
  CreateOrder(kTable1);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TCartService cart(nullptr);
    TTableInfo table;
    int64_t loadedRevision = -1;
    if (c.Change) {
      table = Table(c.Table);
      std::string error;
      ASSERT_TRUE(Load(table.TableOrderId, cart, loadedRevision, error)) << error;
      c.Change(cart);
    } else {
      table.TableId = c.Table;
      Add(cart, "m-coffee", "Coffee", 4000, 2);
      Add(cart, "m-cake", "Cake", 5000, 1);
    }
    proxy.DropNextAnswers(1);
    const TSave lost = Save(table, cart, loadedRevision);
    EXPECT_FALSE(lost.Ok);
    EXPECT_EQ(lost.Status, 0);
    EXPECT_TRUE(TLocalHubApiClient::IsNoAnswerText(lost.Error)) << lost.Error;
    ASSERT_EQ(main_->Ask(std::string("lines ") + c.Table), c.Stored) << "the main stored it";

    const TSave again = Save(table, cart, loadedRevision);
    ASSERT_TRUE(again.Ok) << again.Status << " " << again.Error;
    EXPECT_EQ(again.Status, c.Status);
    EXPECT_EQ(main_->Ask(std::string("lines ") + c.Table), c.Stored) << "each line once";
    const TTableInfo now = Table(c.Table);
    EXPECT_EQ(again.TableOrderId, now.TableOrderId);
    EXPECT_EQ(again.Revision, now.Revision) << "the revision the send produced";
    EXPECT_EQ(LineIds(cart), main_->Ask(std::string("ids ") + c.Table));
  }
  EXPECT_EQ(proxy.Dropped(), 3);
  EXPECT_EQ(main_->Ask("orders"), "2");
}

// After a lost answer the cashier changes the order before sending it: a
// send of its own (a new key), met by the conflict the lost send left. The
// recovery appends what the main does not hold yet and nothing it does; a
// line of the lost send changed since is no append, the screen reloads.
TEST_F(SubClientTest, AnOrderChangedAfterItsAnswerWasLostAppendsOnlyWhatTheMainLacks) {
  TDroppingProxy proxy(port_);
  SetSetting("multi_pos_manual_main_port", std::to_string(proxy.Port()));
  const std::string orderId = CreateOrder(kTable1);
  const TTableInfo loadedTable = Table(kTable1);
  TCartService cart(nullptr);
  int64_t revision = 0;
  std::string error;
  ASSERT_TRUE(Load(orderId, cart, revision, error)) << error;
  Add(cart, "m-tea", "Tea", 3500, 1);
  proxy.DropNextAnswers(1);
  ASSERT_EQ(Save(loadedTable, cart, revision).Status, 0);
  ASSERT_EQ(main_->Ask(std::string("lines ") + kTable1), "Coffee:2;Cake:1;Tea:1");

  // One more line: only it is appended.
  TCartService more(nullptr);
  for (const auto& line : cart.Lines) more.Lines.push_back(std::make_unique<TCartLine>(*line));
  Add(more, "m-juice", "Juice", 4000, 1);
  const TSave added = Save(loadedTable, more, revision);
  ASSERT_TRUE(added.Ok) << added.Error;
  EXPECT_EQ(main_->Ask(std::string("lines ") + kTable1), "Coffee:2;Cake:1;Tea:1;Juice:1");

  // The lost send's line raised here: the main holds it as it was sent, so
  // the raise is not appended (the main would skip it) but goes back as the conflict.
  ASSERT_TRUE(Load(orderId, cart, revision, error)) << error;
  cart.AppendLine("m-cake", "Cake", 5000, {}, 2, TLineDiscountState{}, TLineDiscountState{}, std::string(),
                  TTaxTreatment::ttTaxable, "");
  proxy.DropNextAnswers(1);
  ASSERT_EQ(Save(loadedTable, cart, revision).Status, 0);
  ASSERT_EQ(main_->Ask(std::string("lines ") + kTable1), "Coffee:2;Cake:1;Tea:1;Juice:1;Cake:2");
  cart.SetLineQuantity(cart.Lines.back()->LineId, 3);
  const TSave raised = Save(loadedTable, cart, revision);
  EXPECT_FALSE(raised.Ok);
  EXPECT_EQ(raised.Status, 409);
  EXPECT_EQ(main_->Ask(std::string("lines ") + kTable1), "Coffee:2;Cake:1;Tea:1;Juice:1;Cake:2");
}

// The main's stop began (its close begins it) while this terminal still
// sells: a save, of a new table or of a loaded order, is refused with the
// main's closing answer and its text, the main stores nothing of it, and the
// cart stays as it was to be sent again. The tables are still read.
TEST_F(SubClientTest, AMainWhoseStopBeganStoresNoSaveAndTheCartStays) {
  const std::string orderId = CreateOrder(kTable1);
  TCartService cart(nullptr);
  int64_t revision = 0;
  std::string error;
  ASSERT_TRUE(Load(orderId, cart, revision, error)) << error;
  Add(cart, "m-tea", "Tea", 3500, 1);
  TCartService fresh(nullptr);
  Add(fresh, "m-coffee", "Coffee", 4000, 1);
  TTableInfo table2;
  table2.TableId = kTable2;
  ASSERT_EQ(main_->Command("closing"), "ok");

  for (const auto& [name, save] : {std::pair<const char*, std::function<TSave()>>{
                                       "an update", [&] { return Save(Table(kTable1), cart, revision); }},
                                   {"a new table", [&] { return Save(table2, fresh, -1); }}}) {
    SCOPED_TRACE(name);
    const TSave refused = save();
    EXPECT_FALSE(refused.Ok);
    EXPECT_EQ(refused.Status, 503);
    EXPECT_EQ(refused.Error, "메인 POS가 종료 중이라 주문을 받지 않았습니다.");
  }
  EXPECT_EQ(main_->Ask(std::string("lines ") + kTable1), "Coffee:2;Cake:1");
  EXPECT_EQ(main_->Ask(std::string("lines ") + kTable2), "");
  EXPECT_EQ(main_->Ask("orders"), "1");
  ASSERT_EQ(cart.Lines.size(), 3u) << "the cart stays";
  EXPECT_EQ(cart.Lines[2]->MenuName, "Tea");
  EXPECT_EQ(Table(kTable1).Revision, 1);
}

TEST_F(SubClientTest, ADutchPayOrASplitOnTheMainLocksTheTableWithItsOwnText) {
  const std::string orderId = CreateOrder(kTable1);
  TCartService cart(nullptr);
  int64_t revision = 0;
  std::string error;
  ASSERT_TRUE(Load(orderId, cart, revision, error)) << error;
  const std::string dutchText = UiTextTableLockedByMain("dutch_pay_active");
  const std::string splitText = UiTextTableLockedByMain("split_in_progress");
  ASSERT_NE(dutchText, splitText);

  struct TCase {
    const char* Mark;
    const char* Unmark;
    const char* Code;
    std::string Text;
  };
  const TCase cases[] = {{"dutch", "undutch", "dutch_pay_active", dutchText},
                         {"split", "unsplit", "split_in_progress", splitText}};
  for (const TCase& c : cases) {
    ASSERT_EQ(main_->Command(std::string(c.Mark) + " " + kTable1), "ok");
    const TTableInfo t1 = Table(kTable1);
    EXPECT_TRUE(t1.SubAccessBlocked) << c.Code;
    EXPECT_EQ(t1.SubAccessBlock, c.Code);
    EXPECT_FALSE(C::AcquireEditLock(t1, error));
    EXPECT_EQ(error, c.Text) << c.Code;
    TCartService blocked(nullptr);
    EXPECT_FALSE(Load(orderId, blocked, revision, error));
    EXPECT_EQ(error, c.Text) << c.Code;
    const TSave saved = Save(t1, cart, 1);
    EXPECT_FALSE(saved.Ok);
    EXPECT_EQ(saved.Status, 403);
    EXPECT_EQ(saved.Error, c.Text) << c.Code;
    ASSERT_EQ(main_->Command(std::string(c.Unmark) + " " + kTable1), "ok");
  }
  EXPECT_TRUE(C::AcquireEditLock(Table(kTable1), error)) << error;
}

TEST_F(SubClientTest, InterimBillsAnswerWithTheMainsCodesAndNoResponseWhenItIsGone) {
  const std::string orderId = CreateOrder(kTable1);
  int64_t revision = 0;
  std::string tableName, tableId, code;
  std::vector<TTablePriorPaymentEntry> prior;
  EXPECT_TRUE(C::FetchInterimBillSummary(orderId, revision, tableName, tableId, code, prior));
  EXPECT_EQ(code, "ok");
  EXPECT_EQ(revision, 1);
  EXPECT_EQ(tableId, kTable1);
  EXPECT_FALSE(tableName.empty());
  EXPECT_TRUE(prior.empty());

  int32_t ago = -1;
  C::RequestInterimBillOnMain(orderId, "req-1", ago, code, false, false);
  EXPECT_EQ(code, "printer_not_configured");
  EXPECT_EQ(ago, 0);
  ASSERT_EQ(main_->Command("printer"), "ok");
  C::RequestInterimBillOnMain(orderId, "req-1", ago, code, false, false);
  EXPECT_EQ(code, "printer_not_configured") << "the same request id gets its first answer";
  C::RequestInterimBillOnMain(orderId, "req-2", ago, code, true, true);
  EXPECT_EQ(code, "print_failed");

  C::RequestInterimBillOnMain("no-such-order", "req-3", ago, code, false, false);
  EXPECT_EQ(code, "order_not_active");
  EXPECT_FALSE(C::FetchInterimBillSummary("no-such-order", revision, tableName, tableId, code, prior));
  EXPECT_EQ(code, "order_not_active");

  ASSERT_EQ(main_->Command("stop"), "ok");
  EXPECT_FALSE(C::FetchInterimBillSummary(orderId, revision, tableName, tableId, code, prior));
  EXPECT_EQ(code, "no_response");
  C::RequestInterimBillOnMain(orderId, "req-4", ago, code, false, false);
  EXPECT_EQ(code, "no_response");
  std::vector<TTableInfo> tables;
  std::string error;
  EXPECT_FALSE(C::LoadTables(tables, error, true));
  EXPECT_FALSE(error.empty());
}

// ---- one order rule on the main and its subs ------------------------------------------

// The order rule through the real hub: a misbehaving sub's write that would
// leave an order outside it is answered 400 "invalid_request" (never a 500)
// and stores nothing; the sub's own client sends none of them; and every
// table stays readable by every sub.
class SubOrderRuleTest : public SubClientTest {
 protected:
  // The main's database once the work its last write left (the kitchen job)
  // is done: a command it answers runs after that on its UI thread.
  std::string MainDump() {
    main_->Ask(std::string("ids ") + kTable1);
    return SqliteShell(mainDir_.Path() + "/VarnelAI/varnel-ai.db", ".dump");
  }
  static nlohmann::json LineOf(int64_t price, int quantity = 1, const nlohmann::json& options = nlohmann::json()) {
    nlohmann::json l{{"menuId", "m-coffee"}, {"menuName", "Coffee"}, {"unitPrice", price}, {"quantity", quantity}};
    if (!options.is_null()) l["options"] = options;
    return l;
  }
  static nlohmann::json LinesOf(size_t count, int64_t price) {
    nlohmann::json items = nlohmann::json::array();
    for (size_t i = 0; i < count; ++i) items.push_back(LineOf(price));
    return items;
  }
  struct TCall {
    int Status = 0;
    std::string Answer;
  };
  enum class TRoute { Create, Append, Update };
  TCall Call(TRoute route, const std::string& orderId, const nlohmann::json& body) {
    std::string base, token, error;
    EXPECT_TRUE(C::ResolveHub(base, token, error)) << error;
    TCall c;
    switch (route) {
      case TRoute::Create: TLocalHubApiClient::CreateTableOrder(base, token, body.dump(), error, c.Status, c.Answer); break;
      case TRoute::Append:
        TLocalHubApiClient::AppendTableOrder(base, token, orderId, body.dump(), error, c.Status, c.Answer);
        break;
      case TRoute::Update:
        TLocalHubApiClient::UpdateTableOrder(base, token, orderId, body.dump(), error, c.Status, c.Answer);
        break;
    }
    return c;
  }
};

TEST_F(SubOrderRuleTest, WritesOutsideTheOrderRuleAreRefusedWithTheHubsCodeAndStoreNothing) {
  using json = nlohmann::json;
  constexpr int64_t kLargest = 1000000000000000;  // 10^15
  const std::string orderId = CreateOrder(kTable1);  // at revision 1
  json option{{"optionGroupId", "g-size"}, {"optionItemId", "o-large"}, {"optionGroupName", "Size"},
              {"optionName", "Large"}, {"priceDelta", 500}, {"quantity", 1}};
  json noQuantity = option;
  noQuantity["quantity"] = 0;
  const auto body = [](const char* table, json items) {
    return json{{"terminalId", kSubId}, {"tableId", table}, {"guestCount", 2}, {"items", std::move(items)}};
  };
  json update = body(kTable1, LinesOf(kMaxOrderLines + 1, 100));
  update["expectedRevision"] = 1;
  const struct {
    const char* Name;
    TRoute Route;
    json Body;
  } cases[] = {
      {"two lines at the largest price", TRoute::Create, body(kTable2, LinesOf(2, kLargest))},
      // Refused for its body, before the store is asked for the table.
      {"the same for a table the store does not have", TRoute::Create, body("no-such-table", LinesOf(2, kLargest))},
      {"a thousand and one lines", TRoute::Create, body(kTable2, LinesOf(kMaxOrderLines + 1, 100))},
      {"two thousand lines at the largest price", TRoute::Create, body(kTable2, LinesOf(2000, kLargest))},
      {"five thousand lines at the largest price", TRoute::Create, body(kTable2, LinesOf(5000, kLargest))},
      {"an option of no quantity", TRoute::Create, body(kTable2, json::array({LineOf(4000, 1, json::array({noQuantity}))}))},
      {"a hundred and one options on a line", TRoute::Create,
       body(kTable2, json::array({LineOf(4000, 1, json(std::vector<json>(kMaxLineOptions + 1, option)))}))},
      {"a quantity whose line passes the largest amount", TRoute::Create,
       body(kTable2, json::array({LineOf(kLargest / 2 + 1, 2)}))},
      {"an append past the most lines", TRoute::Append, body(kTable1, LinesOf(kMaxOrderLines - 1, 100))},
      {"an append past the largest amount", TRoute::Append, body(kTable1, json::array({LineOf(kLargest)}))},
      {"an update past the most lines", TRoute::Update, update},
  };
  const std::string before = MainDump();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const TCall call = Call(c.Route, orderId, c.Body);
    EXPECT_EQ(call.Status, 400) << call.Answer;
    EXPECT_EQ(json::parse(call.Answer, nullptr, false), json({{"ok", false}, {"err", "invalid_request"}}));
  }
  EXPECT_TRUE(MainDump() == before) << "the main's database changed";
  EXPECT_EQ(Tables().size(), 4u) << "every table readable";
}

TEST_F(SubOrderRuleTest, TheLargestOrderTheRuleAllowsIsStoredAndEverySubReadsIt) {
  constexpr int64_t kLargest = 1000000000000000;
  TCartService cart(nullptr);
  // Lines of their own at prices typed at the sale.
  auto open = [&](const std::string& name, int64_t price) {
    cart.AppendLine("m-open", name, price, {}, 1, {}, {}, "", TTaxTreatment::ttTaxable, "");
  };
  for (size_t i = 1; i < kMaxOrderLines; ++i) open("Tea", 1);
  open("Gold", kLargest - static_cast<int64_t>(kMaxOrderLines - 1));
  const TSave saved = Save(Table(kTable2), cart, -1);
  ASSERT_TRUE(saved.Ok) << saved.Error;
  EXPECT_EQ(saved.Status, 201);

  const TTableInfo table = Table(kTable2);
  EXPECT_EQ(table.TotalAmount, kLargest);
  TCartService loaded(nullptr);
  int64_t revision = 0;
  std::string error;
  ASSERT_TRUE(Load(saved.TableOrderId, loaded, revision, error)) << error;
  EXPECT_EQ(loaded.Lines.size(), kMaxOrderLines);

  // One unit more is no order the main takes: the sub does not send it.
  const std::string before = MainDump();
  loaded.AppendLine("m-one", "More", 1, {}, 1, {}, {}, "", TTaxTreatment::ttTaxable, "");
  const TSave refused = Save(Table(kTable2), loaded, revision);
  EXPECT_FALSE(refused.Ok);
  EXPECT_EQ(refused.Status, 0) << "nothing was sent";
  EXPECT_EQ(refused.Error, OrderRuleBreachUserText(TOrderRuleBreach::Lines));
  EXPECT_TRUE(MainDump() == before);
}

// A main that stored an order before the rule: the sub shows the other
// tables and names the one it cannot show, and refuses to load that order.
TEST_F(SubOrderRuleTest, AnOrderAnOlderMainStoredPastTheRuleLeavesOnlyItsTableOut) {
  const std::string orderId = CreateOrder(kTable1);
  ASSERT_EQ(main_->Command(std::string("rawtotal ") + kTable1 + " 2000000000000000"), "ok");
  std::vector<TTableInfo> tables;
  std::string error;
  ASSERT_TRUE(C::LoadTables(tables, error, false)) << error;
  EXPECT_EQ(error, "tables 응답 형식이 올바르지 않습니다. 표시하지 못한 테이블: 1");
  ASSERT_EQ(tables.size(), 3u);
  for (const TTableInfo& t : tables) EXPECT_NE(t.TableId, kTable1);

  TCartService cart(nullptr);
  int64_t revision = 0;
  EXPECT_FALSE(Load(orderId, cart, revision, error));
  EXPECT_EQ(error, "주문 스냅샷 형식이 올바르지 않습니다.");
  EXPECT_TRUE(cart.Lines.empty());
}

// ---- a scripted main -------------------------------------------------------------------

struct TScripted {
  int Status = 200;
  std::string Body;
};

class ScriptedMainTest : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    ResetSubClientState();
    hub_ = std::make_unique<TLoopbackHttpServer>([this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> g(lock_);
      bodies_.push_back(req.method + " " + req.path + " " + req.body);
      if (auto q = queued_.find(req.path); q != queued_.end() && !q->second.empty()) {
        const TScripted next = q->second.front();
        q->second.pop_front();
        TLoopbackHttpServer::AnswerJson(res, next.Status, next.Body);
        return;
      }
      const TScripted& s = answers_.count(req.path) ? answers_[req.path] : fallback_;
      TLoopbackHttpServer::AnswerJson(res, s.Status, s.Body);
    });
    BecomeSubOf(hub_->Port());
  }
  void TearDown() override {
    hub_.reset();
    TServerSessionService::ResetForTests();
    DatabaseTest::TearDown();
  }
  void Answer(const std::string& path, int status, const std::string& body) {
    std::lock_guard<std::mutex> g(lock_);
    answers_[path] = {status, body};
  }
  // Answers given once each, in order, before the path's standing answer.
  void AnswerFirst(const std::string& path, std::deque<TScripted> answers) {
    std::lock_guard<std::mutex> g(lock_);
    queued_[path] = std::move(answers);
  }
  size_t RequestsTo(const std::string& method, const std::string& path) {
    std::lock_guard<std::mutex> g(lock_);
    return static_cast<size_t>(std::count_if(bodies_.begin(), bodies_.end(), [&](const std::string& b) {
      return StartsWith(b, method + " " + path + " ");
    }));
  }
  std::string LastBody() {
    std::lock_guard<std::mutex> g(lock_);
    return bodies_.empty() ? std::string() : bodies_.back();
  }
  nlohmann::json LastJson() {
    const std::string last = LastBody();
    const size_t json = last.find('{');
    return nlohmann::json::parse(json == std::string::npos ? std::string("{}") : last.substr(json));
  }
  // The main answers the order with body: the load into a cart holding one
  // line is refused with the format text, and the cart stays as it was.
  void ExpectOrderRefused(const std::string& body, const std::string& tableId = std::string()) {
    Answer("/hub/v1/table-orders/to-1", 200, body);
    TCartService cart(nullptr);
    Add(cart, "m-k", "Kept", 1000, 1);
    cart.SetOrderDiscount(TOrderDiscountState{dkAmount, 100, "kept"});
    int64_t revision = 9;
    int32_t guests = 9;
    std::string error;
    EXPECT_FALSE(C::LoadOrderIntoCart("to-1", cart, error, revision, guests, tableId));
    EXPECT_EQ(error, "주문 스냅샷 형식이 올바르지 않습니다.");
    ASSERT_EQ(cart.Lines.size(), 1u) << "the cart stays as it was";
    EXPECT_EQ(cart.Lines[0]->MenuName, "Kept");
    EXPECT_EQ(cart.OrderDiscount.Value, 100);
    EXPECT_EQ(revision, 0);
    EXPECT_EQ(guests, 0);
  }

  std::unique_ptr<TLoopbackHttpServer> hub_;
  std::mutex lock_;
  std::map<std::string, TScripted> answers_;
  std::map<std::string, std::deque<TScripted>> queued_;
  TScripted fallback_{404, R"({"ok":false,"err":"not_found"})"};
  std::vector<std::string> bodies_;
};

TEST_F(ScriptedMainTest, AnOlderMainWithoutInterimBillsAsksForAnUpdate) {
  int64_t revision = 0;
  std::string tableName, tableId, code;
  std::vector<TTablePriorPaymentEntry> prior;
  EXPECT_FALSE(C::FetchInterimBillSummary("to-1", revision, tableName, tableId, code, prior));
  EXPECT_EQ(code, "main_update_required");
  int32_t ago = 0;
  C::RequestInterimBillOnMain("to-1", "req-1", ago, code, true, false);
  EXPECT_EQ(code, "main_update_required");
  const nlohmann::json body = LastJson();
  EXPECT_EQ(body, (nlohmann::json{{"requestId", "req-1"}, {"localAttemptFailed", false}, {"force", true}}));

  const std::string path = "/hub/v1/table-orders/to-1/interim-bill";
  Answer(path, 200, R"({"ok":true,"code":" already_printed ","printedAgoSec":42})");
  C::RequestInterimBillOnMain("to-1", "req-2", ago, code, false, false);
  EXPECT_EQ(code, "already_printed");
  EXPECT_EQ(ago, 42);
  Answer(path, 200, R"({"ok":true})");
  C::RequestInterimBillOnMain("to-1", "req-3", ago, code, false, false);
  EXPECT_EQ(code, "no_response") << "an answer without a code";
  Answer(path, 500, R"({"ok":false,"err":"ORDER_NOT_ACTIVE"})");
  C::RequestInterimBillOnMain("to-1", "req-4", ago, code, false, false);
  EXPECT_EQ(code, "order_not_active");
  Answer(path, 503, "<html>busy</html>");
  C::RequestInterimBillOnMain("to-1", "req-5", ago, code, false, false);
  EXPECT_EQ(code, "no_response");
}

// A lock is given back when the main says so: the answer is read, "done"
// is logged only for a release the main confirmed, and a main too busy to
// take it is asked once more, so the lock ends now rather than in 45 s.
TEST_F(ScriptedMainTest, ALockIsGivenBackOnlyWhenTheMainConfirmsIt) {
  const std::string path = "/hub/v1/tables/t-1/edit-lock";
  const std::string released = R"({"ok":true,"released":true})";
  const std::string busy = R"({"ok":false,"err":"hub_busy"})";
  const std::string unconfirmed = "편집 잠금 반납을 메인 POS가 확인하지 않았습니다.";
  const struct {
    const char* name;
    std::deque<TScripted> answers;
    bool given;
    std::string error;
    size_t requests;
  } cases[] = {
      {"released", {{200, released}}, true, "", 1},
      {"released after a busy hub", {{503, busy}, {200, released}}, true, "", 2},
      {"busy twice", {{503, busy}, {503, busy}}, false, "hub_busy", 2},
      {"an answer without released", {{200, R"({"ok":true})"}}, false, unconfirmed, 1},
      {"an empty answer", {{200, ""}}, false, unconfirmed, 1},
      {"an answer that is not JSON", {{200, "released"}}, false, unconfirmed, 1},
      {"a refusal of the hub's", {{200, R"({"ok":false,"err":"lock_failed","released":true})"}}, false, "lock_failed", 1},
      {"another terminal's lock", {{403, R"({"ok":false,"err":"not_lock_owner"})"}}, false, "not_lock_owner", 1},
      {"a lock id the hub refuses", {{400, R"({"ok":false,"err":"invalid_request"})"}}, false, "invalid_request", 1},
  };
  TTableInfo table;
  table.TableId = "t-1";
  table.TableOrderId = "to-1";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AnswerFirst(path, c.answers);
    Answer(path, 500, R"({"ok":false,"err":"internal_error"})");  // never asked a third time
    const size_t before = RequestsTo("DELETE", path);
    const size_t logBefore = ReadLog().size();
    std::string error = "stale";
    EXPECT_EQ(C::ReleaseEditLock(table, error), c.given);
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(RequestsTo("DELETE", path) - before, c.requests);
    const std::string log = ReadLog().substr(logBefore);
    EXPECT_EQ(log.find("Sub.ReleaseEditLock done") != std::string::npos, c.given) << log;
    EXPECT_EQ(log.find("Sub.ReleaseEditLock failed table=t-1") != std::string::npos, !c.given) << log;
  }
  // What it sent: this terminal and the table's order, on the table's path.
  EXPECT_EQ(LastJson(), nlohmann::json({{"terminalId", kSubId}, {"terminalName", kSubName}, {"tableId", "t-1"},
                              {"tableOrderId", "to-1"}}));
}

TEST_F(ScriptedMainTest, PriorPaymentsOfTheSummaryAreReadAsText) {
  Answer("/hub/v1/table-orders/to-1/interim-bill", 200, R"({"ok":true,"revision":7,"tableId":"t-9","tableName":"9",
    "priorPayments":[
      {"settlementKind":"pre_payment","displayLabel":"선결제","paymentMethod":"card","amount":"12000",
       "approvalNo":"A-1","paidAt":"2025-06-02T11:30:00","partialOrderId":"o-1"},
      "not an object",
      {"settlementKind":null,"amount":"twelve","paidAt":"yesterday"},
      {"amount":5000000000}]})");
  int64_t revision = 0;
  std::string tableName, tableId, code;
  std::vector<TTablePriorPaymentEntry> prior;
  ASSERT_TRUE(C::FetchInterimBillSummary("to-1", revision, tableName, tableId, code, prior));
  EXPECT_EQ(code, "ok");
  EXPECT_EQ(revision, 7);
  EXPECT_EQ(tableId, "t-9");
  EXPECT_EQ(tableName, "9");
  ASSERT_EQ(prior.size(), 3u);
  EXPECT_EQ(prior[0].SettlementKind, "pre_payment");
  EXPECT_EQ(prior[0].DisplayLabel, "선결제");
  EXPECT_EQ(prior[0].PaymentMethod, "card");
  EXPECT_EQ(prior[0].Amount, 12000);
  EXPECT_EQ(prior[0].ApprovalNo, "A-1");
  EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn:ss", prior[0].PaidAt), "2025-06-02 11:30:00");
  EXPECT_EQ(prior[0].PartialOrderId, "o-1");
  EXPECT_EQ(prior[1].SettlementKind, "");
  EXPECT_EQ(prior[1].Amount, 0);
  EXPECT_EQ(prior[1].PaidAt, 0);
  EXPECT_EQ(prior[2].Amount, 5000000000) << "a number reads as its text";
}

TEST_F(ScriptedMainTest, AnswersThatAreNotTheHubsJsonGiveTheFormatTexts) {
  std::vector<TTableInfo> tables;
  std::string error;
  Answer("/hub/v1/tables", 200, "<html>proxy login</html>");
  EXPECT_FALSE(C::LoadTables(tables, error, false));
  EXPECT_EQ(error, "tables 응답 형식이 올바르지 않습니다.");
  Answer("/hub/v1/tables", 200, R"({"ok":true})");
  EXPECT_FALSE(C::LoadTables(tables, error, false));
  EXPECT_EQ(error, "tables 배열이 없습니다.");
  Answer("/hub/v1/tables", 200, R"({"ok":true,"tables":[
      {"tableId":"t-1","subAccessBlocked":true,"hasDutchPay":true,"totalAmount":6000000000,
       "editLock":{"held":true,"ownerTerminalName":"Sub 2"},"itemSummary":"Tea x2"},
      7,
      {"tableId":"t-3","gridCol":"2"}]})");
  ASSERT_TRUE(C::LoadTables(tables, error, true)) << error;
  ASSERT_EQ(tables.size(), 3u);
  EXPECT_EQ(tables[0].SubAccessBlock, "dutch_pay_active");
  EXPECT_EQ(tables[0].TotalAmount, 6000000000);
  EXPECT_EQ(tables[0].ItemSummary, "Tea x2 · 사용 중: Sub 2");
  EXPECT_EQ(tables[1].TableId, "") << "an element that is no object leaves an empty table";
  EXPECT_EQ(tables[2].GridCol, -1) << "a member of another type keeps its default";

  TCartService cart(nullptr);
  Add(cart, "m-1", "Kept", 1000, 1);
  int64_t revision = 9;
  int32_t guests = 9;
  Answer("/hub/v1/table-orders/to-1", 200, "not json");
  EXPECT_FALSE(C::LoadOrderIntoCart("to-1", cart, error, revision, guests));
  EXPECT_EQ(error, "주문 스냅샷 형식이 올바르지 않습니다.");
  EXPECT_EQ(cart.Lines.size(), 1u) << "the cart stays as it was";

  Answer("/hub/v1/table-orders/to-1", 200, R"({"tableOrderId":"to-1","revision":4,"guestCount":2,"items":[
      {"tableOrderItemId":"line-a","menuId":"m-1","menuName":"Soup","unitPrice":7000,"quantity":2,
       "options":[{"optionName":"Spicy"},"x"],"manualDiscountKind":"percent","manualDiscountValue":10},
      "skip me"]})");
  ASSERT_TRUE(C::LoadOrderIntoCart("to-1", cart, error, revision, guests)) << error;
  EXPECT_EQ(revision, 4);
  EXPECT_EQ(guests, 2);
  ASSERT_EQ(cart.Lines.size(), 1u);
  EXPECT_EQ(cart.Lines[0]->LineId, "line-a");
  ASSERT_EQ(cart.Lines[0]->Options.size(), 1u) << "only option objects";
  EXPECT_EQ(cart.Lines[0]->Options[0].Quantity, 1);
  EXPECT_EQ(cart.Lines[0]->ManualDiscount.Kind, dkPercent);
  EXPECT_EQ(cart.Lines[0]->ManualDiscount.Source, dsManual);
}

// Answers no main terminal sends: numbers no store could hold, past their
// width or of the wrong sign. A table with one is left out of the board and
// named after the format text, the other tables are shown; an order with one
// is refused whole with the format text and nothing of it reaches the cart;
// this terminal's database is as it was.
TEST_F(ScriptedMainTest, NumbersNoStoreCouldHoldRefuseTheirTableOrTheWholeOrder) {
  const std::string good = R"({"tableId":"t-1","tableName":"1","hasActiveOrder":true,"totalAmount":9000,"guestCount":2})";
  Answer("/hub/v1/tables", 200, std::string(R"({"ok":true,"tables":[)") + good + "]}");
  std::vector<TTableInfo> sound;
  std::string soundError;
  ASSERT_TRUE(C::LoadTables(sound, soundError, false)) << soundError;
  ASSERT_EQ(sound.size(), 1u);
  EXPECT_EQ(sound[0].TotalAmount, 9000);
  // After the first call, whose settings reads store their defaults.
  const std::string dumpBefore = SqliteShell(DbPath(), ".dump");
  const struct {
    const char* Name;
    const char* Table;
  } tableCases[] = {
      {"a negative total", R"({"tableId":"t-2","hasActiveOrder":true,"totalAmount":-50000})"},
      {"a total past 64 bits", R"({"tableId":"t-2","totalAmount":18446744073709551616})"},
      {"a total past any store's amounts", R"({"tableId":"t-2","totalAmount":1000000000000001})"},
      {"a fractional total", R"({"tableId":"t-2","totalAmount":1000.5})"},
      {"a negative guest count", R"({"tableId":"t-2","guestCount":-7})"},
      {"a guest count past 32 bits", R"({"tableId":"t-2","guestCount":2147483648})"},
      {"a negative revision", R"({"tableId":"t-2","revision":-1})"},
      {"a grid column past 32 bits", R"({"tableId":"t-2","gridCol":4294967295})"},
  };
  for (const auto& c : tableCases) {
    SCOPED_TRACE(c.Name);
    Answer("/hub/v1/tables", 200, std::string(R"({"ok":true,"tables":[)") + good + "," + c.Table + "]}");
    std::vector<TTableInfo> tables;
    std::string error;
    EXPECT_TRUE(C::LoadTables(tables, error, false));
    EXPECT_EQ(error, "tables 응답 형식이 올바르지 않습니다. 표시하지 못한 테이블: t-2");
    ASSERT_EQ(tables.size(), 1u) << "the sound table is shown";
    EXPECT_EQ(tables[0].TableId, "t-1");
  }
  // More tables than any store holds: refused before a record is made.
  std::string many = R"({"ok":true,"tables":[)";
  for (int i = 0; i <= 10000; ++i) many += i ? ",{}" : "{}";
  Answer("/hub/v1/tables", 200, many + "]}");
  {
    std::vector<TTableInfo> tables;
    std::string error;
    EXPECT_FALSE(C::LoadTables(tables, error, false));
    EXPECT_EQ(error, "tables 응답 형식이 올바르지 않습니다.");
    EXPECT_TRUE(tables.empty());
  }
  Answer("/hub/v1/tables", 200, std::string(R"({"ok":true,"tables":[)") + good + "," + tableCases[0].Table + "]}");
  // The screen's poll reads through the same door.
  std::vector<TTableInfo> polled;
  std::string pollError;
  for (int i = 0; i < 200 && pollError.empty(); ++i) C::LoadTables(polled, pollError, true);
  EXPECT_EQ(pollError, "tables 응답 형식이 올바르지 않습니다. 표시하지 못한 테이블: t-2");
  ASSERT_EQ(polled.size(), 1u);
  EXPECT_EQ(polled[0].TableId, "t-1");

  const std::string order = "/hub/v1/table-orders/to-1";
  auto line = [](const std::string& members) {
    return std::string(R"({"tableOrderId":"to-1","revision":3,"guestCount":2,"items":[{"tableOrderItemId":"l-1",)"
                       R"("menuId":"m-1","menuName":"Soup",)") +
           members + "}]}";
  };
  std::string lines1001 = R"({"tableOrderId":"to-1","items":[)";
  for (int i = 0; i <= 1000; ++i) lines1001 += i ? ",{}" : "{}";
  lines1001 += "]}";
  std::string options101 = "[";
  for (int i = 0; i <= 100; ++i) options101 += i ? ",{}" : "{}";
  options101 += "]";
  const struct {
    const char* Name;
    std::string Body;
  } orderCases[] = {
      {"more lines than any bill", lines1001},
      {"more options than any line", line(R"("unitPrice":5000,"options":)" + options101)},
      {"a negative quantity and price", line(R"("unitPrice":-50000,"quantity":-3)")},
      {"a price past 64 bits", line(R"("unitPrice":18446744073709551616,"quantity":1)")},
      {"a quantity past 32 bits", line(R"("unitPrice":5000,"quantity":2147483648)")},
      {"a quantity of nothing", line(R"("unitPrice":5000,"quantity":0)")},
      {"a fractional price", line(R"("unitPrice":5000.25)")},
      {"a negative option price", line(R"("unitPrice":5000,"options":[{"optionName":"Less","priceDelta":-500}])")},
      {"an option quantity past 32 bits", line(R"("unitPrice":5000,"options":[{"optionName":"X","quantity":2147483648}])")},
      {"a percent past 100", line(R"("unitPrice":5000,"manualDiscountKind":"percent","manualDiscountValue":101)")},
      {"a negative discount", line(R"("unitPrice":5000,"autoDiscountKind":"amount","autoDiscountValue":-1)")},
      {"a negative guest count",
       R"({"tableOrderId":"to-1","revision":3,"guestCount":-7,"items":[]})"},
      {"a negative revision", R"({"tableOrderId":"to-1","revision":-1,"items":[]})"},
      {"an order discount past 64 bits",
       R"({"tableOrderId":"to-1","orderDiscountKind":"amount","orderDiscountValue":1e30,"items":[]})"},
  };
  for (const auto& c : orderCases) {
    SCOPED_TRACE(c.Name);
    ExpectOrderRefused(c.Body);
  }

  // Each number fits, the line's whole amount does not: no order the main
  // writes, refused before the cart sees it, which stays as it was.
  Answer(order, 200, line(R"("unitPrice":1000000000000000,"quantity":2147483647)"));
  TCartService cart(nullptr);
  Add(cart, "m-k", "Kept", 1000, 1);
  int64_t loadedRevision = 0;
  int32_t guests = 0;
  std::string error;
  EXPECT_FALSE(C::LoadOrderIntoCart("to-1", cart, error, loadedRevision, guests));
  EXPECT_EQ(error, "주문 스냅샷 형식이 올바르지 않습니다.");
  ASSERT_EQ(cart.Lines.size(), 1u);
  EXPECT_EQ(cart.Lines[0]->MenuName, "Kept");

  // The interim bill's numbers too: an answer that does not fit is no answer.
  const std::string bill = "/hub/v1/table-orders/to-1/interim-bill";
  Answer(bill, 200, R"({"ok":true,"code":"already_printed","printedAgoSec":-5})");
  int32_t ago = 7;
  std::string code;
  C::RequestInterimBillOnMain("to-1", "req-1", ago, code, false, false);
  EXPECT_EQ(code, "no_response");
  EXPECT_EQ(ago, 0);
  Answer(bill, 200, R"({"ok":true,"revision":-2,"tableId":"t-1","tableName":"1"})");
  int64_t revision = 5;
  std::string tableName, tableId;
  std::vector<TTablePriorPaymentEntry> prior;
  EXPECT_FALSE(C::FetchInterimBillSummary("to-1", revision, tableName, tableId, code, prior));
  EXPECT_EQ(code, "no_response");
  EXPECT_EQ(revision, 0);

  EXPECT_TRUE(SqliteShell(DbPath(), ".dump") == dumpBefore) << "this terminal's database changed";
}

// Two cards for one table, an answer that is no order, an order of another
// id or table, and an order outside the order rule the main writes by: the
// two cards are left out and named, the others shown; each order is refused
// with the format text and the cart stays as it was.
TEST_F(ScriptedMainTest, TwoCardsForOneTableAndOrdersThatAreNotTheOneAskedAreRefused) {
  using json = nlohmann::json;
  const json tables = json::array({{{"tableId", "t-1"}, {"tableName", "1"}},
                                   {{"tableId", "t-2"}, {"tableName", "2"}},
                                   {{"tableId", "t-3"}, {"tableName", "3"}},
                                   {{"tableId", "T-2"}, {"tableName", "2b"}}});
  Answer("/hub/v1/tables", 200, json{{"ok", true}, {"tables", tables}}.dump());
  std::vector<TTableInfo> shown;
  std::string error;
  ASSERT_TRUE(C::LoadTables(shown, error, false));
  EXPECT_EQ(error, "tables 응답 형식이 올바르지 않습니다. 표시하지 못한 테이블: 2, 2b");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].TableId, "t-1");
  EXPECT_EQ(shown[1].TableId, "t-3");

  const json line = {{"tableOrderItemId", "l-1"}, {"menuId", "m-1"}, {"menuName", "Soup"},
                     {"unitPrice", 5000},         {"quantity", 1}};
  auto order = [&](const json& changes) {
    json o = {{"ok", true}, {"tableOrderId", "to-1"}, {"tableId", "t-1"}, {"revision", 3}, {"guestCount", 2},
              {"items", json::array({line})}};
    o.update(changes);
    return o;
  };
  const json dear = {{"tableOrderItemId", "l-9"}, {"menuId", "m-9"}, {"menuName", "Gold"},
                     {"unitPrice", 1000000000000000}, {"quantity", 1}};
  json noQuantity = line;
  noQuantity["options"] = json::array({{{"optionName", "X"}, {"quantity", 0}}});
  const struct {
    const char* Name;
    json Body;
  } cases[] = {
      {"an answer that is no order", order({{"ok", false}, {"err", "not_found"}})},
      {"an answer whose ok is no Boolean", order({{"ok", "yes"}})},
      {"an order of another id", order({{"tableOrderId", "to-9"}})},
      {"an order without its id", order({{"tableOrderId", nullptr}})},
      {"an order of another table", order({{"tableId", "t-2"}})},
      {"two lines at the largest price", order({{"items", json::array({dear, dear})}})},
      {"a total past the largest", order({{"totalAmount", 2000000000000000}})},
      {"an option of no quantity", order({{"items", json::array({noQuantity})}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    ExpectOrderRefused(c.Body.dump(), "t-1");
  }
  Answer("/hub/v1/table-orders/to-1", 200, order(json::object()).dump());
  TCartService cart(nullptr);
  int64_t revision = 0;
  int32_t guests = 0;
  ASSERT_TRUE(C::LoadOrderIntoCart("to-1", cart, error, revision, guests, "t-1")) << error;
  ASSERT_EQ(cart.Lines.size(), 1u);
  EXPECT_EQ(cart.Lines[0]->LineId, "l-1");
}

// Answers with texts no card of a main shows: names past the catalog's
// bound, control characters and invisible marks that hide or turn a name
// around, ids no record holds. The table with one is left out and named as a
// card can name it (its name, else its id, else its place in the list), the
// others shown; the order with one is refused whole with the format text and
// the cart stays as it was; an emoji sequence held by a joiner is a name
// like any other.
TEST_F(ScriptedMainTest, TextsNoCardCouldShowRefuseTheirTableOrTheWholeOrder) {
  using json = nlohmann::json;
  const std::string cook = "\U0001F469\u200D\U0001F373 Special";
  const json good = {{"tableId", "t-1"},          {"layoutName", "Hall"},
                     {"tableName", "1"},          {"hasActiveOrder", true},
                     {"tableOrderId", "to-1"},    {"itemSummary", "2 \u00D7 " + cook},
                     {"orderStartedAt", "2025-06-02 12:00:00"}};
  auto tables = [&](const json& changes) {
    json bad = good;
    bad.update(changes);
    bad["tableId"] = changes.value("tableId", std::string("t-2"));
    return json{{"ok", true}, {"tables", json::array({good, bad})}}.dump();
  };
  Answer("/hub/v1/tables", 200, json{{"ok", true}, {"tables", json::array({good})}}.dump());
  std::vector<TTableInfo> sound;
  std::string soundError;
  ASSERT_TRUE(C::LoadTables(sound, soundError, false)) << soundError;
  ASSERT_EQ(sound.size(), 1u);
  EXPECT_EQ(sound[0].ItemSummary, "2 \u00D7 " + cook);
  const struct {
    const char* Name;
    json Changes;
    const char* Named;  // how the notice names the table left out
  } tableCases[] = {
      {"a table name of 81 characters", {{"tableName", std::string(81, 'n')}}, "t-2"},
      {"a table name with a right-to-left override", {{"tableName", "1\u202E0"}}, "t-2"},
      {"a table name with a zero-width space", {{"tableName", "1\u200B"}}, "t-2"},
      {"a table name with a soft hyphen", {{"tableName", "1\u00AD0"}}, "t-2"},
      {"a table name that is the Hangul fillers", {{"tableName", "\u115F\u1160"}}, "t-2"},
      {"a group name that is the halfwidth Hangul filler", {{"layoutName", "\uFFA0"}}, "1"},
      {"a group name with an escape", {{"layoutName", "Hall\u001B[2J"}}, "1"},
      {"a group name with isolates", {{"layoutName", "\u2066Hall\u2069"}}, "1"},
      {"a table id with a quote", {{"tableId", "t-\"2"}}, "1"},
      {"a table id and a name no card shows", {{"tableId", "t-\"2"}, {"tableName", "\u202E"}}, "#2"},
      {"an order id with a blank", {{"tableOrderId", "to 2"}}, "1"},
      {"a summary with a byte order mark", {{"itemSummary", "\uFEFF1 \u00D7 Soup"}}, "1"},
      {"a summary with a line break", {{"itemSummary", "1 \u00D7 Soup\n1 \u00D7 Cake"}}, "1"},
      {"a summary longer than any order's lines", {{"itemSummary", std::string(200000, 's')}}, "1"},
      {"a lock holder's name with a control character",
       {{"editLock", {{"held", true}, {"ownerTerminalName", "Bar\u0007"}}}}, "1"},
  };
  for (const auto& c : tableCases) {
    SCOPED_TRACE(c.Name);
    Answer("/hub/v1/tables", 200, tables(c.Changes));
    std::vector<TTableInfo> list;
    std::string error;
    EXPECT_TRUE(C::LoadTables(list, error, false));
    EXPECT_EQ(error, std::string("tables 응답 형식이 올바르지 않습니다. 표시하지 못한 테이블: ") + c.Named);
    ASSERT_EQ(list.size(), 1u) << "the sound table is shown";
    EXPECT_EQ(list[0].TableId, "t-1");
  }

  const std::string order = "/hub/v1/table-orders/to-1";
  const json line = {{"tableOrderItemId", "l-1"}, {"menuId", "m-1"}, {"menuName", "Soup"}, {"unitPrice", 5000},
                     {"quantity", 1},
                     {"options", json::array({{{"optionGroupId", "g-1"}, {"optionItemId", "o-1"},
                                               {"optionGroupName", "Size"}, {"optionName", "Large"},
                                               {"priceDelta", 500}}})}};
  auto withLine = [&](const json& changes, const json& optionChanges = json::object()) {
    json l = line;
    if (changes.is_object()) l.update(changes);
    if (optionChanges.is_object()) l["options"][0].update(optionChanges);
    return json{{"tableOrderId", "to-1"}, {"revision", 3}, {"guestCount", 2}, {"items", json::array({l})}};
  };
  const struct {
    const char* Name;
    json Body;
  } orderCases[] = {
      {"a menu name of 81 characters", withLine({{"menuName", std::string(81, 'n')}})},
      {"a menu name with an escape", withLine({{"menuName", "Soup\u001B@"}})},
      {"a menu name with a right-to-left override", withLine({{"menuName", "Soup\u202E001"}})},
      {"a menu name with a byte order mark", withLine({{"menuName", "\uFEFFSoup"}})},
      {"an option name with a zero-width space", withLine({}, {{"optionName", "Lar\u200Bge"}})},
      {"a menu name with a soft hyphen", withLine({{"menuName", "Cof\u00ADfee"}})},
      {"a menu name that is an ideographic space", withLine({{"menuName", "\u3000"}})},
      {"a menu name with the noncharacter U+FFFF", withLine({{"menuName", "Soup\uFFFF"}})},
      {"an option name with 79 variation selectors", withLine({}, {{"optionName", "L" + Repeated("\uFE0F", 79)}})},
      {"an option group name with isolates", withLine({}, {{"optionGroupName", "\u2066Size\u2069"}})},
      {"an option name of 81 characters", withLine({}, {{"optionName", std::string(81, 'o')}})},
      {"an option name that is an object", withLine({}, {{"optionName", {{"ko", "라지"}}}})},
      {"a line id with a blank", withLine({{"tableOrderItemId", "l 1"}})},
      {"a menu id with a quote", withLine({{"menuId", "m-\"1"}})},
      {"a discount reason with NUL",
       withLine({{"manualDiscountKind", "amount"}, {"manualDiscountValue", 1},
                 {"manualDiscountReason", std::string("a\0b", 3)}})},
      {"an order discount reason of 1001 characters",
       json{{"tableOrderId", "to-1"}, {"orderDiscountKind", "amount"}, {"orderDiscountValue", 1},
            {"orderDiscountReason", std::string(1001, 'r')}, {"items", json::array()}}},
      {"an order id with a control character", json{{"tableOrderId", "to-1\u0001"}, {"items", json::array()}}},
  };
  for (const auto& c : orderCases) {
    SCOPED_TRACE(c.Name);
    ExpectOrderRefused(c.Body.dump());
  }
  // The same order with names a card shows goes into the cart as it came.
  Answer(order, 200, withLine({{"menuName", cook}}, {{"optionName", std::string(80, 'o')}}).dump());
  TCartService cart(nullptr);
  Add(cart, "m-k", "Kept", 1000, 1);
  int64_t revision = 0;
  int32_t guests = 0;
  std::string error;
  ASSERT_TRUE(C::LoadOrderIntoCart("to-1", cart, error, revision, guests)) << error;
  ASSERT_EQ(cart.Lines.size(), 1u);
  EXPECT_EQ(cart.Lines[0]->MenuName, cook);
  EXPECT_EQ(revision, 3);

  // The interim bill names its table the same way.
  Answer("/hub/v1/table-orders/to-1/interim-bill", 200,
         json{{"ok", true}, {"revision", 2}, {"tableId", "t-1"}, {"tableName", "1\u202E"}}.dump());
  std::string tableName = "kept", tableId, code;
  std::vector<TTablePriorPaymentEntry> prior;
  EXPECT_FALSE(C::FetchInterimBillSummary("to-1", revision, tableName, tableId, code, prior));
  EXPECT_EQ(code, "no_response");
  EXPECT_EQ(tableName, "");
}

TEST_F(ScriptedMainTest, BodiesCarryThisTerminalAndTheRevisionOnlyWhenThereIsOne) {
  Answer("/hub/v1/tables/t-1/edit-lock", 200, R"({"ok":true})");
  TTableInfo table;
  table.TableId = " t-1 ";
  std::string error;
  EXPECT_TRUE(C::AcquireEditLock(table, error)) << error;
  EXPECT_EQ(LastJson(), (nlohmann::json{{"terminalId", kSubId}, {"terminalName", kSubName}, {"tableId", "t-1"}}));
  table.TableOrderId = "to-1";
  EXPECT_TRUE(C::RenewEditLockCall(table)(error));
  EXPECT_EQ(LastJson().value("tableOrderId", ""), "to-1");
  Answer("/hub/v1/tables/t-1/edit-lock", 409, R"({"ok":false,"err":"Split_In_Progress"})");
  EXPECT_FALSE(C::AcquireEditLock(table, error));
  EXPECT_EQ(error, UiTextTableLockedByMain("split_in_progress")) << "also on a 409";

  Answer("/hub/v1/table-orders", 201, R"({"ok":true,"tableOrderId":"to-new","revision":1})");
  TCartService cart(nullptr);
  Add(cart, "m-1", "Soup", kBigPrice, 1);
  TTableInfo fresh;
  fresh.TableId = "t-1";
  std::string answer, tableOrderId = "ignored";
  int status = 0;
  int64_t revision = 0;
  EXPECT_TRUE(C::SaveTableOrder(fresh, 2, answer, error, status, tableOrderId, revision, cart.OrderDiscount,
                                cart.Lines, -1));
  EXPECT_EQ(tableOrderId, "to-new");
  const nlohmann::json body = LastJson();
  EXPECT_FALSE(body.contains("expectedRevision"));
  EXPECT_EQ(body["items"][0]["unitPrice"].get<int64_t>(), kBigPrice);
  EXPECT_EQ(body["orderDiscountKind"], "none");

  // A lost answer of a new table's create: the save says so and nothing is retried.
  hub_->Stop();
  EXPECT_FALSE(C::SaveTableOrder(fresh, 2, answer, error, status, tableOrderId, revision, cart.OrderDiscount,
                                 cart.Lines, 0));
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(error.empty());
}

// A send's key: the same on the retry of a send whose answer was lost, a
// new one for any other send and for the append after a conflict. A
// conflict that is not the loaded order as the main holds it (another
// order on the table now, a lock) is no append.
TEST_F(ScriptedMainTest, ASendKeepsItsKeyUntilAnsweredAndOnlyAConflictOfTheLoadedOrderIsAppendedTo) {
  const std::string soup =
      R"({"tableOrderItemId":"l-1","menuId":"m-1","menuName":"Soup","unitPrice":1000,"quantity":1})";
  auto order = [&](const std::string& id, int revision, const std::string& extra) {
    return R"({"ok":)" + std::string(extra.empty() ? "true" : "false") + R"(,"tableOrderId":")" + id +
           R"(","tableId":"t-1","revision":)" + std::to_string(revision) + R"(,"items":[)" + soup + "]" + extra + "}";
  };
  Answer("/hub/v1/table-orders/to-1", 200, order("to-1", 3, ""));
  TCartService cart(nullptr);
  int64_t revision = 0;
  int32_t guests = 0;
  std::string error;
  ASSERT_TRUE(C::LoadOrderIntoCart("to-1", cart, error, revision, guests)) << error;
  Add(cart, "m-2", "Tea", 3500, 1);
  TTableInfo table;
  table.TableId = "t-1";
  table.TableOrderId = "to-1";
  std::string answer, tableOrderId;
  int status = 0;
  auto save = [&](const TCartService& c) {
    return C::SaveTableOrder(table, 2, answer, error, status, tableOrderId, revision, c.OrderDiscount, c.Lines, 3);
  };
  auto keyOfLast = [&] { return LastJson().value("requestId", ""); };

  std::vector<std::string> keys;
  for (const std::string& conflict :
       {order("to-2", 1, R"(,"err":"revision_conflict")"),
        std::string(R"({"ok":false,"err":"edit_lock_held","ownerTerminalId":"pos-2","ownerTerminalName":"POS 2"})")}) {
    Answer("/hub/v1/table-orders/to-1", 409, conflict);
    EXPECT_FALSE(save(cart));
    EXPECT_EQ(status, 409);
    EXPECT_EQ(RequestsTo("POST", "/hub/v1/table-orders/to-1/append"), 0u) << conflict;
    keys.push_back(keyOfLast());
  }
  Answer("/hub/v1/table-orders/to-1", 409, order("to-1", 4, R"(,"err":"revision_conflict")"));
  Answer("/hub/v1/table-orders/to-1/append", 200, order("to-1", 5, ""));
  EXPECT_TRUE(save(cart)) << error;
  EXPECT_EQ(RequestsTo("POST", "/hub/v1/table-orders/to-1/append"), 1u);
  const nlohmann::json appended = LastJson();
  EXPECT_EQ(appended["items"].size(), 1u);
  EXPECT_EQ(appended["items"][0]["menuName"], "Tea");
  keys.push_back(appended.value("requestId", ""));
  EXPECT_EQ(RequestsTo("PUT", "/hub/v1/table-orders/to-1"), 3u);
  for (const std::string& key : keys) EXPECT_TRUE(IsPrintableRecordId(key)) << key;
  EXPECT_NE(keys[0], keys[1]) << "an answered send's key is not used again";
  EXPECT_NE(keys[1], keys[2]);

  // The answer lost: the same send again carries the same key; another send a new one.
  TDroppingProxy proxy(hub_->Port());
  SetSetting("multi_pos_manual_main_port", std::to_string(proxy.Port()));
  Answer("/hub/v1/table-orders/to-1", 200, order("to-1", 6, ""));
  proxy.DropNextAnswers(1);
  EXPECT_FALSE(save(cart));
  EXPECT_EQ(status, 0);
  const std::string lost = keyOfLast();
  EXPECT_TRUE(save(cart)) << error;
  EXPECT_EQ(keyOfLast(), lost);
  EXPECT_EQ(std::find(keys.begin(), keys.end(), lost), keys.end());
  EXPECT_TRUE(save(cart)) << error;
  EXPECT_NE(keyOfLast(), lost) << "the answered send's key is done with";

  // A repeated send the order has moved on from is answered with its id and
  // revision only: what the order holds is not known here, so a later
  // conflict is no append (the Tea might have been taken off on the main).
  Answer("/hub/v1/table-orders/to-1", 200, R"({"ok":true,"tableOrderId":"to-1","revision":7})");
  EXPECT_TRUE(save(cart)) << error;
  EXPECT_EQ(revision, 7);
  Answer("/hub/v1/table-orders/to-1", 409, order("to-1", 8, R"(,"err":"revision_conflict")"));
  EXPECT_FALSE(save(cart));
  EXPECT_EQ(status, 409);
  EXPECT_EQ(RequestsTo("POST", "/hub/v1/table-orders/to-1/append"), 1u);
}

// A main too busy or closing did nothing with a save: the key of a send
// whose answer was lost stays for its retry, and each answer has its text. A
// key the main says it stored for another send is done with: the next send
// has a key of its own.
TEST_F(ScriptedMainTest, ABusyOrClosingMainKeepsALostSendsKeyAndAReusedKeyIsLeft) {
  TCartService cart(nullptr);
  Add(cart, "m-2", "Tea", 3500, 1);
  TTableInfo table;
  table.TableId = "t-1";
  table.TableOrderId = "to-1";
  std::string answer, error, tableOrderId;
  int status = 0;
  int64_t revision = 0;
  auto save = [&] {
    return C::SaveTableOrder(table, 2, answer, error, status, tableOrderId, revision, cart.OrderDiscount, cart.Lines,
                             3);
  };
  auto keyOfLast = [&] { return LastJson().value("requestId", ""); };
  TDroppingProxy proxy(hub_->Port());
  SetSetting("multi_pos_manual_main_port", std::to_string(proxy.Port()));
  Answer("/hub/v1/table-orders/to-1", 200, R"({"ok":true,"tableOrderId":"to-1","revision":4})");
  proxy.DropNextAnswers(1);
  EXPECT_FALSE(save());
  ASSERT_EQ(status, 0);
  const std::string lost = keyOfLast();
  struct TCase {
    int Status;
    const char* Err;
    const char* Text;
  };
  for (const TCase& c : {TCase{503, "hub_busy", "메인 POS가 바빠 주문을 받지 않았습니다."},
                         TCase{503, "hub_stopping", "메인 POS가 종료 중이라 주문을 받지 않았습니다."},
                         TCase{422, "request_key_reused",
                               "메인 POS가 주문을 받지 않았습니다. 이 주문의 요청 번호가 다른 주문에 이미 "
                               "쓰였습니다."}}) {
    SCOPED_TRACE(c.Err);
    Answer("/hub/v1/table-orders/to-1", c.Status, nlohmann::json({{"ok", false}, {"err", c.Err}}).dump());
    EXPECT_FALSE(save());
    EXPECT_EQ(status, c.Status);
    EXPECT_EQ(error, c.Text);
    EXPECT_EQ(keyOfLast(), lost);
  }
  Answer("/hub/v1/table-orders/to-1", 200, R"({"ok":true,"tableOrderId":"to-1","revision":4})");
  EXPECT_TRUE(save()) << error;
  EXPECT_NE(keyOfLast(), lost) << "the refused key is not sent again";
  EXPECT_EQ(RequestsTo("PUT", "/hub/v1/table-orders/to-1"), 5u);
}

// A main terminal that takes the request and answers only once the UI
// thread has turned a few times while it held it, and the test lets it: the
// screen lives on meanwhile, the cashier can give up, and a poll never waits
// for it. A UI thread held by the call never turns, so nothing comes.
class SilentMainTest : public DatabaseTest {
 protected:
  static constexpr int kUiTurns = 3;
  void SetUp() override {
    DatabaseTest::SetUp();
    ResetSubClientState();
    turns_.UnderWay = [] { return TServerHttpClient::TransfersUnderWay() > 0; };
    hub_ = std::make_unique<TLoopbackHttpServer>([this](const httplib::Request&, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> g(lock_);
        ++taken_;
      }
      turns_.Hold(20000, [this] { return closing_.load(); });
      std::unique_lock<std::mutex> g(lock_);
      // A generous bound, so a failing test still ends.
      released_.wait_for(g, std::chrono::seconds(30), [this] { return open_; });
      TLoopbackHttpServer::AnswerJson(res, 200, R"({"ok":true,"tables":[{"tableId":"t1","tableName":"1"}]})");
    });
    BecomeSubOf(hub_->Port());
  }
  void TearDown() override {
    closing_ = true;
    Release();
    C::ResetTablePollForTests();
    hub_.reset();
    TServerSessionService::ResetForTests();
    DatabaseTest::TearDown();
  }
  void Release() {
    std::lock_guard<std::mutex> g(lock_);
    open_ = true;
    released_.notify_all();
  }
  int Taken() {
    std::lock_guard<std::mutex> g(lock_);
    return taken_;
  }

  TUiTurnGate turns_{kUiTurns};
  std::atomic<bool> closing_{false};
  std::unique_ptr<TLoopbackHttpServer> hub_;
  std::mutex lock_;
  std::condition_variable released_;
  bool open_ = false;
  int taken_ = 0;
};

TEST_F(SilentMainTest, TheCashiersWaitServesTheScreenAndCanBeCancelled) {
  // The main never answers; the cashier gives up once the screen has turned
  // while the main held the request. A UI thread held by the call would
  // never get to the cashier's cancel, and the main's answer would come.
  TRecordingUserWait busy;
  busy.Gate = &turns_;
  busy.CancelWhen = [&] { return turns_.Opened() == 1; };
  std::vector<TTableInfo> tables;
  std::string error;
  EXPECT_FALSE(C::LoadTables(tables, error, false));
  EXPECT_EQ(Taken(), 1);
  EXPECT_EQ(turns_.Opened(), 1);
  ASSERT_EQ(busy.Texts.size(), 1u);
  EXPECT_EQ(busy.Texts[0], "메인 POS에 연결하는 중입니다…");
  // The cashier reads the terminal's own sentence; the cancel is in the log.
  EXPECT_EQ(error, "메인 Hub 응답 없음 — 메인 Hub 연결 실패/시간 초과. 메인 화면이 멈칫했는지, 주방이 응답하는지 확인하세요.");
  EXPECT_NE(ReadLog().find("LocalHubApiClient: GET failed: request cancelled"), std::string::npos);
  EXPECT_TRUE(tables.empty());

  // Once the main answers, the same call brings the tables: its answer
  // too comes only by the screen's turns.
  Release();
  busy.CancelWhen = nullptr;
  EXPECT_TRUE(C::LoadTables(tables, error, false)) << error;
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].TableId, "t1");
  EXPECT_EQ(busy.Texts.size(), 2u);
  EXPECT_EQ(turns_.Opened(), 2);
  EXPECT_EQ(turns_.TimedOut(), 0);
}

TEST_F(SilentMainTest, APollNeverWaitsLongAndTheNextPollTakesTheAnswer) {
  // The main answers only once the screen has turned within the polls'
  // brief waits while it held the request, and the test lets it. A poll
  // that waited for its answer would never come back before the main's
  // bound, and one whose wait held the screen would never open the hold.
  TRecordingUserWait busy;
  busy.Gate = &turns_;
  std::vector<TTableInfo> tables;
  std::string error;
  EXPECT_FALSE(C::LoadTables(tables, error, true));
  EXPECT_EQ(busy.BriefWaits, 1);
  EXPECT_TRUE(busy.Texts.empty()) << "a poll shows nothing";
  // A poll while the first is still out asks nothing new.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (Taken() < 1 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(Taken(), 1);
  EXPECT_FALSE(C::LoadTables(tables, error, true));
  EXPECT_EQ(Taken(), 1);

  Release();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  bool got = false;
  while (!got && std::chrono::steady_clock::now() < deadline) got = C::LoadTables(tables, error, true);
  ASSERT_TRUE(got) << error;
  ASSERT_EQ(tables.size(), 1u);
  EXPECT_EQ(tables[0].TableId, "t1");
  EXPECT_EQ(turns_.Opened(), 1) << "the answer came by the polls' turns";
  EXPECT_EQ(turns_.TimedOut(), 0);
}

TEST_F(ScriptedMainTest, WithoutAMainAddressOrADeviceTokenNothingIsCalled) {
  std::vector<TTableInfo> tables;
  std::string error;
  SetSetting("multi_pos_device_token", " ");
  EXPECT_FALSE(C::LoadTables(tables, error, false));
  EXPECT_EQ(error, "기기 토큰이 없습니다. 메인에서 이 기기를 승인해 주세요.");
  SetSetting("multi_pos_manual_main_host", "");
  EXPECT_FALSE(C::LoadTables(tables, error, false));
  EXPECT_EQ(error, "메인 POS 주소가 없습니다. 설정에서 수동 IP 또는 서버 조회를 확인하세요.");
  int32_t ago = 0;
  std::string code;
  C::RequestInterimBillOnMain("to-1", "req-1", ago, code, false, false);
  EXPECT_EQ(code, "no_response");
  EXPECT_EQ(LastBody(), "") << "no call";
}

}  // namespace
}  // namespace varnel::test
