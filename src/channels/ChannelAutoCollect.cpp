/*
 * Keeps the sales collector's running flag and status text behind one lock, so Start, Stop and the
 * two readers may be called from different threads; the review collector holds no state.
 */
#include "channels/ChannelAutoCollect.h"

#include <mutex>

#include "core/AppLog.h"

namespace varnel {

namespace {
// Guards both variables below, so that flag and text change together.
std::mutex g_salesLock;
bool g_salesRunning = false;
std::string g_salesStatus;
}  // namespace

void TChannelReviewsAutoCollectService::Start() {
  LogLine("ChannelReviewsAutoCollect: reviews are collected together with sales");
}

void TChannelReviewsAutoCollectService::Stop() {}

void TChannelSalesAutoCollectService::Start() {
  std::lock_guard<std::mutex> g(g_salesLock);
  // A second Start while running changes nothing and logs nothing.
  if (g_salesRunning) return;
  g_salesRunning = true;
  g_salesStatus = "running";
  LogLine("ChannelSalesAutoCollect: started");
}

void TChannelSalesAutoCollectService::Stop() {
  std::lock_guard<std::mutex> g(g_salesLock);
  g_salesRunning = false;
  g_salesStatus = "stopped";
}

std::string TChannelSalesAutoCollectService::StatusText() {
  std::lock_guard<std::mutex> g(g_salesLock);
  return g_salesStatus;
}

bool TChannelSalesAutoCollectService::IsRunning() {
  std::lock_guard<std::mutex> g(g_salesLock);
  return g_salesRunning;
}

}  // namespace varnel
