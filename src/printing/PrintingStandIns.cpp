// STAND-INS for the printing core and the print pool; see the header.
#include "printing/PrintingStandIns.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "core/AppDbUtils.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/SafeFormat.h"
#include "core/StoreContextService.h"
#include "core/StrUtils.h"
#include "printing/PrinterCompat.h"

namespace varnel {

namespace {

constexpr int kTcpTimeoutMs = 3000;

bool SwitchOn(const std::string& key) {
  const std::string v = LowerAscii(TrimText(TStoreContextService::ReadSetting(key)));
  return v == "1" || v == "true" || v == "yes" || v == "on";
}

std::mutex& ErrorLock() {
  static std::mutex m;
  return m;
}
std::string& LastError() {
  static std::string text;
  return text;
}
void SetLastError(const std::string& text) {
  std::lock_guard<std::mutex> lock(ErrorLock());
  LastError() = text;
}

bool WaitFor(int fd, short events) {
  pollfd p{fd, events, 0};
  return poll(&p, 1, kTcpTimeoutMs) == 1 && (p.revents & events) != 0;
}

bool PrintViaTcp(const std::string& host, int port, const TPrintBytes& bytes) {
  if (host.empty() || bytes.empty()) {
    SetLastError("target_empty_or_no_data");
    return false;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
    SetLastError(FormatSafe("tcp %s:%d failed: %s", {host, port, std::string("host not found")}));
    return false;
  }
  int fd = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
  bool ok = fd >= 0;
  if (ok) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    int rc = connect(fd, found->ai_addr, found->ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
      int err = ETIMEDOUT;
      socklen_t len = sizeof err;
      if (WaitFor(fd, POLLOUT)) getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
      rc = err == 0 ? 0 : -1;
      errno = err;
    }
    if (rc != 0) {
      SetLastError(FormatSafe("tcp %s:%d failed: %s", {host, port, std::string(std::strerror(errno))}));
      ok = false;
    }
  }
  size_t sent = 0;
  while (ok && sent < bytes.size()) {
    ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && WaitFor(fd, POLLOUT)) {
      continue;
    } else {
      SetLastError(FormatSafe("tcp %s:%d send stopped at %d/%d bytes (socket error %d)",
                              {host, port, static_cast<int64_t>(sent), static_cast<int64_t>(bytes.size()), errno}));
      ok = false;
    }
  }
  if (fd >= 0) close(fd);
  freeaddrinfo(found);
  return ok;
}

bool PrintViaSpooler(const std::string& printerName, const TPrintBytes& bytes) {
  if (printerName.empty() || bytes.empty()) {
    SetLastError("printer_name_empty_or_no_data");
    return false;
  }
  TPrinterHandle handle = nullptr;
  if (!CompatOpenPrinter(printerName, handle)) {
    SetLastError(FormatSafe("win printer OpenPrinterW failed for \"%s\" (win32 error %d)",
                            {printerName, 0}));
    return false;
  }
  uint32_t written = 0;
  bool ok = CompatStartDocPrinter(handle, "Varnel AI") != 0 && CompatStartPagePrinter(handle) &&
            CompatWritePrinter(handle, bytes.data(), static_cast<uint32_t>(bytes.size()), written) &&
            written == bytes.size() && CompatEndPagePrinter(handle) && CompatEndDocPrinter(handle);
  if (!ok)
    SetLastError(FormatSafe("win printer WritePrinter failed for \"%s\" (written %d/%d, win32 error %d)",
                            {printerName, static_cast<int64_t>(written), static_cast<int64_t>(bytes.size()),
                             0}));
  CompatClosePrinter(handle);
  return ok;
}

struct TPoolJob {
  std::string Kind;
  TPrinterProfile Profile;
  TPrintBytes Data;
  std::string RefId;
};

// One worker sends the queued jobs in order; it is started by the first job
// and stopped by Shutdown or at exit.
class TStandInPool {
 public:
  ~TStandInPool() { Stop(); }

  bool Enqueue(TPoolJob job, int& pending) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (tornDown_) return false;
    queue_.push_back(std::move(job));
    pending = static_cast<int>(queue_.size()) + (running_ ? 1 : 0);
    if (!worker_.joinable()) worker_ = std::thread([this] { Run(); });
    wake_.notify_all();
    return true;
  }
  bool HasKitchenJob(const std::string& reference) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const TPoolJob& job : queue_)
      if (StartsWith(job.Kind, "kitchen") && job.RefId == reference) return true;
    return false;
  }
  int WaitEmpty(int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs),
                   [this] { return queue_.empty() && !running_; });
    return static_cast<int>(queue_.size()) + (running_ ? 1 : 0);
  }
  void Stop() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tornDown_ = true;
      queue_.clear();
      wake_.notify_all();
    }
    if (worker_.joinable()) worker_.join();
  }

 private:
  void Run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return tornDown_ || !queue_.empty(); });
      if (tornDown_) return;
      TPoolJob job = std::move(queue_.front());
      queue_.pop_front();
      running_ = true;
      lock.unlock();
      const bool ok = TAppPrinterManager::PrintProfile(job.Profile, job.Data, false);
      LogLine("[PrintPerf] pool." + job.Kind + " ref=" + job.RefId + " ok=" + (ok ? "true" : "false"));
      lock.lock();
      running_ = false;
      if (queue_.empty()) idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<TPoolJob> queue_;
  bool running_ = false;
  bool tornDown_ = false;
  std::thread worker_;
};

TStandInPool& Pool() {
  static TStandInPool pool;
  return pool;
}

}  // namespace

void TPrinterProfileRepository::GetReceiptPrinter(TPrinterProfile& profile) {
  profile = TPrinterProfile();
  auto q = dmDatabase->NewQuery(
      "SELECT * FROM printer_profiles WHERE printer_role = 'receipt' ORDER BY sort_order ASC, created_at ASC LIMIT 1");
  q->Open();
  if (!q->Eof()) {
    profile.printer_id = FieldText(*q, "printer_id");
    profile.printer_role = FieldText(*q, "printer_role");
    profile.profile_code = FieldText(*q, "profile_code");
    profile.display_name = FieldText(*q, "display_name");
    profile.connection_type = FieldText(*q, "connection_type");
    profile.connection_value1 = FieldText(*q, "connection_value1");
    profile.connection_value2 = FieldText(*q, "connection_value2");
    profile.paper_width_mm = static_cast<int32_t>(FieldInt(*q, "paper_width_mm"));
    profile.is_enabled = FieldInt(*q, "is_enabled") > 0;
    profile.sort_order = static_cast<int32_t>(FieldInt(*q, "sort_order"));
    profile.station_code = FieldText(*q, "station_code");
    profile.fallback_printer_id = FieldText(*q, "fallback_printer_id");
    profile.text_encoding = FieldText(*q, "text_encoding");
    profile.created_at = FieldText(*q, "created_at");
    profile.updated_at = FieldText(*q, "updated_at");
  }
  q->Close();
}

bool TOrderPrintSettingsService::GetCashDrawerAutoOpen() { return SwitchOn("cash_drawer_auto_open"); }
bool TOrderPrintSettingsService::GetCashDrawerOpenOnCard() { return SwitchOn("cash_drawer_open_on_card"); }

TPrintBytes TAppEscPosBuilder::DrawerPulseBytes() { return {0x1B, 0x70, 0x00, 0x19, 0xFA}; }

bool TAppPrinterManager::PrintProfile(const TPrinterProfile& profile, const TPrintBytes& bytes, bool) {
  SetLastError("");
  if (!profile.is_enabled) {
    SetLastError("printer_disabled");
    return false;
  }
  if (bytes.empty()) {
    SetLastError("empty_data");
    return false;
  }
  const std::string type = LowerAscii(TrimText(profile.connection_type));
  if (type == "tcp") {
    auto port = TryStrToInt(TrimText(profile.connection_value2));
    return PrintViaTcp(TrimText(profile.connection_value1), port && *port > 0 ? *port : 9100, bytes);
  }
  if (type == "win") return PrintViaSpooler(TrimText(profile.connection_value1), bytes);
  SetLastError("print_failed");
  return false;
}

void TAppPrinterManager::GetLastError(std::string& text) {
  std::lock_guard<std::mutex> lock(ErrorLock());
  text = LastError();
}

bool TPrintPoolService::EnqueueDrawerPulse(const TPrinterProfile& profile, const std::string& reference) {
  if (IsBlank(profile.printer_id) || !profile.is_enabled || IsBlank(profile.connection_value1)) return false;
  int pending = 0;
  if (!Pool().Enqueue({"drawer", profile, TAppEscPosBuilder::DrawerPulseBytes(), reference}, pending)) return false;
  LogLine(FormatSafe("[PrintPerf] pool.enqueue drawer ref=%s pending=%d", {reference, pending}));
  return true;
}

bool TPrintPoolService::HasPendingJob(const std::string& reference) {
  const std::string ref = TrimText(reference);
  return !ref.empty() && Pool().HasKitchenJob(ref);
}

int TPrintPoolService::WaitForPendingJobs(int timeoutMs) { return Pool().WaitEmpty(timeoutMs); }

void TPrintPoolService::Shutdown() { Pool().Stop(); }

}  // namespace varnel
