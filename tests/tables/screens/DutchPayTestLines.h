#pragma once
// Cart lines for the split payment's items tab in tests: id, name, unit
// price and quantity of each.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>

#include "tables/screens/untDutchPaySectionFrame.h"

namespace varnel::test {

struct TTestCartLine {
  const char* Id;
  const char* Name;
  int64_t UnitPrice;
  int32_t Quantity;
};

inline TCartLineList CartLinesOf(std::initializer_list<TTestCartLine> rows) {
  TCartLineList lines;
  for (const TTestCartLine& r : rows) {
    auto line = std::make_unique<TCartLine>();
    line->LineId = r.Id;
    line->MenuId = std::string("m-") + r.Id;
    line->MenuName = r.Name;
    line->UnitPrice = r.UnitPrice;
    line->Quantity = r.Quantity;
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace varnel::test
