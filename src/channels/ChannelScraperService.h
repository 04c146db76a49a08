#pragma once
// The scraper process's task thread; started by the delivery-channel work.
#include <functional>

namespace varnel {

class TBackgroundWorker;

class TChannelScraperService {
 public:
  // Takes the task thread out, asks it to end and waits up to 1500 ms.
  static void Shutdown();
  static bool IsRunning();
  // Starts a task thread (used by the scraper work and by tests).
  static void StartTask(std::function<void(const class TWorkerToken&)> body);
};

}  // namespace varnel
