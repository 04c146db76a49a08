#pragma once
// Automatic collection of delivery-platform sales and reviews. The collectors
// themselves come with the delivery-channel work; what exists now is their
// place in shutdown.
#include <string>

namespace varnel {

class TChannelReviewsAutoCollectService {
 public:
  static void Stop();
};

class TChannelSalesAutoCollectService {
 public:
  // Stops the collection timer and clears the collection state; no wait.
  static void Stop();
  static std::string StatusText();
  static bool IsRunning();
};

}  // namespace varnel
