#include "core/AppDbUtils.h"

#include "core/Database.h"
#include "core/StrUtils.h"

namespace varnel {

void TAppDbUtils::SetParamNull(TSqlParam& param, TFieldType dataType) {
  param.SetDataType(dataType);
  param.Clear();
}

void TAppDbUtils::SetParamTextOrNull(TSqlParam& param, const std::string& text) {
  param.SetDataType(TFieldType::ftString);
  if (TrimText(text).empty())
    param.Clear();
  else
    param.SetAsString(text);
}

int64_t TAppDbUtils::ExecBound(const std::string& sql, const TBind& bind) {
  auto q = dmDatabase->NewQuery();
  q->SetSql(sql);
  if (bind) bind(*q);
  q->ExecSQL();
  return q->RowsAffected();
}

int64_t TAppDbUtils::ScalarInt(const std::string& sql, const TBind& bind) {
  auto q = dmDatabase->NewQuery();
  q->SetSql(sql);
  if (bind) bind(*q);
  q->Open();
  const int64_t v = q->Eof() ? 0 : q->Field(0).AsLargeInt();
  q->Close();
  return v;
}

std::vector<std::string> TAppDbUtils::ColumnTexts(const std::string& sql, const TBind& bind) {
  auto q = dmDatabase->NewQuery();
  q->SetSql(sql);
  if (bind) bind(*q);
  std::vector<std::string> texts;
  for (q->Open(); !q->Eof(); q->Next()) texts.push_back(q->Field(0).AsString());
  q->Close();
  return texts;
}

// The column's value is read in place, without a field copy of it.
std::string FieldText(const TSqlQuery& q, const char* name) {
  const int i = q.FieldIndex(name);
  if (i < 0) return std::string();
  return SqlValueAsString(q.FieldValue(i));
}

int64_t FieldInt(const TSqlQuery& q, const char* name, int64_t fallback) {
  const int i = q.FieldIndex(name);
  if (i < 0) return fallback;
  const TSqlValue& v = q.FieldValue(i);
  return std::holds_alternative<std::monostate>(v) ? fallback : SqlValueAsLargeInt(v, q.FieldNameAt(i));
}

bool FieldFlag(const TSqlQuery& q, const char* name, bool fallback) {
  const int i = q.FieldIndex(name);
  if (i < 0) return fallback;
  const TSqlValue& v = q.FieldValue(i);
  return std::holds_alternative<std::monostate>(v) ? fallback : SqlValueAsLargeInt(v, q.FieldNameAt(i)) != 0;
}

}  // namespace varnel
