#pragma once
// Automatic collection of delivery-platform sales and reviews. The collectors
// themselves come with the delivery-channel work; what exists now is their
// start on the main window's first show and their place in shutdown.
#include <string>

namespace varnel {

class TChannelReviewsAutoCollectService {
 public:
  // Reviews are collected together with sales: this only says so in the log.
  static void Start();
  static void Stop();
};

class TChannelSalesAutoCollectService {
 public:
  // Marks automatic collection running; the collectors it will check every
  // 30 seconds come with the delivery-channel work.
  static void Start();
  // Stops the collection timer and clears the collection state; no wait.
  static void Stop();
  static std::string StatusText();
  static bool IsRunning();
};

}  // namespace varnel
