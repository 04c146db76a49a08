#include "core/RowJson.h"

#include <cstdint>
#include <variant>

#include "core/AppDbUtils.h"

namespace varnel {

void PutRowFields(nlohmann::ordered_json& object, const TSqlQuery& row, std::span<const TRowJsonField> fields) {
  for (const TRowJsonField& f : fields) {
    if (f.OmitWhenNull) {
      const int i = row.FieldIndex(f.Column);
      if (i < 0 || std::holds_alternative<std::monostate>(row.FieldValue(i))) continue;
    }
    switch (f.Kind) {
      case ERowJsonKind::Text:
        object[f.Key] = FieldText(row, f.Column);
        break;
      case ERowJsonKind::Int:
        object[f.Key] = FieldInt(row, f.Column, 0);
        break;
      case ERowJsonKind::Int32:
        object[f.Key] = static_cast<int32_t>(FieldInt(row, f.Column, 0));
        break;
      case ERowJsonKind::Flag:
        object[f.Key] = FieldFlag(row, f.Column, false);
        break;
    }
  }
}

}  // namespace varnel
