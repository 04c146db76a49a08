#pragma once
// The diagnostic incident queue and its uploader. What exists now: their
// places in shutdown.
#include <functional>

namespace varnel {

class TWorkerToken;

class TDiagIncidentUploadService {
 public:
  // Asks a running upload thread to end; does not wait.
  static void Shutdown();
  static void StartUpload(std::function<void(const TWorkerToken&)> body);
};

namespace DiagIncidentBus {
void Shutdown();
}

}  // namespace varnel
