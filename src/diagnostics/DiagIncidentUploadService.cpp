#include "diagnostics/DiagIncidentUploadService.h"

#include <memory>
#include <mutex>

#include "core/BackgroundWorker.h"

namespace varnel {

namespace {
std::mutex g_lock;
std::unique_ptr<TBackgroundWorker> g_upload;
}  // namespace

void TDiagIncidentUploadService::StartUpload(std::function<void(const TWorkerToken&)> body) {
  std::lock_guard<std::mutex> g(g_lock);
  if (!g_upload) g_upload = std::make_unique<TBackgroundWorker>(std::move(body));
}

void TDiagIncidentUploadService::Shutdown() {
  std::lock_guard<std::mutex> g(g_lock);
  if (!g_upload) return;
  g_upload->Terminate();
  // No wait: the thread ends by itself once it sees the request.
  g_upload->Abandon();
  g_upload.reset();
}

namespace DiagIncidentBus {
void Shutdown() {}
}  // namespace DiagIncidentBus

}  // namespace varnel
