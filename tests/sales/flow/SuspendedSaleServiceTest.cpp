// The held-sale service: restoring a held sale into this terminal's sale,
// the race of two terminals over one row, a load that fails half-way, and
// settling the terminal's slot after a restart or an operator's decision.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "payments/PaymentAttemptRepository.h"
#include "sales/flow/HeldSaleTestSupport.h"
#include "sales/flow/SalesFlowTestSupport.h"

namespace varnel::test {
namespace {

class HeldSaleServiceTest : public SalesFlowTest {
 protected:
  void SetUp() override {
    SalesFlowTest::SetUp();
    Menu("m-latte", "Latte", 4500);
    Menu("m-cake", "Cake", 6000);
    // The terminal id comes from the settings, not from a constant, because RecoverAfterRestart
    // takes no terminal and has to find the same slot that held_ restored into.
    terminal_ = TMultiPosSettingsService::GetTerminalId();
    // Two lattes at 4,500 and a cake at 6,000 make 15,000. The row starts as held by term-origin,
    // with no order and at revision 1.
    InsertHeldSale("held-1", HeldSnapshot({HeldLine("l1", "m-latte", 4500, 2), HeldLine("l2", "m-cake", 6000, 1)}));
    held_ = std::make_unique<THeldSales>(*flow, terminal_);
  }
  // The service fills an out-parameter, so a new result object for the call keeps an earlier code
  // or message from showing through.
  TRestoreSaleResult Restore(const std::string& id = "held-1") {
    TRestoreSaleResult r;
    held_->service->RestoreHeldSale(id, r);
    return r;
  }
  TRestartReclaimResult Reclaim() {
    TRestartReclaimResult r;
    held_->service->ReclaimAfterRestart(r);
    return r;
  }

  std::string terminal_;
  std::unique_ptr<THeldSales> held_;
};

TEST_F(HeldSaleServiceTest, ARestoreLoadsTheCartAndBindsTheRowToTheTerminalAndTheSalesOrder) {
  // The blanks around the id are deliberate: the lookup works on the trimmed id, and the result
  // reports it trimmed.
  const TRestoreSaleResult r = Restore(" held-1 ");
  ASSERT_TRUE(r.Success) << r.Message;
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(r.SuspendedSaleId, "held-1");
  EXPECT_EQ(r.RestoredOrderId, flow->OrderId);
  EXPECT_EQ(held_->service->GetCurrentRestoredSaleId(), "held-1");
  // Marking the row restored is one write, so the revision goes from 1 to 2.
  EXPECT_EQ(HeldRow("held-1"), "restored|" + terminal_ + "|" + flow->OrderId + "|2");
  ASSERT_EQ(flow->Cart->Lines.size(), 2u);
  EXPECT_EQ(flow->GetAmountDue(), 15000);

  // The sale paid at the counter takes the row with it.
  flow->FinalizeSale(kStore, "cash", {}, *std::make_unique<TPaymentAttemptDraft>());
  EXPECT_EQ(HeldRow("held-1"), "<none>");
}

TEST_F(HeldSaleServiceTest, RefusalsChangeNothing) {
  // One line in the cart is enough to refuse with code 8. The row keeps its first terminal, its
  // empty order and revision 1.
  Add("m-cake", "Cake", 6000);
  TRestoreSaleResult r = Restore();
  EXPECT_EQ(r.Code, 8);
  EXPECT_FALSE(r.Success);
  EXPECT_EQ(HeldRow("held-1"), "held|term-origin||1");
  // The cart must be empty again, or the calls below would stop at code 8 before their own reason
  // was reached.
  flow->ResetSale();

  for (const char* id : {"", "  "}) EXPECT_EQ(Restore(id).Code, 12);
  r = Restore("held-unknown");
  EXPECT_EQ(r.Code, 12);
  EXPECT_EQ(r.Message, "Held sale not found");

  // Held under other tax settings: refused by the guard before anything is written.
  Exec("UPDATE store_profiles SET tax_mode = 'tax_additive'");
  r = Restore();
  EXPECT_EQ(r.Code, 10);
  // Revision 1 shows that the row was not written at all. A restore that was marked and then
  // returned would read the same status but stand at revision 3.
  EXPECT_EQ(HeldRow("held-1"), "held|term-origin||1");
  EXPECT_TRUE(flow->Cart->Lines.empty());
}

TEST_F(HeldSaleServiceTest, ACouponUsedMeanwhileIsLeftOutWithItsDiscount) {
  TIssuedCoupon coupon = Coupon("SAVE1", dkAmount, 1000);
  TSuspendedSaleSnapshot snapshot = HeldSnapshot({HeldLine("c1", "m-latte", 4500, 2)});
  snapshot.Coupon.Present = true;
  snapshot.Coupon.CouponId = coupon.coupon_id;
  snapshot.Coupon.Code = "SAVE1";
  snapshot.Coupon.Kind = dkAmount;
  snapshot.Coupon.Amount = 1000;
  // The snapshot carries the coupon twice, as the coupon itself and as an order discount whose
  // source names it. Both have to go when the coupon can't be used.
  snapshot.OrderDiscount = {dkAmount, 1000, "coupon:SAVE1"};
  InsertHeldSale("held-c", snapshot);
  Exec("UPDATE issued_coupons SET status = 'redeemed'");

  const TRestoreSaleResult r = Restore("held-c");
  ASSERT_TRUE(r.Success) << r.Message;
  // A spent coupon doesn't refuse the restore. The sale loads without it, and a notice names the
  // code for the cashier.
  ASSERT_EQ(r.Notices.size(), 1u);
  EXPECT_EQ(r.Notices[0].Kind, kSuspendedSaleNoticeCouponUnusable);
  EXPECT_EQ(r.Notices[0].Detail, "SAVE1");
  EXPECT_FALSE(flow->HasCoupon());
  EXPECT_EQ(flow->Cart->OrderDiscount.Kind, dkNone);
  // Two lattes at 4,500 come to 9,000. A discount left behind would make it 8,000.
  EXPECT_EQ(flow->GetAmountDue(), 9000);
}

// The second terminal read the row before the first one restored it.
class TRacingRepository : public ISuspendedSaleRepository {
 public:
  TRacingRepository(ISuspendedSaleRepositoryRef inner, std::function<void()> meanwhile)
      : inner_(std::move(inner)), meanwhile_(std::move(meanwhile)) {}
  // The inner read comes first, so the caller holds the old revision by the time the callback
  // changes the row. std::exchange empties the member before the call, which makes the callback
  // run on the first read and not again.
  bool FindHeld(const std::string& s, const std::string& id, TSuspendedSaleRecord& r) override {
    const bool found = inner_->FindHeld(s, id, r);
    if (meanwhile_) std::exchange(meanwhile_, nullptr)();
    return found;
  }
  std::vector<TSuspendedSaleSummary> ListHeldPage(const std::string& s, int32_t p, int32_t n) override {
    return inner_->ListHeldPage(s, p, n);
  }
  int64_t CountHeld(const std::string& s) override { return inner_->CountHeld(s); }
  bool FindRestoredForTerminal(const std::string& s, const std::string& t, TSuspendedSaleRecord& r) override {
    return inner_->FindRestoredForTerminal(s, t, r);
  }
  bool InsertHeld(const TSuspendedSaleRecord& r) override { return inner_->InsertHeld(r); }
  // Passed on unchanged, so a refusal here is the real repository's own revision check and not
  // something this class makes up.
  bool MarkRestored(const std::string& s, const std::string& id, const std::string& at, const std::string& o,
                    const std::string& t, int64_t rev) override {
    return inner_->MarkRestored(s, id, at, o, t, rev);
  }
  bool ReclaimToHeld(const std::string& s, const std::string& t, const TSuspendedSalePayload& p,
                     const std::string& at, int64_t rev, const std::string& id) override {
    return inner_->ReclaimToHeld(s, t, p, at, rev, id);
  }
  bool DeleteByRevision(const std::string& s, const std::string& id, const std::string& t, int64_t rev,
                        const std::string& st) override {
    return inner_->DeleteByRevision(s, id, t, rev, st);
  }
  bool DeleteRestoredByOrder(const std::string& s, const std::string& t, const std::string& o) override {
    return inner_->DeleteRestoredByOrder(s, t, o);
  }

 private:
  ISuspendedSaleRepositoryRef inner_;
  std::function<void()> meanwhile_;
};

TEST_F(HeldSaleServiceTest, TwoTerminalsRestoringOneRowGiveItToTheFirst) {
  TSalesFlowService otherFlow;
  THeldSales other(otherFlow, "term-other");
  TRestoreSaleResult first;
  // The callback restores the same row for term-other while the late service is between its read
  // and its mark. It captures by reference, so other and first must outlive the late call.
  auto racing = std::make_shared<TRacingRepository>(held_->repository, [&] {
    other.service->RestoreHeldSale("held-1", first);
  });
  TSuspendedSaleService late(held_->scope, terminal_, kStore, flow.get(), held_->guard, racing);

  TRestoreSaleResult second;
  // The late service reads revision 1, the callback moves the row to revision 2, and the mark that
  // still names revision 1 is refused.
  late.RestoreHeldSale("held-1", second);
  // Without this the refusal below would prove nothing, since it matters only if the first
  // terminal really got the row.
  ASSERT_TRUE(first.Success) << first.Message;
  EXPECT_FALSE(second.Success);
  EXPECT_EQ(second.Code, 12);
  EXPECT_EQ(second.Message, "Held sale could not be marked restored (revision conflict)");
  EXPECT_TRUE(flow->Cart->Lines.empty());
  EXPECT_EQ(otherFlow.Cart->Lines.size(), 2u);
  EXPECT_EQ(HeldRow("held-1"), "restored|term-other|" + otherFlow.OrderId + "|2");
  // The refused restore must not leave its write transaction open, or later writes would land
  // inside it.
  EXPECT_FALSE(dmDatabase->IsWriteActive());
}

// Lets every restore through, so loading the snapshot is what refuses.
class TAllowAllGuard : public ISuspendedSaleGuardService {
 public:
  void CheckHold(const TSuspendedSaleHoldRequest&, TSuspendedSaleEligibilityResult& r) override { r.SetCode(0); }
  void CheckRestore(int32_t, const std::string&, TSuspendedSaleEligibilityResult& r,
                    const TSuspendedSaleSnapshot&) override {
    r.SetCode(0);
  }
  uint8_t ClassifyPayment(const std::string&) override { return 0; }
};

TEST_F(HeldSaleServiceTest, ALoadThatFailsPutsTheRowBackToHeldAndResetsTheSale) {
  THeldSales lenient(*flow, terminal_, std::make_shared<TAllowAllGuard>());
  TSuspendedSaleSnapshot snapshot = HeldSnapshot({HeldLine("x1", "m-latte", 4500, 1)});
  // This fingerprint doesn't match the current tax settings. The regular guard would answer code
  // 10 before any write; with the lenient guard the row is marked first and the load then fails
  // with code 12.
  snapshot.TaxSettingsFingerprint = "mode=other;vat=0;default=taxable";
  InsertHeldSale("held-x", snapshot);
  const std::string orderBefore = flow->OrderId;

  TRestoreSaleResult r;
  lenient.service->RestoreHeldSale("held-x", r);
  EXPECT_FALSE(r.Success);
  EXPECT_EQ(r.Code, 12);
  EXPECT_EQ(r.Message, "suspended sale restore: tax settings changed");
  // Inserted at 1, marked restored at 2, returned to held at 3. The order is cleared on the way
  // back, but the terminal stays on the row.
  EXPECT_EQ(HeldRow("held-x"), "held|" + terminal_ + "||3") << "restored, then returned";
  EXPECT_TRUE(flow->Cart->Lines.empty());
  // The sale gets a new order id, so the next sale doesn't run under the id the failed restore was
  // bound to.
  EXPECT_NE(flow->OrderId, orderBefore);
  EXPECT_TRUE(lenient.service->GetCurrentRestoredSaleId().empty());
}

TEST_F(HeldSaleServiceTest, AReclaimAfterARestartFollowsThePaymentOfTheRestoredOrder) {
  struct TCase {
    const char* name;
    std::function<void(const std::string& orderId)> pay;
    // The reclaim reports the payment class as its code: 0 is unpaid and returns the row to held,
    // 1 is paid and removes it, 2 is uncertain and leaves it restored for someone to confirm.
    uint8_t expectedClass;
    const char* row;  // after the reclaim: held, gone or still restored
    const char* message;
  };
  const TCase cases[] = {
      {"no order, no attempt, no payment", [](const std::string&) {}, 0, "held", ""},
      {"paid order",
       [](const std::string& id) {
         Exec("INSERT INTO orders (order_id, store_profile_id, order_status, payment_status, placed_at) VALUES "
              "(:id, 'local-default-store', 'CONFIRMED', 'paid', 't')",
              {{"id", id}});
       },
       1, "<none>", ""},
      {"pending card attempt",
       [](const std::string& id) {
         Exec("INSERT INTO orders (order_id, store_profile_id, order_status, payment_status, placed_at) VALUES "
              "(:id, 'local-default-store', 'PENDING', 'pending', 't')",
              {{"id", id}});
         Exec("INSERT INTO payment_attempts (payment_attempt_id, order_id, payment_method, created_at, updated_at) "
              "VALUES ('att-p', :id, 'card', 't', 't')",
              {{"id", id}});
       },
       2, "restored", "Restored sale needs payment confirmation"},
  };
  for (const TCase& c : cases) {
    Exec("DELETE FROM payment_attempts");
    Exec("DELETE FROM orders");
    Exec("DELETE FROM suspended_sales");
    InsertHeldSale("held-1", HeldSnapshot({HeldLine("l1", "m-latte", 4500, 1)}));
    // The sale still holds the line restored by the previous case, and a restore into a filled
    // cart is refused with code 8.
    flow->ResetSale();
    ASSERT_TRUE(Restore().Success) << c.name;
    const std::string orderId = flow->OrderId;
    c.pay(orderId);

    // A new start: a fresh sale and service for the same terminal slot.
    TSalesFlowService fresh;
    // This service has restored nothing itself, so it can find the row only through the terminal
    // id stored on it.
    THeldSales restarted(fresh, terminal_);
    TRestartReclaimResult r;
    restarted.service->ReclaimAfterRestart(r);
    // An uncertain payment is also a success: the reclaim did its work, and the code and message
    // carry the open question.
    EXPECT_TRUE(r.Success) << c.name << ": " << r.Message;
    EXPECT_EQ(r.Code, c.expectedClass) << c.name;
    EXPECT_EQ(r.SuspendedSaleId, "held-1") << c.name;
    EXPECT_EQ(r.RestoredOrderId, orderId) << c.name;
    EXPECT_EQ(r.Message, c.message) << c.name;
    const std::string row = HeldRow("held-1");
    EXPECT_EQ(row.substr(0, row.find('|')), c.row) << c.name;
  }
  // Back to held, the sale can be restored again.
  Exec("DELETE FROM payment_attempts");
  // The last case left the row restored with a pending attempt. With its attempt and order deleted
  // the payment class falls to 0, and the next reclaim returns the row to held.
  Exec("DELETE FROM orders");
  TSalesFlowService fresh;
  THeldSales restarted(fresh, terminal_);
  TRestartReclaimResult r;
  restarted.service->ReclaimAfterRestart(r);
  ASSERT_EQ(r.Code, 0);
  TRestoreSaleResult again;
  restarted.service->RestoreHeldSale("held-1", again);
  EXPECT_TRUE(again.Success) << again.Message;
}

TEST_F(HeldSaleServiceTest, AnOperatorsDecisionSettlesTheSlotInsideTheCallersTransaction) {
  struct TCase {
    const char* name;
    uint8_t outcome;
    // Added to 2, the revision after one restore. A delta of 1 names revision 3, which the row
    // doesn't have.
    int64_t revisionDelta;
    bool success;
    const char* message;
    const char* row;
  };
  // Outcome 0 removes the row, 1 returns it to held and 2 leaves it as it is. The last case asks
  // for removal too, but the wrong revision stops it.
  const TCase cases[] = {
      {"left unresolved", 2, 0, true, "Left unresolved", "restored"},
      {"paid", 0, 0, true, "", "<none>"},
      {"not paid", 1, 0, true, "", "held"},
      {"revision moved", 0, 1, false, "Restored sale revision changed before confirmation", "restored"},
  };
  for (const TCase& c : cases) {
    Exec("DELETE FROM suspended_sales");
    InsertHeldSale("held-1", HeldSnapshot({HeldLine("l1", "m-latte", 4500, 1)}));
    flow->ResetSale();
    ASSERT_TRUE(Restore().Success) << c.name;
    THoldSaleResult r;
    // ResolveAfterPayment joins the caller's write and leaves the commit to the caller, so the
    // decision and the caller's other changes can be stored together.
    dmDatabase->StartWrite();
    held_->service->ResolveAfterPayment("held-1", c.outcome, r, 2 + c.revisionDelta);
    EXPECT_TRUE(dmDatabase->IsWriteActive()) << c.name << ": the transaction stays the caller's";
    dmDatabase->CommitWrite();
    EXPECT_EQ(r.Success, c.success) << c.name;
    EXPECT_EQ(r.Code, c.success ? 0 : 12) << c.name;
    EXPECT_EQ(r.Message, c.message) << c.name;
    const std::string row = HeldRow("held-1");
    EXPECT_EQ(row.substr(0, row.find('|')), c.row) << c.name;
  }
  THoldSaleResult r;
  // The last case left the row restored at revision 2, so id and revision both match here. The
  // missing write transaction is the one thing that can refuse the call.
  held_->service->ResolveAfterPayment("held-1", 0, r, 2);
  EXPECT_FALSE(r.Success) << "joining needs the caller's write";
}

TEST_F(HeldSaleServiceTest, NothingIsReclaimedOnASubTerminal) {
  ASSERT_TRUE(Restore().Success);
  TServerSessionService::SetAppSetting("multi_pos_role", "sub");
  // The role has changed since SetUp read the settings, so they are reset before the recovery asks
  // for it.
  TMultiPosSettingsService::ResetForTests();
  TRestartReclaimResult r;
  TSuspendedSaleService::RecoverAfterRestart(r);
  // On a sub terminal there is nothing to do, which counts as success with an empty sale id. The
  // restored row is left alone.
  EXPECT_TRUE(r.Success);
  EXPECT_TRUE(r.SuspendedSaleId.empty());
  EXPECT_EQ(HeldRow("held-1").substr(0, 8), "restored");

  TServerSessionService::SetAppSetting("multi_pos_role", "main");
  TMultiPosSettingsService::ResetForTests();
  TSuspendedSaleService::RecoverAfterRestart(r);
  EXPECT_EQ(r.SuspendedSaleId, "held-1");
  EXPECT_EQ(HeldRow("held-1").substr(0, 4), "held");
}

TEST_F(HeldSaleServiceTest, TheConstructorRefusesMissingPartsAndUntrimmedIds) {
  const auto error = [&](std::function<void()> make) {
    try {
      make();
    } catch (const std::invalid_argument& e) {
      return std::string(e.what());
    }
    return std::string("<none>");
  };
  EXPECT_EQ(error([&] { TSuspendedSaleService(nullptr, terminal_, kStore, flow.get(), held_->guard, held_->repository); }),
            "Suspended-sale dependencies are required");
  EXPECT_EQ(error([&] { TSuspendedSaleService(held_->scope, terminal_, kStore, nullptr, held_->guard, held_->repository); }),
            "Suspended-sale dependencies are required");
  // A store id with a leading blank is refused, not trimmed, unlike the sale id passed to
  // RestoreHeldSale.
  EXPECT_EQ(error([&] { TSuspendedSaleService(held_->scope, terminal_, " store", flow.get(), held_->guard, held_->repository); }),
            "Store profile id is required");
  EXPECT_EQ(error([&] { TSuspendedSaleService(held_->scope, "", kStore, flow.get(), held_->guard, held_->repository); }),
            "Terminal id is required");
}

}  // namespace
}  // namespace varnel::test
