#pragma once
// A JSON document's members copied from the columns of one query row by a
// table of fields, so that a payload lists each member once, as data, and
// one routine reads every kind the same way.
#include <nlohmann/json.hpp>

#include <span>

#include "core/SqlLayer.h"

namespace varnel {

enum class ERowJsonKind {
  Text,   // NULL as ""
  Int,    // 64-bit; NULL as 0
  Int32,  // a peer's 32-bit member (a count, a sequence, a rate); NULL as 0
  Flag,   // true when not 0; NULL as false
  // A peer that tells "no value" from an empty one: NULL (and, for text, a
  // blank value) as null; otherwise as the kind above.
  TextOrNull,
  IntOrNull,
  FlagOrNull,
};

// The kinds by short names, for a file that writes tables of fields:
// `using namespace row_json;`.
namespace row_json {
inline constexpr ERowJsonKind kText = ERowJsonKind::Text;
inline constexpr ERowJsonKind kInt = ERowJsonKind::Int;
inline constexpr ERowJsonKind kInt32 = ERowJsonKind::Int32;
inline constexpr ERowJsonKind kFlag = ERowJsonKind::Flag;
inline constexpr ERowJsonKind kTextOrNull = ERowJsonKind::TextOrNull;
inline constexpr ERowJsonKind kIntOrNull = ERowJsonKind::IntOrNull;
inline constexpr ERowJsonKind kFlagOrNull = ERowJsonKind::FlagOrNull;
}  // namespace row_json

struct TRowJsonField {
  const char* Key;
  const char* Column;
  ERowJsonKind Kind;
  bool OmitWhenNull = false;  // no member at all when the column is NULL or missing
};

// Appends one member per field, in the table's order. A column the
// statement does not have reads as NULL.
void PutRowFields(nlohmann::ordered_json& object, const TSqlQuery& row, std::span<const TRowJsonField> fields);

}  // namespace varnel
