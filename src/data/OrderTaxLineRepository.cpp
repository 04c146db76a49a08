/*
 * Stores and reads back an order's tax rows through the shared database module. Saving is a delete
 * followed by one insert per line, so the rows match the given list and a repeated save leaves no
 * duplicates. The steps are separate statements with no transaction started here; without the
 * caller's, a failed insert would leave the old rows gone and the new ones incomplete.
 */
#include "data/OrderTaxLineRepository.h"

#include "core/AppClock.h"
#include "core/AppId.h"
#include "core/Database.h"
#include "core/StrUtils.h"

namespace varnel {

// Trimming serves only the blank test; the id is bound as given, so surrounding spaces would count
// in the match.
void TOrderTaxLineRepository::DeleteForOrder(const std::string& orderId) {
  if (TrimText(orderId).empty()) return;
  auto q = dmDatabase->NewQuery();
  q->SetSql("DELETE FROM order_tax_lines WHERE order_id = :order_id");
  q->ParamByName("order_id").SetAsString(orderId);
  q->ExecSQL();
}

void TOrderTaxLineRepository::ReplaceForOrder(const std::string& orderId, const std::vector<TOrderTaxLine>& lines) {
  if (TrimText(orderId).empty()) return;
  DeleteForOrder(orderId);
  // An empty list still clears the order's rows, as the delete has already run.
  if (lines.empty()) return;
  // Taken once so that the rows of one save share their created_at.
  const std::string now = TAppClock::NowIso();
  auto q = dmDatabase->NewQuery();
  q->SetSql(
      "INSERT INTO order_tax_lines (order_tax_line_id, order_id, tax_code, tax_name, calc_mode, rate_bp, "
      "base_amount, tax_amount, sort_order, created_at) VALUES (:order_tax_line_id, :order_id, :tax_code, "
      ":tax_name, :calc_mode, :rate_bp, :base_amount, :tax_amount, :sort_order, :created_at)");
  // Types are declared once; the loop then only rebinds values on the same statement.
  for (const char* name : {"order_tax_line_id", "order_id", "tax_code", "tax_name", "calc_mode", "created_at"})
    SetParamDataType(q->ParamByName(name), TFieldType::ftString);
  SetParamDataType(q->ParamByName("rate_bp"), TFieldType::ftInteger);
  SetParamDataType(q->ParamByName("sort_order"), TFieldType::ftInteger);
  SetParamDataType(q->ParamByName("base_amount"), TFieldType::ftLargeint);
  SetParamDataType(q->ParamByName("tax_amount"), TFieldType::ftLargeint);
  for (const TOrderTaxLine& line : lines) {
    // Row ids are new on every save, so nothing can rely on one lasting across a re-save.
    q->ParamByName("order_tax_line_id").SetAsString(TAppId::NewId());
    q->ParamByName("order_id").SetAsString(orderId);
    q->ParamByName("tax_code").SetAsString(line.TaxCode);
    q->ParamByName("tax_name").SetAsString(line.TaxName);
    q->ParamByName("calc_mode").SetAsString(TaxCalcModeToText(line.CalcMode));
    q->ParamByName("rate_bp").SetAsInteger(line.RateBp);
    q->ParamByName("base_amount").SetAsLargeInt(line.BaseAmount);
    q->ParamByName("tax_amount").SetAsLargeInt(line.TaxAmount);
    // The stored order is the line's own SortOrder, not its place in the list.
    q->ParamByName("sort_order").SetAsInteger(line.SortOrder);
    q->ParamByName("created_at").SetAsString(now);
    q->ExecSQL();
  }
}

void TOrderTaxLineRepository::ListForOrder(const std::string& orderId, std::vector<TOrderTaxLine>& lines) {
  // Cleared before the blank test, so the caller's earlier lines do not survive it.
  lines.clear();
  if (TrimText(orderId).empty()) return;
  auto q = dmDatabase->NewQuery();
  q->SetSql(
      "SELECT tax_code, tax_name, calc_mode, rate_bp, CAST(base_amount AS INTEGER) AS base_amount, "
      "CAST(tax_amount AS INTEGER) AS tax_amount, sort_order FROM order_tax_lines WHERE order_id = :order_id "
      "ORDER BY sort_order, tax_code");
  q->ParamByName("order_id").SetAsString(orderId);
  for (q->Open(); !q->Eof(); q->Next()) {
    TOrderTaxLine line;
    line.TaxCode = q->FieldByName("tax_code").AsString();
    line.TaxName = q->FieldByName("tax_name").AsString();
    line.CalcMode = TaxCalcModeFromText(q->FieldByName("calc_mode").AsString());
    line.RateBp = q->FieldByName("rate_bp").AsInteger();
    line.BaseAmount = q->FieldByName("base_amount").AsLargeInt();
    line.TaxAmount = q->FieldByName("tax_amount").AsLargeInt();
    line.SortOrder = q->FieldByName("sort_order").AsInteger();
    lines.push_back(std::move(line));
  }
  q->Close();
}

}  // namespace varnel
