#include "channels/ChannelAutoCollect.h"

#include <mutex>

namespace varnel {

namespace {
std::mutex g_salesLock;
bool g_salesRunning = false;
std::string g_salesStatus;
}  // namespace

void TChannelReviewsAutoCollectService::Stop() {}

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
