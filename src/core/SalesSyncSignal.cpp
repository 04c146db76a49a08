/*
 * Sets and clears one atomic flag; consuming reads and resets it in one step, so no mark slips in
 * between.
 */
#include "core/SalesSyncSignal.h"

#include <atomic>
#include <cstdint>

namespace varnel {

namespace {
std::atomic<int32_t> g_salesDataChanged{0};
}  // namespace

void TSalesSyncSignal::MarkSalesDataChanged() { g_salesDataChanged.exchange(1); }

bool TSalesSyncSignal::ConsumeSalesDataChanged() { return g_salesDataChanged.exchange(0) != 0; }

}  // namespace varnel
