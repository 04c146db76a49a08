#pragma once
// Small statement helpers for the data-model tests: run a statement with
// text parameters in its own write, read one value back.
#include <string>
#include <utility>
#include <vector>

#include "core/Database.h"

namespace varnel::test {

using TTextParams = std::vector<std::pair<std::string, std::string>>;

inline void Exec(const std::string& sql, const TTextParams& params = {}) {
  DbWrite([&] {
    auto q = dmDatabase->NewQuery();
    q->SetSql(sql);
    for (const auto& [name, value] : params) q->ParamByName(name).SetAsString(value);
    q->ExecSQL();
  });
}

// The first column of the first row as text; "<null>" for NULL, "<none>" without a row.
inline std::string Text(const std::string& sql, const TTextParams& params = {}) {
  auto q = dmDatabase->NewQuery();
  q->SetSql(sql);
  for (const auto& [name, value] : params) q->ParamByName(name).SetAsString(value);
  q->Open();
  std::string v = q->Eof() ? "<none>" : q->Field(0).IsNull() ? "<null>" : q->Field(0).AsString();
  q->Close();
  return v;
}

inline int64_t Count(const std::string& sql, const TTextParams& params = {}) {
  auto q = dmDatabase->NewQuery();
  q->SetSql(sql);
  for (const auto& [name, value] : params) q->ParamByName(name).SetAsString(value);
  q->Open();
  int64_t v = q->Eof() ? 0 : q->Field(0).AsLargeInt();
  q->Close();
  return v;
}

}  // namespace varnel::test
