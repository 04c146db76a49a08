#pragma once
// STAND-IN, to be deleted when the print pool lands: the pool's drawer pulse
// and pending-job check. Each keeps the name and the signature of the real
// one and does the least its callers rely on; nothing else in the program
// may grow on it.
#include <string>

#include "printing/PrinterTypes.h"

namespace varnel {

class TPrintPoolService {
 public:
  // Queues one "drawer" job for a usable printer (id and first connection
  // value set, enabled); a worker sends it later.
  static bool EnqueueDrawerPulse(const TPrinterProfile& profile, const std::string& reference);
  // A queued or running kitchen ticket of the reference (this pool has none).
  static bool HasPendingJob(const std::string& reference);
  // Waits up to the time-out for the queue to empty; the jobs still pending.
  static int WaitForPendingJobs(int timeoutMs);
  static void Shutdown();
};

}  // namespace varnel
