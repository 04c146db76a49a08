/*
 * Copies columns of one query row into a JSON object, choosing the conversion for each field by
 * its kind. Assignment goes through the key, so a key listed twice keeps its first place and takes
 * the last value.
 */
#include "core/RowJson.h"

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

#include "core/AppDbUtils.h"
#include "core/StrUtils.h"

namespace varnel {

void PutRowFields(nlohmann::ordered_json& object, const TSqlQuery& row, std::span<const TRowJsonField> fields) {
  // A negative index means the statement lacks the column; testing it first keeps FieldValue from
  // being called with it.
  const auto isNull = [&row](const char* column) {
    const int i = row.FieldIndex(column);
    return i < 0 || std::holds_alternative<std::monostate>(row.FieldValue(i));
  };
  for (const TRowJsonField& f : fields) {
    // Only NULL or a missing column is left out here; a blank text still reaches its kind below.
    if (f.OmitWhenNull && isNull(f.Column)) continue;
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
      case ERowJsonKind::TextOrNull: {
        std::string text = FieldText(row, f.Column);
        // Trimming serves the test only: "  " becomes null, but " A " keeps its blanks.
        if (TrimText(text).empty())
          object[f.Key] = nullptr;
        else
          object[f.Key] = std::move(text);
        break;
      }
      case ERowJsonKind::IntOrNull:
        // Tested first because FieldInt's default of 0 would look like a real zero.
        if (isNull(f.Column))
          object[f.Key] = nullptr;
        else
          object[f.Key] = FieldInt(row, f.Column, 0);
        break;
      case ERowJsonKind::FlagOrNull:
        if (isNull(f.Column))
          object[f.Key] = nullptr;
        else
          object[f.Key] = FieldFlag(row, f.Column, false);
        break;
    }
  }
}

}  // namespace varnel
