#pragma once
// A store's own payment method, active, saved as the settings would save
// it; for a target that links the data module.
#include <string>

#include "data/CustomPaymentMethodRepository.h"

namespace varnel::test {

// The new method's id ("custom:" + id is its payment code).
inline std::string SaveActiveCustomMethod(const std::string& name, int sort = 0, bool opensDrawer = false) {
  TCustomPaymentMethod m;
  m.Name = name;
  m.SortOrder = sort;
  m.IsActive = true;
  m.OpensCashDrawer = opensDrawer;
  std::string id;
  SaveCustomPaymentMethod(m, id);
  return id;
}

}  // namespace varnel::test
