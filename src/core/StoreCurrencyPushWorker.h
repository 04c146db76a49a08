#pragma once
// Sends the store currency to the back office off the main thread. One
// worker sends at a time; a push asked for while one is under way replaces
// any push still waiting, so the last profile asked for is the one that lands
// last. The worker touches no database and is not waited for at shutdown.
#include <string>

namespace varnel {

struct TStoreCurrencyPushJob {
  std::string BaseUrl;
  std::string AuthToken;
  std::string Body;
  std::string CurrencyCode;
};

class TStoreCurrencyPushWorker {
 public:
  static void Request(TStoreCurrencyPushJob job);
  // True while a push is sending or waiting.
  static bool IsBusy();
  // Waits until nothing is sending or waiting; false when the time ran out.
  static bool WaitIdle(int timeoutMs);
};

}  // namespace varnel
