/*
 * Tests the storage of coupons and of the coupon types they are issued from, against a real
 * database. An issued coupon goes from issued to redeemed and back by guarded updates that answer
 * false when the row is not in the right state. Local changes leave a row as pending_sync until a
 * Mark call records the server's answer, and until then a type pulled from the server does not
 * overwrite it. Writes join a transaction the caller has opened and otherwise commit by
 * themselves. Filtering, list order and paging are checked by comparing codes and ids in sequence.
 */
#include <gtest/gtest.h>

#include "core/Database.h"
#include "coupons/CouponRepository.h"
#include "coupons/CouponTestSupport.h"
#include "support/PagedReads.h"
#include "support/TestDb.h"

namespace varnel::test {
namespace {

using CouponRepositoryTest = CouponTest;

TEST_F(CouponRepositoryTest, IssuedCouponRoundTripsAndIsFoundByTypedCode) {
  TIssuedCoupon c = MakeCoupon(" k7m2p9qa ");
  c.discount_kind = dkPercent;
  c.discount_percent = 15;
  c.max_discount_amount_minor = 2500;
  c.min_order_amount_minor = 10000;
  c.source_order_id = "order-src";
  c.currency_minor_unit = 0;
  TCouponRepository repo;
  // InsertIssued completes the object it is given: afterwards c carries the id, the code trimmed
  // and in capitals, the QR text and the sync state.
  repo.InsertIssued(c);
  EXPECT_EQ(c.coupon_id.size(), 36u);
  EXPECT_EQ(c.coupon_code, "K7M2P9QA");
  EXPECT_EQ(c.qr_payload, "K7M2P9QA") << "the slip's QR symbol carries the bare code";
  EXPECT_EQ(c.sync_status, "pending_sync");

  TIssuedCoupon back;
  // The typed code is normalised in the same way as on insert, including the trailing tab, so a
  // lower-case entry finds the row.
  ASSERT_TRUE(repo.FindIssuedByCode(c.store_profile_id, "  k7m2p9qa\t", back));
  EXPECT_EQ(back.coupon_id, c.coupon_id);
  EXPECT_EQ(back.discount_kind, dkPercent);
  EXPECT_EQ(back.discount_percent, 15);
  EXPECT_EQ(back.max_discount_amount_minor, 2500);
  EXPECT_EQ(back.min_order_amount_minor, 10000);
  EXPECT_EQ(back.source_order_id, "order-src");
  EXPECT_EQ(back.expires_at, "2999-12-31T23:59:59");
  EXPECT_EQ(back.status, csIssued);
  EXPECT_EQ(back.sync_status, "pending_sync");
  // The kinds and states are stored as words, so the numeric order of the enums does not matter to
  // the table.
  EXPECT_EQ(QueryText("SELECT discount_kind || '/' || status FROM issued_coupons"), "percent/issued");

  EXPECT_FALSE(repo.FindIssuedByCode("other-store", "K7M2P9QA", back)) << "a code belongs to its store";
  // A blank code finds nothing and raises no error.
  EXPECT_FALSE(repo.FindIssuedByCode(c.store_profile_id, "   ", back));
  EXPECT_TRUE(repo.CodeExists(c.store_profile_id, "k7m2p9qa"));
  ASSERT_TRUE(repo.GetIssued(c.coupon_id, back));
  EXPECT_EQ(back.coupon_code, "K7M2P9QA");
}

TEST_F(CouponRepositoryTest, AStoredKindOtherThanPercentActsAsAnAmount) {
  TIssuedCoupon c = StoreCoupon(MakeCoupon("AAAA1111"));
  // Written by SQL, since the repository itself stores only the kinds it knows.
  ExecSql("UPDATE issued_coupons SET discount_kind = 'weird', discount_percent = 30");
  TIssuedCoupon back;
  ASSERT_TRUE(TCouponRepository().GetIssued(c.coupon_id, back));
  EXPECT_EQ(back.discount_kind, dkAmount);
  // Thirty percent of 5000 would be 1500. The expected 1000 is the coupon's own fixed amount.
  EXPECT_EQ(CalcIssuedCouponDiscount(back, 5000), 1000) << "the stray percent is ignored";
}

TEST_F(CouponRepositoryTest, ADuplicateCodeOfTheStoreRaises) {
  StoreCoupon(MakeCoupon("DUPE2345"));
  // The lower-case spelling becomes the same stored code, so the second insert fails in the
  // database.
  EXPECT_THROW(StoreCoupon(MakeCoupon("dupe2345")), ESqlDatabaseError);
  TIssuedCoupon other = MakeCoupon("DUPE2345");
  other.store_profile_id = "other-store";
  EXPECT_NO_THROW(StoreCoupon(other)) << "codes are unique per store only";
}

TEST_F(CouponRepositoryTest, RedeemOnlyFromIssuedThenRestoreAndSync) {
  TCouponRepository repo;
  TIssuedCoupon a = StoreCoupon(MakeCoupon("AAAA2222"));
  TIssuedCoupon b = StoreCoupon(MakeCoupon("BBBB2222"));
  TIssuedCoupon v = MakeCoupon("VVVV2222");
  v.status = csVoided;
  v = StoreCoupon(v);

  // A blank order id gives false and leaves the coupon issued, which is why the next call can
  // still redeem it.
  EXPECT_FALSE(repo.MarkRedeemed(a.coupon_id, "  ", "2025-03-10T16:00:00"));
  EXPECT_TRUE(repo.MarkRedeemed(a.coupon_id, "order-1", "2025-03-10T16:00:00"));
  // The state is part of the update's condition. The later order gets false and the row keeps
  // order-1, as the query below shows.
  EXPECT_FALSE(repo.MarkRedeemed(a.coupon_id, "order-2", "2025-03-10T16:01:00")) << "already redeemed";
  EXPECT_FALSE(repo.MarkRedeemed(v.coupon_id, "order-1", "2025-03-10T16:00:00")) << "voided";
  EXPECT_TRUE(repo.MarkRedeemed(b.coupon_id, "order-1", "2025-03-10T16:00:05"));
  EXPECT_EQ(QueryText("SELECT redeemed_order_id FROM issued_coupons WHERE coupon_id = '" + a.coupon_id + "'"),
            "order-1");
  EXPECT_EQ(QueryText("SELECT status FROM issued_coupons WHERE coupon_id = '" + v.coupon_id + "'"), "voided");

  std::vector<TIssuedCoupon> redeemed;
  repo.ListRedeemedByOrder("order-1", redeemed);
  ASSERT_EQ(redeemed.size(), 2u);
  EXPECT_EQ(redeemed[0].coupon_code, "AAAA2222");

  // Restoring clears the order and the time of redemption, but moves the order id to
  // pending_restore_order_id so that the restore can still be reported. The row also returns to
  // pending_sync.
  repo.RestoreRedeemedByOrder("order-1");
  EXPECT_EQ(QueryText("SELECT status || '|' || redeemed_order_id || '|' || redeemed_at || '|' || "
                      "pending_restore_order_id || '|' || sync_status FROM issued_coupons WHERE status <> 'voided' "
                      "ORDER BY coupon_code"),
            "issued|||order-1|pending_sync;issued|||order-1|pending_sync");
  // A confirmed sync stores the server's id and clears the pending restore, so the restore is not
  // sent twice.
  repo.MarkIssuedSynced(a.coupon_id, "srv-a", "2025-03-10T17:00:00");
  TIssuedCoupon back;
  ASSERT_TRUE(repo.GetIssued(a.coupon_id, back));
  EXPECT_EQ(back.pending_restore_order_id, "");
  EXPECT_EQ(back.sync_status, "synced");
  EXPECT_EQ(back.server_id, "srv-a");
  repo.MarkIssuedSyncError(b.coupon_id);
  std::vector<TIssuedCoupon> pending;
  // The limit of 0 does not mean zero rows. The two rows are the coupon with the sync error and
  // the voided one, which was not sent yet. The synced coupon is left out.
  repo.ListPendingIssued(TStoreContextService::GetStoreId(), 0, pending);
  ASSERT_EQ(pending.size(), 2u) << "sync_error rows are retried";
}

TEST_F(CouponRepositoryTest, WritesJoinTheCallersTransactionAndRollBackWithIt) {
  TIssuedCoupon a = StoreCoupon(MakeCoupon("ROLL2345"));
  TCouponRepository repo;
  const bool started = DbBeginWrite();
  // An ASSERT that the transaction was opened here: the rollback below acts only when started is
  // true.
  ASSERT_TRUE(started);
  EXPECT_TRUE(repo.MarkRedeemed(a.coupon_id, "order-9", "2025-03-10T16:00:00"));
  EXPECT_TRUE(dmDatabase->IsWriteActive()) << "the repository commits nothing it did not open";
  DbRollbackIfStarted(started);
  EXPECT_EQ(QueryText("SELECT status FROM issued_coupons"), "issued");

  // The same call again, now with no transaction open, so the repository has to begin and commit
  // its own.
  EXPECT_TRUE(repo.MarkRedeemed(a.coupon_id, "order-9", "2025-03-10T16:00:00"));
  EXPECT_FALSE(dmDatabase->IsWriteActive());
  // Returning the database to idle would drop an uncommitted write, so the row read afterwards
  // shows that the commit took place.
  dmDatabase->ResetToIdle();
  EXPECT_EQ(QueryText("SELECT status FROM issued_coupons"), "redeemed") << "alone, it commits its own write";
}

TEST_F(CouponRepositoryTest, ListIssuedFiltersByStateTypeAndCode) {
  TIssuedCoupon live = StoreCoupon(MakeCoupon("LIVE2345"));
  TIssuedCoupon old = MakeCoupon("OLDX2345");
  // The row's stored status stays issued. Only the date makes this coupon expired.
  old.expires_at = "2001-01-01T23:59:59";
  old.definition_id = "def-2";
  StoreCoupon(old);
  TIssuedCoupon used = StoreCoupon(MakeCoupon("USED2345"));
  TCouponRepository repo;
  repo.MarkRedeemed(used.coupon_id, "order-1", "2025-03-10T16:00:00");
  // Only def-1 gets a row. The coupon of def-2 has no type in the table and must still be listed.
  TCouponDefinition def;
  def.definition_id = "def-1";
  def.store_profile_id = TStoreContextService::GetStoreId();
  def.name = "Welcome";
  def.discount_amount_minor = 1000;
  def.currency_code = "KRW";
  repo.SaveDefinition(def);

  // Joins the codes of the rows with commas, so that a single comparison covers both which coupons
  // came back and how many.
  auto codes = [&](const std::string& status, const std::string& definitionId, const std::string& query) {
    TIssuedCouponFilter f;
    f.store_profile_id = TStoreContextService::GetStoreId();
    f.status = status;
    f.definition_id = definitionId;
    f.code_query = query;
    f.limit = 0;
    std::vector<TIssuedCoupon> rows;
    repo.ListIssued(f, rows);
    std::string out;
    for (const auto& r : rows) out += (out.empty() ? "" : ",") + r.coupon_code;
    return out;
  };
  // The expired coupon is stored as issued too, yet it is left out here and appears only under
  // "expired", which is accepted in any letter case.
  EXPECT_EQ(codes("issued", "", ""), "LIVE2345");
  EXPECT_EQ(codes("EXPIRED", "", ""), "OLDX2345");
  EXPECT_EQ(codes("redeemed", "", ""), "USED2345");
  EXPECT_EQ(codes("voided", "", ""), "");
  EXPECT_EQ(codes("all", "def-2", ""), "OLDX2345");
  // The fragment is trimmed and put in capitals, and it may stand anywhere in the code: ED23 lies
  // inside USED2345. An empty status does not filter, so the redeemed coupon is found.
  EXPECT_EQ(codes("", "", " ed23 "), "USED2345");
  // This filter leaves the status and the limit at their defaults. The type's name in the result
  // comes from the coupon_definitions row saved above.
  TIssuedCouponFilter f;
  f.store_profile_id = TStoreContextService::GetStoreId();
  f.code_query = "live";
  std::vector<TIssuedCoupon> rows;
  repo.ListIssued(f, rows);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].definition_name, "Welcome");
  EXPECT_EQ(rows[0].coupon_id, live.coupon_id);
}

TEST_F(CouponRepositoryTest, DefinitionsKeepCreatedAtAndUnsentLocalChanges) {
  TCouponRepository repo;
  TCouponDefinition d;
  d.store_profile_id = TStoreContextService::GetStoreId();
  d.name = "Ten off";
  d.discount_kind = dkPercent;
  d.discount_percent = 10;
  d.currency_code = "KRW";
  repo.SaveDefinition(d);
  ASSERT_FALSE(d.definition_id.empty());
  // An old date set directly makes the difference visible: a save that wrote created_at again
  // would replace it.
  ExecSql("UPDATE coupon_definitions SET created_at = '2020-01-01T00:00:00'");
  d.name = "Ten percent off";
  // The object now carries the id that the first save filled in, so this save updates the same
  // row.
  repo.SaveDefinition(d);
  TCouponDefinition back;
  ASSERT_TRUE(repo.GetDefinition(d.definition_id, back));
  EXPECT_EQ(back.created_at, "2020-01-01T00:00:00");
  EXPECT_EQ(back.name, "Ten percent off");
  EXPECT_EQ(back.discount_kind, dkPercent);
  EXPECT_EQ(back.sync_status, "pending_sync");

  // Plays the server's copy: the same type under another name, with no local sync state.
  TCouponDefinition pulled = back;
  pulled.name = "Server name";
  pulled.sync_status.clear();
  // The local row is still pending_sync, so the pulled copy is skipped and the rename made here is
  // not lost.
  repo.UpsertDefinitionFromServer(pulled);
  ASSERT_TRUE(repo.GetDefinition(d.definition_id, back));
  EXPECT_EQ(back.name, "Ten percent off") << "an unsent local change wins";

  repo.MarkDefinitionSynced(d.definition_id, "srv-d", "2025-03-10T17:00:00");
  // The same copy is taken now that the local change is confirmed. It renames the type but leaves
  // created_at alone.
  repo.UpsertDefinitionFromServer(pulled);
  ASSERT_TRUE(repo.GetDefinition(d.definition_id, back));
  EXPECT_EQ(back.name, "Server name");
  EXPECT_EQ(back.sync_status, "synced");
  EXPECT_EQ(back.created_at, "2020-01-01T00:00:00");

  std::vector<TCouponDefinition> list;
  repo.ListDefinitions(d.store_profile_id, true, list);
  EXPECT_EQ(list.size(), 1u);
  // list still holds the type from the call above, so an empty result shows both that nothing is
  // pending and that the list was cleared.
  repo.ListPendingDefinitions(d.store_profile_id, 500, list);
  EXPECT_TRUE(list.empty());
}

TEST_F(CouponRepositoryTest, TypePagesFollowTheListOrderThroughItsIndexToTheLastType) {
  // Ties on the change time and names that differ only in case, active and
  // inactive types, and another store's type.
  struct TRow {
    const char* Id;
    const char* Name;
    int Active;
    const char* UpdatedAt;
    const char* Store;
  };
  const std::string store = TStoreContextService::GetStoreId();
  // The ids deliberately do not follow the expected order, so rows returned in order of insertion
  // or id would fail.
  const TRow rows[] = {
      {"d-01", "banana", 1, "2025-03-02T10:00:00", ""}, {"d-02", "Apple", 1, "2025-03-02T10:00:00", ""},
      {"d-03", "apple", 1, "2025-03-02T10:00:00", ""},  {"d-04", "Cherry", 1, "2025-03-03T08:00:00", ""},
      {"d-05", "Old", 0, "2025-03-09T08:00:00", ""},    {"d-06", "Older", 0, "2025-03-01T08:00:00", ""},
      {"d-07", "Date", 1, "2025-03-01T08:00:00", ""},   {"d-08", "Elsewhere", 1, "2025-03-05T08:00:00", "other"},
      {"d-09", "apple", 1, "2025-03-02T10:00:00", ""},  {"d-10", "Aardvark", 0, "2025-03-09T08:00:00", ""},
  };
  for (const TRow& r : rows)
    Exec("INSERT INTO coupon_definitions (definition_id, store_profile_id, name, currency_code, is_active, created_at, "
         "updated_at) VALUES (:id, :store, :name, 'KRW', :active, 'x', :at)",
         {{"id", r.Id},
          {"store", *r.Store ? r.Store : store},
          {"name", r.Name},
          {"active", std::to_string(r.Active)},
          {"at", r.UpdatedAt}});
  // Active types come first, then the latest change, then the name without regard to case, then
  // the id. d-02, d-03 and d-09 share a time and a name and are settled by id, before banana at
  // the same time. Among the inactive ones, d-10 stands before d-05 by name. d-08 belongs to
  // another store, which leaves nine.
  const std::vector<std::string> order = {"d-04", "d-02", "d-03", "d-09", "d-01", "d-07", "d-10", "d-05", "d-06"};
  TCouponRepository repo;
  std::vector<TCouponDefinition> all;
  repo.ListDefinitions(store, false, all);
  std::vector<std::string> ids;
  for (const TCouponDefinition& d : all) ids.push_back(d.definition_id);
  EXPECT_EQ(ids, order);
  EXPECT_EQ(repo.CountDefinitions(store), 9);
  repo.ListDefinitions(store, true, all);
  EXPECT_EQ(all.size(), 6u) << "active only";

  // A page of one row cuts inside every tie, so the cursor must carry enough to continue there
  // without losing or repeating a row. Nine fills a page exactly with the last type, and 20 is
  // larger than the list.
  for (const int page : {1, 2, 4, 6, 9, 20}) {
    SCOPED_TRACE(page);
    const auto paged = ReadAllPages<TCouponDefinitionCursor, TCouponDefinition>(
        page, [&](auto& cursor, int limit, auto& rows) { repo.ListDefinitionPage(store, cursor, limit, rows); }, 20);
    ids.clear();
    for (const TCouponDefinition& d : paged) ids.push_back(d.definition_id);
    EXPECT_EQ(ids, order);
  }
  TCouponDefinitionCursor none;
  std::vector<TCouponDefinition> nothing;
  repo.ListDefinitionPage(" ", none, 5, nothing);
  EXPECT_TRUE(nothing.empty());
  // A blank store must also set AtEnd, or a caller that reads pages until the end would not stop.
  EXPECT_TRUE(none.AtEnd);

  // A page after a cursor starts in the list's index and sorts nothing.
  const std::string plan = TCouponRepository::ExplainDefinitionPage(store);
  // SQLite names a TEMP B-TREE in its plan when it has to sort. If the list's ORDER BY and the
  // index stop agreeing in column order or direction, that step appears here. The condition on
  // updated_at shows that the search begins at the cursor and does not read the earlier pages
  // again.
  EXPECT_NE(plan.find("idx_coupon_definitions_list"), std::string::npos) << plan;
  EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
  EXPECT_NE(plan.find("updated_at<?"), std::string::npos) << "starts at the cursor: " << plan;
}

}  // namespace
}  // namespace varnel::test
