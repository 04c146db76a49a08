#include "core/AppDbUtils.h"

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

}  // namespace varnel
