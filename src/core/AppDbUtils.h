#pragma once
// Typed NULLs and text-or-NULL for the repositories' query parameters, and
// the readers of a row's columns.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/SqlLayer.h"

namespace varnel {

class TAppDbUtils {
 public:
  static void SetParamNull(TSqlParam& param, TFieldType dataType);
  // NULL when the text is blank after trimming; otherwise the text as given.
  static void SetParamTextOrNull(TSqlParam& param, const std::string& text);

  // One statement on a fresh query of the database module: binds, runs, frees.
  using TBind = std::function<void(TSqlQuery&)>;
  static int64_t ExecBound(const std::string& sql, const TBind& bind);  // rows changed
  static int64_t ScalarInt(const std::string& sql, const TBind& bind);  // first column, 0 without a row
  // The first column of every row, in the statement's order (a list of ids).
  static std::vector<std::string> ColumnTexts(const std::string& sql, const TBind& bind);
};

// Reading a row: NULL, and a column the statement does not have, give the fallback.
std::string FieldText(const TSqlQuery& q, const char* name);
int64_t FieldInt(const TSqlQuery& q, const char* name, int64_t fallback = 0);
bool FieldFlag(const TSqlQuery& q, const char* name, bool fallback = false);

}  // namespace varnel
