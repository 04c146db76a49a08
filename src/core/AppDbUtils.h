#pragma once
// Typed NULLs and text-or-NULL for the repositories' query parameters.
#include <string>

#include "core/SqlLayer.h"

namespace varnel {

class TAppDbUtils {
 public:
  static void SetParamNull(TSqlParam& param, TFieldType dataType);
  // NULL when the text is blank after trimming; otherwise the text as given.
  static void SetParamTextOrNull(TSqlParam& param, const std::string& text);
};

}  // namespace varnel
