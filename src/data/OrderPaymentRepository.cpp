/*
 * Stores the payments of an order as rows and reads them back, including the details of money
 * tendered in another currency. Those details are written twice, in columns of their own and as
 * JSON text, and only when the entry passes one shared check. Loading takes the columns first and
 * turns to the JSON when they give no usable currency. Saving deletes the order's rows before it
 * inserts, so a caller passes the full list.
 */
#include "data/OrderPaymentRepository.h"

#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/AppClock.h"
#include "core/AppId.h"
#include "core/Database.h"
#include "core/JsonInput.h"
#include "core/StrUtils.h"

namespace varnel {

namespace {

// Only true JSON integers that fit a signed 64-bit value.
bool ReadInt64(const nlohmann::json& obj, const char* key, int64_t& out) {
  // A missing key, a text such as "5" or a fraction such as 5.0 gives false and leaves out as it
  // was.
  auto it = obj.find(key);
  if (it == obj.end()) return false;
  // The library counts unsigned numbers as integers too, so this test comes first; otherwise a
  // value above the signed maximum would reach the plain conversion below and turn negative.
  if (it->is_number_unsigned()) {
    auto v = it->get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
    out = static_cast<int64_t>(v);
    return true;
  }
  if (it->is_number_integer()) {
    out = it->get<int64_t>();
    return true;
  }
  return false;
}

// Accepts capital A to Z only, so the caller raises the text to upper case first: "usd" fails
// here, "USD" passes.
bool IsThreeLetterCode(const std::string& s) {
  if (s.size() != 3) return false;
  for (char c : s)
    if (c < 'A' || c > 'Z') return false;
  return true;
}

}  // namespace

// The tender counts as a whole or not at all: one zero amount or rate, or a minor unit outside 0
// to 3, and SavePayments writes none of it.
bool TOrderPaymentRepository::HasTenderMeta(const TOrderPaymentEntry& entry) {
  return !TrimText(entry.TenderCurrency).empty() && entry.TenderAmount > 0 && entry.TenderRateNum > 0 &&
         entry.TenderRateDen > 0 && entry.TenderMinorUnit >= 0 && entry.TenderMinorUnit <= 3;
}

// The ordered type keeps the keys in the order they are set. A currency of " usd" with minor unit
// 2, amount 1000 and rate 5 over 1 gives
// {"tender":{"currency":"USD","minor_unit":2,"amount":1000,"rate_num":5,"rate_den":1}}.
std::string TOrderPaymentRepository::BuildTenderMetaJson(const TOrderPaymentEntry& entry) {
  nlohmann::ordered_json tender;
  tender["currency"] = UpperAscii(TrimText(entry.TenderCurrency));
  tender["minor_unit"] = entry.TenderMinorUnit;
  tender["amount"] = entry.TenderAmount;
  tender["rate_num"] = entry.TenderRateNum;
  tender["rate_den"] = entry.TenderRateDen;
  nlohmann::ordered_json root;
  root["tender"] = std::move(tender);
  return root.dump();
}

bool TOrderPaymentRepository::TryParseTenderMeta(const std::string& metaJson, TOrderPaymentEntry& entry) {
  // A cheap text search that spares the parse for rows whose JSON has no tender.
  if (metaJson.find("\"tender\"") == std::string::npos) return false;
  nlohmann::json doc;
  std::string error;
  if (!TryParseJsonInput(metaJson, doc, error) || !doc.is_object()) return false;
  auto t = doc.find("tender");
  if (t == doc.end() || !t->is_object()) return false;
  auto c = t->find("currency");
  if (c == t->end() || !c->is_string()) return false;
  const std::string currency = UpperAscii(TrimText(c->get<std::string>()));
  // Read into locals, since the entry may change only after every check has passed.
  int64_t minorUnit = 0, amount = 0, rateNum = 0, rateDen = 0;
  if (!ReadInt64(*t, "minor_unit", minorUnit) || !ReadInt64(*t, "amount", amount) ||
      !ReadInt64(*t, "rate_num", rateNum) || !ReadInt64(*t, "rate_den", rateDen))
    return false;
  if (!IsThreeLetterCode(currency) || minorUnit < 0 || minorUnit > 3 || amount <= 0 || rateNum <= 0 ||
      rateDen <= 0)
    return false;
  entry.TenderCurrency = currency;
  entry.TenderMinorUnit = static_cast<int32_t>(minorUnit);
  entry.TenderAmount = amount;
  entry.TenderRateNum = rateNum;
  entry.TenderRateDen = rateDen;
  return true;
}

void TOrderPaymentRepository::SavePayments(const std::string& orderId,
                                           const std::vector<TOrderPaymentEntry>& entries) {
  auto q = dmDatabase->NewQuery();
  q->SetSql("DELETE FROM order_payments WHERE order_id = :order_id");
  q->ParamByName("order_id").SetAsString(orderId);
  q->ExecSQL();

  // The same query object now carries the insert and runs once per entry; with an empty list only
  // the delete has taken effect.
  q->SetSql(
      "INSERT INTO order_payments (order_payment_id, server_id, order_id, payment_method, amount, paid_at, "
      "is_delivery_payment, approval_no, card_bin, card_last4, payment_meta_json, sync_status, last_synced_at, "
      "created_at, updated_at, tender_currency_code, tender_minor_unit, tender_amount, tender_rate_num, "
      "tender_rate_den) VALUES (:order_payment_id, NULL, :order_id, :payment_method, :amount, :paid_at, 0, "
      ":approval_no, NULL, NULL, :payment_meta_json, 'local_only', NULL, :created_at, :updated_at, "
      ":tender_currency_code, :tender_minor_unit, :tender_amount, :tender_rate_num, :tender_rate_den)");
  for (const auto& e : entries) {
    // One text serves paid_at, created_at and updated_at, so a re-saved row is dated by its
    // payment and not by the save.
    const std::string paidAt = TAppClock::FormatIso(e.PaidAt);
    q->ParamByName("order_payment_id").SetAsString(TAppId::NewId());
    q->ParamByName("order_id").SetAsString(orderId);
    q->ParamByName("payment_method").SetAsString(e.PaymentMethod);
    q->ParamByName("amount").SetAsLargeInt(e.Amount);
    q->ParamByName("paid_at").SetAsString(paidAt);
    if (TrimText(e.ApprovalNo).empty())
      q->ParamByName("approval_no").Clear();
    else
      q->ParamByName("approval_no").SetAsString(e.ApprovalNo);
    q->ParamByName("created_at").SetAsString(paidAt);
    q->ParamByName("updated_at").SetAsString(paidAt);
    if (HasTenderMeta(e)) {
      q->ParamByName("payment_meta_json").SetAsString(BuildTenderMetaJson(e));
      q->ParamByName("tender_currency_code").SetAsString(UpperAscii(TrimText(e.TenderCurrency)));
      q->ParamByName("tender_minor_unit").SetAsInteger(e.TenderMinorUnit);
      q->ParamByName("tender_amount").SetAsLargeInt(e.TenderAmount);
      q->ParamByName("tender_rate_num").SetAsLargeInt(e.TenderRateNum);
      q->ParamByName("tender_rate_den").SetAsLargeInt(e.TenderRateDen);
    } else {
      // The query is shared by all rows, so the six tender values are set to null explicitly for a
      // payment without a tender.
      for (const char* p : {"payment_meta_json", "tender_currency_code", "tender_minor_unit", "tender_amount",
                            "tender_rate_num", "tender_rate_den"})
        q->ParamByName(p).Clear();
    }
    q->ExecSQL();
  }
}

void TOrderPaymentRepository::LoadPayments(const std::string& orderId, std::vector<TOrderPaymentEntry>& entries) {
  entries.clear();
  auto q = dmDatabase->NewQuery();
  q->SetSql(
      "SELECT payment_method, amount, approval_no, paid_at, payment_meta_json, tender_currency_code, "
      "tender_minor_unit, tender_amount, tender_rate_num, tender_rate_den FROM order_payments "
      "WHERE order_id = :order_id ORDER BY paid_at, rowid");
  q->ParamByName("order_id").SetAsString(orderId);
  q->Open();
  while (!q->Eof()) {
    TOrderPaymentEntry e;
    e.PaymentMethod = q->FieldByName("payment_method").AsString();
    e.Amount = q->FieldByName("amount").AsLargeInt();
    e.ApprovalNo = q->FieldByName("approval_no").AsString();
    TDateTime paid = 0;
    // A stored time that cannot be parsed is replaced by the current local time rather than
    // failing the load.
    e.PaidAt = TAppClock::TryParseIsoTimestamp(q->FieldByName("paid_at").AsString(), paid) ? paid : NowLocal();
    e.TenderCurrency = TrimText(q->FieldByName("tender_currency_code").AsString());
    e.TenderMinorUnit = q->FieldByName("tender_minor_unit").AsInteger();
    e.TenderAmount = q->FieldByName("tender_amount").AsLargeInt();
    e.TenderRateNum = q->FieldByName("tender_rate_num").AsLargeInt();
    e.TenderRateDen = q->FieldByName("tender_rate_den").AsLargeInt();
    // An empty currency is the mark for "no tender in the columns". Clearing it here sends a
    // half-filled row to the JSON below.
    if (!e.TenderCurrency.empty() && (e.TenderAmount <= 0 || e.TenderRateNum <= 0 || e.TenderRateDen <= 0))
      e.TenderCurrency.clear();
    // If the JSON does not parse either, the currency stays empty and HasTenderMeta is false for
    // the entry.
    if (e.TenderCurrency.empty()) TryParseTenderMeta(q->FieldByName("payment_meta_json").AsString(), e);
    entries.push_back(std::move(e));
    q->Next();
  }
  q->Close();
}

}  // namespace varnel
