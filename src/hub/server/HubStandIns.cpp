// STAND-INS for kitchen printing; see the header.
#include "hub/server/HubStandIns.h"

#include <map>
#include <mutex>

#include "core/AppDbUtils.h"
#include "core/AppLog.h"
#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"

namespace varnel {

namespace {

// Guards g_sink, which may be replaced while another thread is sending.
std::mutex g_sinkLock;
TKitchenPrintService::TTicketSink g_sink;

bool SendBatch(const TKitchenTicketBatch& batch, std::string& error) {
  TKitchenPrintService::TTicketSink sink;
  {
    // The sink is copied under the lock and called after it is released, so a slow sink holds up
    // nobody and one that sets a new sink cannot deadlock. A replaced sink may therefore still be
    // running for a moment.
    std::lock_guard<std::mutex> g(g_sinkLock);
    sink = g_sink;
  }
  if (sink) return sink(batch, error);
  LogLine("KitchenPrintService (stand-in): " + std::string(batch.IsVoid ? "VOID" : "ADD") +
          " ticket order=" + batch.OrderId + " lines=" + std::to_string(batch.Lines.size()));
  return true;
}

// The line key of a snapshot line or a cart line (their options name the same members).
template <class TOption>
std::string KeyOf(const std::string& menuId, int64_t unitPrice, const std::vector<TOption>& options) {
  // Splits the options into the two parallel lists LineKey takes. Their order is kept, so the same
  // options in another order give another key.
  std::vector<std::string> ids;
  std::vector<int32_t> qty;
  for (const auto& o : options) {
    ids.push_back(o.OptionItemId);
    qty.push_back(o.Quantity);
  }
  return TKitchenPrintService::LineKey(menuId, unitPrice, ids, qty);
}

// Adds up the quantities per line key on both sides and sends the differences: 3 before and 1 now
// voids 2, 1 before and 3 now adds 2. A changed price or option changes the key, so the old line
// is voided whole and the new one added whole. A sub sends nothing and reports success.
bool PrintDelta(const TOrderDraft& order, const TActiveTableOrderSnapshot& previous, std::string& error,
                const TCartLineList* currentLines, bool throughPool) {
  error.clear();
  if (TMultiPosSettingsService::GetRole() == TMultiPosRole::Sub) return true;
  std::map<std::string, int64_t> before, now;
  std::map<std::string, TKitchenTicketLine> firstBefore, firstNow;
  std::vector<std::string> orderBefore, orderNow;
  // Without a found previous state nothing counts as sent before, so every current quantity is an
  // addition.
  if (previous.Found)
    for (const auto& l : previous.Lines) {
      const std::string key = KeyOf(l.MenuId, l.UnitPrice, l.Options);
      if (!firstBefore.count(key)) {
        firstBefore[key] = {key, l.MenuId, l.MenuName, 0};
        orderBefore.push_back(key);
      }
      // Lines with the same key are merged: quantities 2 and 1 count as 3. The sums are 64-bit, so
      // adding up does not overflow 32 bits.
      before[key] += l.Quantity;
    }
  if (currentLines)
    for (const auto& l : *currentLines) {
      if (!l) continue;
      const std::string key = KeyOf(l->MenuId, l->UnitPrice, l->Options);
      if (!firstNow.count(key)) {
        firstNow[key] = {key, l->MenuId, l->MenuName, 0};
        orderNow.push_back(key);
      }
      now[key] += l->Quantity;
    }
  TKitchenTicketBatch voids{order.OrderId, order.TableId, order.TableName, true, throughPool, {}};
  TKitchenTicketBatch adds{order.OrderId, order.TableId, order.TableName, false, throughPool, {}};
  // Walks the keys in the order they first appeared, since the maps would sort the ticket lines by
  // key. Looking with count first keeps the lookup from inserting an empty entry into the other
  // map.
  for (const std::string& key : orderBefore)
    if (const int64_t v = before[key] - (now.count(key) ? now[key] : 0); v >= 1) {
      TKitchenTicketLine line = firstBefore[key];
      line.Quantity = static_cast<int32_t>(v);
      voids.Lines.push_back(line);
    }
  for (const std::string& key : orderNow)
    if (const int64_t a = now[key] - (before.count(key) ? before[key] : 0); a >= 1) {
      TKitchenTicketLine line = firstNow[key];
      line.Quantity = static_cast<int32_t>(a);
      adds.Lines.push_back(line);
    }
  if (voids.Lines.empty() && adds.Lines.empty()) {
    LogLine("KitchenPrintService: no kitchen delta to print");
    return true;
  }
  bool ok = true;
  // Voids go out before additions, and a failed void does not hold the additions back. A false
  // result can thus mean that one of the two batches was accepted.
  if (!voids.Lines.empty() && !SendBatch(voids, error)) ok = false;
  if (!adds.Lines.empty()) {
    std::string addError;
    if (!SendBatch(adds, addError)) {
      ok = false;
      // When both batches fail, the two messages are joined with an empty line between them.
      error = TrimText(error).empty() ? addError : error + "\r\n\r\n" + addError;
    }
  }
  return ok;
}

}  // namespace

std::string TKitchenPrintService::LineKey(const std::string& menuId, int64_t unitPrice,
                                          const std::vector<std::string>& optionItemIds,
                                          const std::vector<int32_t>& optionQuantities) {
  // Menu id "M1" at 500 with option "A" twice gives "M1#500|A:2". An option without a matching
  // quantity counts as 0, and surplus quantities are ignored.
  std::string key = menuId + "#" + std::to_string(unitPrice);
  for (size_t i = 0; i < optionItemIds.size(); ++i)
    key += "|" + optionItemIds[i] + ":" + std::to_string(i < optionQuantities.size() ? optionQuantities[i] : 0);
  return key;
}

bool TKitchenPrintService::PrintDeltaNow(const TOrderDraft& order, const TActiveTableOrderSnapshot& previous,
                                         std::string& error, const TCartLineList* currentLines) {
  return PrintDelta(order, previous, error, currentLines, false);
}

bool TKitchenPrintService::EnqueueDelta(const TOrderDraft& order, const TActiveTableOrderSnapshot& previous,
                                        std::string& error, const TCartLineList* currentLines) {
  // Differs from PrintDeltaNow only in the ThroughPool mark on the batches; the sink is still
  // called before this returns.
  return PrintDelta(order, previous, error, currentLines, true);
}

void TKitchenPrintService::SetTicketSinkForStandIn(TTicketSink sink) {
  std::lock_guard<std::mutex> g(g_sinkLock);
  g_sink = std::move(sink);
}

bool TKitchenPrintRepository::HasSnapshots(const std::string& orderId) {
  // A blank order id is answered without a query.
  if (IsBlank(orderId)) return false;
  return TAppDbUtils::ScalarInt("SELECT 1 FROM kitchen_route_snapshots WHERE order_id = :oid LIMIT 1",
                                [&](TSqlQuery& q) { q.ParamByName("oid").SetAsString(orderId); }) != 0;
}

}  // namespace varnel
