/*
 * Folds sale lines into one line per menu id, in order of first appearance, with a map from id to
 * output position.
 */
#include "data/MenuRemainingQtyTypes.h"

#include <limits>
#include <map>
#include <stdexcept>

#include "core/StrUtils.h"

namespace varnel {

void MergeSaleLines(const std::vector<TMenuRemainingSaleLine>& lines, std::vector<TMenuRemainingSaleLine>& merged) {
  // The output is emptied before the input is read, so the two must be different vectors.
  merged.clear();
  std::map<std::string, size_t> index;
  for (const TMenuRemainingSaleLine& line : lines) {
    if (TrimText(line.MenuId).empty() || line.Quantity <= 0) continue;
    auto [it, added] = index.emplace(line.MenuId, merged.size());
    if (added) {
      merged.push_back(line);
      continue;
    }
    TMenuRemainingSaleLine& target = merged[it->second];
    // Added in 64 bits so the range check sees the true sum: 2147483647 + 1 raises instead of
    // wrapping.
    const int64_t sum = static_cast<int64_t>(target.Quantity) + line.Quantity;
    if (sum > std::numeric_limits<int32_t>::max())
      throw std::overflow_error("Remaining qty requirement is outside the supported range: " + line.MenuId);
    target.Quantity = static_cast<int32_t>(sum);
  }
}

}  // namespace varnel
