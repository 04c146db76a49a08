/*
 * Answers two questions about a held sale by reading the database of one store. GetPaymentState
 * gathers what the orders, order_payments and payment_attempts tables say about an order, and
 * GetRestoreState runs the menu, option and coupon checks over the lines of a snapshot. Both fill
 * a state whose Known flag is assigned late, so a return on unusable input leaves it at its
 * default. The store profile id fixed at construction limits the order, menu, option and coupon
 * lookups to that store, either in the SQL or by comparing the row that was read.
 */
#include "sales/SuspendedSaleLedgerReader.h"

#include <map>
#include <stdexcept>

#include "core/AppDbUtils.h"
#include "core/Database.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "sales/SuspendedSaleSnapshotCodec.h"
#include "sales/TaxService.h"

namespace varnel {

namespace {

// True only for non-empty text that trimming leaves unchanged, so both "" and " A1" fail.
bool IsCanonical(const std::string& value) { return !value.empty() && TrimText(value) == value; }

}  // namespace

TSuspendedSaleLedgerReader::TSuspendedSaleLedgerReader(const std::string& storeProfileId)
    : StoreProfileId(storeProfileId) {
  if (!IsCanonical(storeProfileId)) throw std::invalid_argument("Store profile id is required");
}

TSuspendedSalePaymentState TSuspendedSaleLedgerReader::GetPaymentState(const std::string& orderId) {
  TSuspendedSalePaymentState state;
  // An unusable id or an absent database raises nothing: the caller gets the state as constructed
  // and has to look at Known.
  if (!IsCanonical(orderId) || !dmDatabase) return state;
  {
    auto q = dmDatabase->NewQuery();
    q->SetSql("SELECT store_profile_id, order_status, payment_status FROM orders WHERE order_id = :id");
    q->ParamByName("id").SetAsString(orderId);
    q->Open();
    state.OrderFound = !q->Eof();
    if (state.OrderFound) {
      // Another store's order tells nothing about this store's sale.
      if (FieldText(*q, "store_profile_id") != StoreProfileId) {
        q->Close();
        // OrderFound is already true here while the two statuses and Known are still unassigned,
        // so OrderFound alone does not prove that the order belongs to this store.
        return state;
      }
      state.OrderStatus = FieldText(*q, "order_status");
      state.PaymentStatus = FieldText(*q, "payment_status");
    }
    q->Close();
  }
  {
    auto q = dmDatabase->NewQuery();
    q->SetSql("SELECT 1 FROM order_payments WHERE order_id = :id LIMIT 1");
    q->ParamByName("id").SetAsString(orderId);
    q->Open();
    state.HasPayments = !q->Eof();
    q->Close();
  }
  {
    auto q = dmDatabase->NewQuery();
    q->SetSql(
        "SELECT approval_status, finalization_status, recovery_status FROM payment_attempts WHERE order_id = :id "
        "ORDER BY payment_attempt_id");
    q->ParamByName("id").SetAsString(orderId);
    q->Open();
    for (; !q->Eof(); q->Next())
      state.Attempts.push_back(
          {FieldText(*q, "approval_status"), FieldText(*q, "finalization_status"), FieldText(*q, "recovery_status")});
    q->Close();
  }
  // Without an order row the answer is still known if there are neither payments nor attempts,
  // because then nothing was paid or tried. One attempt without its order row gives Known = false:
  // the records do not fit together.
  state.Known = state.OrderFound || (state.Attempts.empty() && !state.HasPayments);
  return state;
}

bool TSuspendedSaleLedgerReader::CheckMenuAvailable(const std::string& menuId, bool& tracksRemainingQty,
                                                    int64_t& remainingQty) {
  // Both outputs are reset first, so a refused menu reports no tracking and 0 remaining instead of
  // the caller's old values.
  tracksRemainingQty = false;
  remainingQty = 0;
  if (!IsCanonical(menuId)) return false;
  auto q = dmDatabase->NewQuery();
  q->SetSql(
      "SELECT IFNULL(is_deleted, 0) AS is_deleted, IFNULL(is_hidden, 0) AS is_hidden, "
      "IFNULL(is_sold_out, 0) AS is_sold_out, IFNULL(track_remaining_qty, 0) AS track_remaining_qty, "
      "IFNULL(remaining_qty, 0) AS remaining_qty FROM menus WHERE menu_id = :id AND store_profile_id = :profile");
  q->ParamByName("id").SetAsString(menuId);
  q->ParamByName("profile").SetAsString(StoreProfileId);
  q->Open();
  bool available = false;
  if (!q->Eof()) {
    available = q->FieldByName("is_deleted").AsLargeInt() == 0 && q->FieldByName("is_hidden").AsLargeInt() == 0 &&
                q->FieldByName("is_sold_out").AsLargeInt() == 0;
    if (available) {
      tracksRemainingQty = q->FieldByName("track_remaining_qty").AsLargeInt() != 0;
      remainingQty = q->FieldByName("remaining_qty").AsLargeInt();
    }
  }
  q->Close();
  return available;
}

bool TSuspendedSaleLedgerReader::CheckOptionAvailable(const std::string& menuId, const std::string& optionGroupId,
                                                      const std::string& optionItemId) {
  if (menuId.empty() || optionGroupId.empty() || optionItemId.empty()) return false;
  auto q = dmDatabase->NewQuery();
  // The join through menu_option_groups makes the link part of the test: an existing item whose
  // group was unlinked from this menu yields no row. A NULL is_active counts as active, while NULL
  // deleted and hidden flags count as not set.
  q->SetSql(
      "SELECT 1 FROM option_items oi JOIN option_groups og ON og.option_group_id = oi.option_group_id "
      "JOIN menu_option_groups mog ON mog.option_group_id = oi.option_group_id AND mog.menu_id = :menu "
      "WHERE oi.option_item_id = :item AND oi.option_group_id = :grp AND og.store_profile_id = :profile "
      "AND IFNULL(oi.is_deleted, 0) = 0 AND IFNULL(oi.is_hidden, 0) = 0 AND IFNULL(og.is_deleted, 0) = 0 "
      "AND IFNULL(og.is_active, 1) = 1 LIMIT 1");
  q->ParamByName("menu").SetAsString(menuId);
  q->ParamByName("item").SetAsString(optionItemId);
  q->ParamByName("grp").SetAsString(optionGroupId);
  q->ParamByName("profile").SetAsString(StoreProfileId);
  q->Open();
  bool found = !q->Eof();
  q->Close();
  return found;
}

bool TSuspendedSaleLedgerReader::IsCouponStillIssued(const std::string& couponId) {
  if (!IsCanonical(couponId)) return false;
  auto q = dmDatabase->NewQuery();
  q->SetSql("SELECT status, store_profile_id FROM issued_coupons WHERE coupon_id = :id LIMIT 1");
  q->ParamByName("id").SetAsString(couponId);
  q->Open();
  bool issued = !q->Eof() && FieldText(*q, "store_profile_id") == StoreProfileId && FieldText(*q, "status") == "issued";
  q->Close();
  return issued;
}

TSuspendedSaleRestoreState TSuspendedSaleLedgerReader::GetRestoreState(const std::string& terminalId,
                                                                       const TSuspendedSaleSnapshot& snapshot) {
  TSuspendedSaleRestoreState state;
  if (!dmDatabase || !IsCanonical(terminalId) || snapshot.Lines.empty()) return state;

  {
    auto q = dmDatabase->NewQuery();
    q->SetSql(
        "SELECT 1 FROM suspended_sales WHERE store_profile_id = :profile AND terminal_id = :terminal "
        "AND status = 'restored' LIMIT 1");
    q->ParamByName("profile").SetAsString(StoreProfileId);
    q->ParamByName("terminal").SetAsString(terminalId);
    q->Open();
    // A busy slot is recorded and does not end the method, so the item checks below still run.
    state.TerminalSlotBusy = !q->Eof();
    q->Close();
  }

  state.StoreCurrencyCode = TStoreContextService::GetCurrencyCode();
  state.StoreCurrencyMinorUnit = TStoreContextService::GetCurrencyMinorUnit();
  // Read as stored: a check must not write the standard VAT on its way.
  TStoreTaxSettings taxSettings;
  TTaxService().ReadStoreTaxSettings(StoreProfileId, taxSettings);
  state.TaxSettingsFingerprint = BuildTaxSettingsFingerprint(taxSettings);

  // Quantities are summed per menu because several lines can share one. Lines of 3 and 2 with 4
  // remaining would each fit alone, yet together they need 5. Option quantities are not added.
  std::map<std::string, int64_t> needed;
  for (const TSuspendedSaleLine& line : snapshot.Lines) {
    // The snapshot validator accepts a padded menu id but CheckMenuAvailable refuses one, so the
    // id is trimmed before it is checked and used as the key.
    std::string menuId = TrimText(line.MenuId);
    bool tracks = false;
    int64_t remaining = 0;
    bool available = CheckMenuAvailable(menuId, tracks, remaining);
    for (size_t i = 0; available && i < line.Options.size(); ++i)
      available = CheckOptionAvailable(menuId, line.Options[i].OptionGroupId, line.Options[i].OptionItemId);
    if (!available) {
      // One unavailable item settles the result: the state is known, and the stock and coupon
      // checks are skipped.
      state.ItemUnavailable = true;
      state.Known = true;
      return state;
    }
    needed[menuId] += line.Quantity;
  }

  for (const auto& [menuId, quantity] : needed) {
    bool tracks = false;
    int64_t remaining = 0;
    // The menu is read a second time for its remaining quantity, which also catches an item
    // withdrawn since the first pass.
    if (!CheckMenuAvailable(menuId, tracks, remaining)) {
      state.ItemUnavailable = true;
      state.Known = true;
      return state;
    }
    // A shortage is a notice, not a refusal, and the loop goes on so that each short menu gets its
    // own. Needing 5 with 4 remaining gives "need=5 remaining=4".
    if (tracks && remaining < quantity) {
      TSuspendedSaleNotice notice;
      notice.Kind = kSuspendedSaleNoticeStockShortage;
      notice.SubjectId = menuId;
      notice.Detail = "need=" + std::to_string(quantity) + " remaining=" + std::to_string(remaining);
      state.Notices.push_back(std::move(notice));
    }
  }

  if (snapshot.Coupon.Present && !IsCouponStillIssued(TrimText(snapshot.Coupon.CouponId))) {
    TSuspendedSaleNotice notice;
    notice.Kind = kSuspendedSaleNoticeCouponUnusable;
    notice.Detail = TrimText(snapshot.Coupon.Code);
    state.Notices.push_back(std::move(notice));
  }

  state.Known = true;
  return state;
}

}  // namespace varnel
