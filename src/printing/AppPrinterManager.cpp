#include "printing/AppPrinterManager.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/AppThread.h"
#include "core/ProgramStop.h"
#include "core/SafeFormat.h"
#include "core/StrUtils.h"
#include "core/UserWait.h"
#include "i18n/AppLanguage.h"
#include "i18n/UiText.h"
#include "printing/PrintConfirmation.h"
#include "printing/PrintFailureRepository.h"
#include "printing/PrinterCompat.h"
#include "printing/PrinterSerialPort.h"
#include "printing/PrinterTcpLink.h"

namespace varnel {

namespace {

constexpr uint64_t kJobGapMs = 500;
constexpr uint64_t kProbeSuppressMs = 600000;
constexpr int kConnectTimeoutMs = 3000;
constexpr int kTcpIoTimeoutMs = 3000;
// How long a confirmed job's connection is read on for an answer too many.
constexpr uint64_t kAnswerGraceMs = 300;
constexpr int kTcpProbeIoMs = 300;
constexpr int kComProbeIoMs = 400;
constexpr int kComWaitExtraMs = 200;
constexpr int kDefaultTcpPort = 9100;
constexpr int kDefaultBaud = 9600;
constexpr uint64_t kConfirmBaseMs = 3000;
constexpr uint64_t kConfirmMaxMs = 30000;
constexpr uint64_t kSpoolerExtraMs = 10000;
constexpr int kSpoolerPollMs = 100;
// What a printer may have sent before the job is dropped unread, up to this.
constexpr size_t kStaleInputLimit = 64 * 1024;
// A printer that reports its status as a connection opens does so at once,
// but its bytes may still be on their way when the first request leaves and
// would then pass for the answers. So the first status request of a
// connection waits until this long after it opened, and until the printer
// has been quiet this long; what it said meanwhile is dropped.
constexpr int kConnectTalkMs = 100;
constexpr int kTalkQuietMs = 30;

std::atomic<uint32_t> gConfirmDeadlineForTests{0};

// Confirmation deadlines run on real time: they bound waits on a device,
// which a test clock must not cut short or stretch.
class TDeadline {
 public:
  explicit TDeadline(uint32_t ms)
      : ms_(ms), end_(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms)) {}
  int LeftMs() const {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end_ - std::chrono::steady_clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
  }
  uint32_t Ms() const { return ms_; }

 private:
  uint32_t ms_;
  std::chrono::steady_clock::time_point end_;
};

uint32_t DeadlineOr(uint32_t ruleMs) {
  const uint32_t forTests = gConfirmDeadlineForTests.load();
  return forTests > 0 ? forTests : ruleMs;
}

// Printers heard saying nothing as a connection opened, and when. For a
// minute after, a connection to such a printer asks at once: the wait for
// what a printer says as it opens would cost every kitchen ticket its time.
// A printer heard talking there is waited for on every connection; one
// quiet is listened to again on its first connection after the minute.
constexpr uint64_t kQuietAtConnectKeptMs = 60000;

bool KnownQuietAtConnect(const std::string& key);
void LearnConnectTalk(const std::string& key, bool quiet);

// When a connection's first status request may leave: kConnectTalkMs after
// it opened and kTalkQuietMs after the printer last said something unasked;
// at once for a printer known to say nothing then, unless it does.
class TConnectTalk {
 public:
  explicit TConnectTalk(std::string key)
      : key_(std::move(key)),
        opened_(std::chrono::steady_clock::now()),
        lastTalk_(opened_),
        listening_(!KnownQuietAtConnect(key_)) {}
  void Heard() {
    lastTalk_ = std::chrono::steady_clock::now();
    heard_ = true;
    listening_ = true;
  }
  // 0 once a request may leave.
  int WaitLeftMs() const {
    if (!listening_) return 0;
    const auto now = std::chrono::steady_clock::now();
    const auto until = std::max(opened_ + std::chrono::milliseconds(kConnectTalkMs),
                                lastTalk_ + std::chrono::milliseconds(kTalkQuietMs));
    // Rounded up: a wait cut to the millisecond below would end before it.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - now).count();
    return left > 0 ? static_cast<int>(left) : 0;
  }
  // Once the first request left, or the connection ended: what this
  // connection heard of the printer as it opened, when it listened long enough to tell.
  void Learn() {
    if (heard_)
      LearnConnectTalk(key_, false);
    else if (listening_ && std::chrono::steady_clock::now() >= opened_ + std::chrono::milliseconds(kConnectTalkMs))
      LearnConnectTalk(key_, true);
  }

 private:
  std::string key_;
  std::chrono::steady_clock::time_point opened_;
  std::chrono::steady_clock::time_point lastTalk_;
  bool listening_;
  bool heard_ = false;
};

// One lock a printer, held for each whole print to it: the gap wait, the
// probe and the I/O. Prints to different printers run side by side, so that
// one that does not answer holds only its own jobs.
std::recursive_mutex& PrinterLock(const std::string& transportKey) {
  static std::mutex mapLock;
  static std::map<std::string, std::unique_ptr<std::recursive_mutex>> locks;
  std::lock_guard<std::mutex> g(mapLock);
  std::unique_ptr<std::recursive_mutex>& lock = locks[transportKey];
  if (!lock) lock = std::make_unique<std::recursive_mutex>();
  return *lock;
}

// The device a transport reaches, whichever way the call came.
std::string TcpLockKey(const std::string& host, int port) {
  return "tcp|" + LowerAscii(TrimText(host)) + "|" + std::to_string(port);
}
std::string SpoolerLockKey(const std::string& printerName) { return "win|" + LowerAscii(TrimText(printerName)); }
std::string ComLockKey(const std::string& portName) { return "com|" + LowerAscii(TrimText(portName)); }

struct TManagerState {
  std::string LastPrinterKey;
  uint64_t LastPrintTick = 0;
  // The printer confirmed the last job: it took every byte, no pause is owed.
  bool LastConfirmed = false;
  std::map<std::string, uint64_t> ProbeSuppressedAt;
  std::map<std::string, uint64_t> QuietAtConnectAt;
  std::set<std::string> KeepOpen;
};

// Guards the state; never held while waiting on a device.
std::mutex& StateLock() {
  static std::mutex m;
  return m;
}

TManagerState& State() {
  static TManagerState s;
  return s;
}

std::atomic<bool> gStatusCheckDisabled{false};

// Separate from the printers' locks so that a shutdown can cancel a serial
// write while the printing thread holds its printer's lock.
struct TSerialState {
  std::mutex Lock;
  bool Cancelled = false;
  bool WriteActive = false;
  int CancelFd = -1;  // turns readable once cancelled, waking every wait on the port
};

TSerialState& Serial() {
  static TSerialState s;
  return s;
}

int SerialCancelFd() {
  TSerialState& s = Serial();
  std::lock_guard<std::mutex> g(s.Lock);
  if (s.CancelFd < 0) s.CancelFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  return s.CancelFd;
}

bool SerialCancelled() {
  TSerialState& s = Serial();
  std::lock_guard<std::mutex> g(s.Lock);
  return s.Cancelled;
}

// The reason of the calling thread's last failed print: a print on another
// thread must never replace it between a failure and its caller reading it.
thread_local std::string tLastError;
thread_local std::string tLastStatusDetail;
thread_local bool tLastSentOnly = false;

std::string CoverOpenText() {
  return UiText("프린터 덮개가 열려 있습니다. 덮개를 닫은 뒤 다시 인쇄하세요.",
                "The printer cover is open. Close it and print again.");
}

std::string PaperOutText() {
  return UiText("프린터에 용지가 없습니다. 용지를 넣은 뒤 다시 인쇄하세요.",
                "The printer is out of paper. Load paper and print again.");
}

bool IsValidStatusByte(uint8_t b) { return TPrintConfirmation::IsStatusByte(b); }

// The status detail of a job whose bytes (some or all) went out unconfirmed.
std::string UnconfirmedText() {
  return UiText("프린터가 출력을 확인하지 않았습니다. 일부만 나왔거나 나오지 않았을 수 있으니, 프린터를 확인한 뒤 "
                "나오지 않았을 때만 다시 인쇄하세요.",
                "The printer did not confirm this print. It may have come out in part or not at all: check the "
                "printer, and print again only if it did not come out.");
}

// The printer answered after the job, stopped: it holds the job and may print it once ready.
std::string StoppedAfterJobText(const std::string& statusText) {
  return statusText + "\r\n" +
         UiText("프린터가 멈추기 전에 출력을 받았습니다. 프린터가 준비되면 나올 수 있으니, 확인한 뒤 나오지 않았을 "
                "때만 다시 인쇄하세요.",
                "The printer took this print before it stopped: it may come out once the printer is ready. Check, "
                "and print again only if it did not come out.");
}

// Why an answer was no confirmation, for the last error.
std::string UnconfirmedReason(const TPrintConfirmation& c, const std::string& linkReason) {
  switch (c.State()) {
    case TConfirmState::Stopped:
      return "the printer stopped: " + c.StatusText();
    case TConfirmState::Garbled:
      return FormatSafe("its answer is no printer status (%d of %d answers read)",
                        {static_cast<int64_t>(c.Received()), static_cast<int64_t>(c.Expected())});
    default:
      return linkReason;
  }
}

// A print the UI thread asked for, shared by the UI thread and the worker
// that prints it: once the user stops waiting, the worker sends nothing more
// and stops waiting for the printer too, so that neither a late receipt nor
// a held printer lock outlives the screen's answer.
class TDirectPrint {
 public:
  TDirectPrint() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~TDirectPrint() {
    if (fd_ >= 0) ::close(fd_);
  }
  TDirectPrint(const TDirectPrint&) = delete;
  TDirectPrint& operator=(const TDirectPrint&) = delete;

  void GiveUp() {
    givenUp_ = true;
    if (fd_ >= 0) {
      const uint64_t one = 1;
      [[maybe_unused]] ssize_t n = ::write(fd_, &one, sizeof one);
    }
  }
  bool GivenUp() const { return givenUp_; }
  // Turns readable once given up, waking the transport's waits.
  int Fd() const { return fd_; }

  // The worker's outcome, read by the UI thread once the work ended.
  bool Ok = false;
  bool SentOnly = false;
  std::string Error = "print_failed";
  std::string StatusDetail;

 private:
  int fd_;
  std::atomic<bool> givenUp_{false};
};

// The direct print the calling worker runs; none on the pool's worker.
thread_local const TDirectPrint* tDirect = nullptr;

bool GivenUp() { return tDirect && tDirect->GivenUp(); }
int GiveUpFd() { return tDirect ? tDirect->Fd() : -1; }

constexpr const char* kGivenUpError = "print_wait_cancelled";
constexpr const char* kGivenUpReason = "the wait for its confirmation was cancelled";

bool FailGivenUp(const std::string& where) {
  LogLine("AppPrinterManager." + where + ": not sent: the wait for it was cancelled");
  tLastError = kGivenUpError;
  return false;
}

// On the UI thread a print runs on a worker under the user's wait, and the
// calling thread reads its reason as after a print of its own; elsewhere it
// runs in place.
bool PrintOffUiThread(std::function<bool()> print) {
  if (!IsMainThread()) return print();
  auto job = std::make_shared<TDirectPrint>();
  TUserWork work;
  // Its texts in the caller's language, as a print of its own would have them.
  work.Run = [job, print = std::move(print), lang = GetEffectiveAppLang()] {
    const TThreadAppLangScope callersLanguage(lang);
    tDirect = job.get();
    const bool ok = print();
    tDirect = nullptr;
    job->Error = tLastError;
    job->StatusDetail = tLastStatusDetail;
    job->SentOnly = tLastSentOnly;
    job->Ok = ok;
  };
  work.Cancel = [job] { job->GiveUp(); };
  if (!RunUserWait(UiText("프린터의 확인을 기다리는 중...", "Waiting for the printer..."), std::move(work))) {
    // Sent or not, the screen cannot know: never told as printed.
    LogLine(ProgramStopRequested()
                ? "AppPrinterManager: the program is stopping while a print waited for its printer; its outcome is "
                  "unknown"
                : "AppPrinterManager: the wait for a print was cancelled; its outcome is unknown");
    tLastError = kGivenUpError;
    tLastStatusDetail = UnconfirmedText();
    tLastSentOnly = false;
    return false;
  }
  tLastError = job->Error;
  tLastStatusDetail = job->StatusDetail;
  tLastSentOnly = job->SentOnly;
  return job->Ok;
}

thread_local int tListedScopes = 0;

// A document whose wait the program's stop ended: listed with its bytes, so
// that someone can check it and reprint it after the restart.
void ListStoppedPrint(const TPrinterProfile& profile, const TPrintBytes& bytes) {
  const std::string kind = SameTextAscii(TrimText(profile.PrinterRole), "kitchen") ? "kitchen" : "receipt";
  try {
    TPrintFailureRepository::Insert(
        kind, std::string(), profile.PrinterId, profile.DisplayName, profile.ProfileCode,
        UiText("프로그램이 닫힐 때 프린터의 확인을 기다리던 인쇄입니다. 나왔는지 확인한 뒤 나오지 않았을 때만 다시 "
               "인쇄하세요.",
               "The program closed while this print waited for the printer's confirmation. Check whether it came "
               "out, and print again only if it did not."),
        bytes);
    LogLine(FormatSafe("AppPrinterManager: a %s print cut short by the program's stop is listed as failed (printer=%s)",
                       {kind, profile.PrinterId}));
  } catch (const std::exception& e) {
    LogLine(std::string("AppPrinterManager: a print cut short by the program's stop could not be listed: ") +
            e.what());
  }
}

bool ProbeSuppressed(const std::string& key) {
  std::lock_guard<std::mutex> g(StateLock());
  const auto& m = State().ProbeSuppressedAt;
  auto it = m.find(key);
  return it != m.end() && GetTickCount64() - it->second < kProbeSuppressMs;
}

// Printers seen keeping their connection open after a confirmed job's answers.
bool KeepsConnectionOpen(const std::string& key) {
  std::lock_guard<std::mutex> g(StateLock());
  return State().KeepOpen.count(key) > 0;
}

void SetKeepsConnectionOpen(const std::string& key, bool keeps) {
  std::lock_guard<std::mutex> g(StateLock());
  if (keeps)
    State().KeepOpen.insert(key);
  else
    State().KeepOpen.erase(key);
}

bool KnownQuietAtConnect(const std::string& key) {
  std::lock_guard<std::mutex> g(StateLock());
  const auto& m = State().QuietAtConnectAt;
  auto it = m.find(key);
  return it != m.end() && GetTickCount64() - it->second < kQuietAtConnectKeptMs;
}

void LearnConnectTalk(const std::string& key, bool quiet) {
  std::lock_guard<std::mutex> g(StateLock());
  if (quiet)
    State().QuietAtConnectAt[key] = GetTickCount64();
  else
    State().QuietAtConnectAt.erase(key);
}

void SuppressProbe(const std::string& key) {
  std::lock_guard<std::mutex> g(StateLock());
  State().ProbeSuppressedAt[key] = GetTickCount64();
}

struct TProbeReplies {
  int Count = 0;
  uint8_t Bytes[3] = {0, 0, 0};
};

// DLE EOT 1, 2 and 4 one after another; the first exchange that fails ends the series.
template <typename TWrite, typename TRead>
TProbeReplies ExchangeStatusRequests(TWrite write3, TRead read1) {
  static constexpr uint8_t kRequests[3] = {1, 2, 4};
  TProbeReplies r;
  for (int i = 0; i < 3; ++i) {
    const uint8_t request[3] = {0x10, 0x04, kRequests[i]};
    uint8_t reply = 0;
    if (!write3(request) || !read1(reply)) break;
    r.Bytes[i] = reply;
    ++r.Count;
  }
  return r;
}

bool JudgeProbe(const std::string& key, const std::string& label, const TProbeReplies& r, std::string& text) {
  if (r.Count < 3 || !IsValidStatusByte(r.Bytes[0])) SuppressProbe(key);
  const bool blocked = TAppPrinterManager::InterpretStatusBytes(r.Count, r.Bytes[0], r.Bytes[1], r.Bytes[2], text);
  LogLine(FormatSafe("AppPrinterManager.status %s replies=%d status=$%.2x offline=$%.2x paper=$%.2x block=%s",
                     {label, r.Count, r.Bytes[0], r.Bytes[1], r.Bytes[2], blocked ? "True" : "False"}));
  return blocked;
}

bool ProbeComStatus(TPrinterSerialPort& port, const std::string& portName, int cancelFd, std::string& text) {
  text.clear();
  const std::string key = "com:" + UpperAscii(TrimText(portName));
  if (ProbeSuppressed(key)) return false;
  const TProbeReplies r = ExchangeStatusRequests(
      [&](const uint8_t* request) {
        int err = 0;
        return port.Write(request, 3, kComProbeIoMs, cancelFd, err) == 3;
      },
      [&](uint8_t& reply) { return port.ReadByte(reply, kComProbeIoMs, cancelFd); });
  return JudgeProbe(key, key, r, text);
}

int IntOr(const std::string& text, int fallback) {
  auto v = TryStrToInt(TrimText(text));
  return v ? *v : fallback;
}

bool Fail(const std::string& error) {
  tLastError = error;
  return false;
}

// A document written whole to a printer that cannot report its status.
void SentOnly(const std::string& where, size_t bytes) {
  tLastSentOnly = true;
  LogLine(FormatSafe("AppPrinterManager.%s: sent %d bytes to a printer that cannot report its status; counted as "
                     "sent, not confirmed",
                     {where, bytes}));
}

bool FailAndLog(const std::string& error, const std::string& logLine) {
  LogLine(logLine);
  return Fail(error);
}

// Queued is not printed: the queue must say the job completed.
bool AwaitSpoolerJob(TPrinterHandle handle, const std::string& printerName, size_t byteCount) {
  const uint32_t deadlineMs = DeadlineOr(TAppPrinterManager::SpoolerConfirmDeadlineMs(byteCount));
  int jobId = 0, state = 0;
  const TCompatJobEnd end =
      CompatWaitForJob(handle, static_cast<int>(deadlineMs), kSpoolerPollMs, jobId, state, [] { return GivenUp(); });
  if (end == TCompatJobEnd::Completed) return true;
  const std::string error =
      end != TCompatJobEnd::Unknown
          ? FormatSafe("win printer job %d for \"%s\" did not print (job state %d)", {jobId, printerName, state})
      : GivenUp() ? FormatSafe("win printer job %d for \"%s\": %s (job state %d); cancelled",
                               {jobId, printerName, kGivenUpReason, state})
                  : FormatSafe("win printer job %d for \"%s\" not completed within %d ms (job state %d); cancelled",
                               {jobId, printerName, deadlineMs, state});
  // Only a job the queue never started has certainly not come out, not even in part.
  if (end != TCompatJobEnd::NotStarted) tLastStatusDetail = UnconfirmedText();
  return FailAndLog(error, "AppPrinterManager.PrintViaWindowsPrinter: " + error);
}

}  // namespace

// ---- rules -------------------------------------------------------------------

std::string TAppPrinterManager::PrinterKey(const TPrinterSetting& setting) {
  const std::string type = LowerAscii(TrimText(setting.ConnectionType));
  std::string key = type + "|" + LowerAscii(TrimText(setting.ConnectionValue1));
  if (type == "tcp") key += "|" + TrimText(setting.ConnectionValue2);
  return key;
}

bool TAppPrinterManager::InterpretStatusBytes(int replies, uint8_t status, uint8_t offline, uint8_t paper,
                                              std::string& statusText) {
  statusText.clear();
  if (replies < 3 || !IsValidStatusByte(status) || !IsValidStatusByte(offline) || !IsValidStatusByte(paper))
    return false;
  if (!(status & 0x08)) return false;
  if ((offline & 0x04) && offline != status) {
    statusText = CoverOpenText();
    return true;
  }
  if ((paper & 0x60) == 0x60 && paper != status) {
    statusText = PaperOutText();
    return true;
  }
  return false;
}

uint32_t TAppPrinterManager::ConfirmDeadlineMs(uint64_t byteCount) {
  return static_cast<uint32_t>(std::min(kConfirmBaseMs + byteCount, kConfirmMaxMs));
}

uint32_t TAppPrinterManager::SpoolerConfirmDeadlineMs(uint64_t byteCount) {
  return static_cast<uint32_t>(kSpoolerExtraMs + ConfirmDeadlineMs(byteCount));
}

void TAppPrinterManager::SetConfirmDeadlineForTests(uint32_t ms) { gConfirmDeadlineForTests = ms; }

uint32_t TAppPrinterManager::ComWriteTimeoutMs(uint64_t byteCount, int baudRate) {
  const uint64_t baud = baudRate <= 0 ? kDefaultBaud : static_cast<uint64_t>(baudRate);
  const uint64_t t = byteCount * 11 * 1000 / baud;
  const uint64_t total = 2 * t + 1000;
  return static_cast<uint32_t>(total > 120000 ? 120000 : total);
}

// ---- last error --------------------------------------------------------------

std::string TAppPrinterManager::GetLastError() { return tLastError; }
void TAppPrinterManager::ClearLastError() { tLastError.clear(); }
std::string TAppPrinterManager::GetLastStatusDetail() { return tLastStatusDetail; }
bool TAppPrinterManager::LastPrintWasSentOnly() { return tLastSentOnly; }

std::string TAppPrinterManager::ComposeErrorWithStatus(const std::string& message) {
  if (tLastStatusDetail.empty()) return message;
  if (IsBlank(message)) return tLastStatusDetail;
  return tLastStatusDetail + "\r\n" + message;
}

void TAppPrinterManager::SetStatusCheckEnabled(bool enabled) { gStatusCheckDisabled = !enabled; }

void TAppPrinterManager::CancelComWrites() {
  const int fd = SerialCancelFd();
  TSerialState& s = Serial();
  std::lock_guard<std::mutex> g(s.Lock);
  s.Cancelled = true;
  if (fd >= 0) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(fd, &one, sizeof one);
  }
}

bool TAppPrinterManager::AsksAtOnceForTests(const std::string& host, int port) {
  return KnownQuietAtConnect(TcpLockKey(host, port));
}

void TAppPrinterManager::ResetForTests() {
  {
    std::lock_guard<std::mutex> g(StateLock());
    State() = TManagerState{};
  }
  gStatusCheckDisabled = false;
  gConfirmDeadlineForTests = 0;
  tLastError.clear();
  tLastStatusDetail.clear();
  tLastSentOnly = false;
  TSerialState& s = Serial();
  std::lock_guard<std::mutex> sg(s.Lock);
  s.Cancelled = false;
  s.WriteActive = false;
  if (s.CancelFd >= 0) {
    uint64_t drained = 0;
    [[maybe_unused]] ssize_t n = ::read(s.CancelFd, &drained, sizeof drained);
  }
}

// ---- dispatch ----------------------------------------------------------------

TAppPrinterManager::TListedPrintScope::TListedPrintScope() { ++tListedScopes; }
TAppPrinterManager::TListedPrintScope::~TListedPrintScope() { --tListedScopes; }

bool TAppPrinterManager::PrintProfile(const TPrinterProfile& profile, const TPrintBytes& bytes, bool checkStatus,
                                      std::string* error) {
  const bool ok = PrintReceipt(PrinterSettingOf(profile), bytes, checkStatus, error);
  // A drawer pulse is no document: it is never opened again later.
  if (!ok && checkStatus && IsMainThread() && tLastError == kGivenUpError && ProgramStopRequested() &&
      tListedScopes == 0)
    ListStoppedPrint(profile, bytes);
  return ok;
}

bool TAppPrinterManager::PrintReceipt(const TPrinterSetting& setting, const TPrintBytes& bytes, bool checkStatus,
                                      std::string* error) {
  if (IsMainThread()) {
    const bool ok =
        PrintOffUiThread([setting, bytes, checkStatus] { return PrintReceipt(setting, bytes, checkStatus); });
    if (error) *error = tLastError;
    return ok;
  }
  const std::string type = TrimText(setting.ConnectionType);
  const std::string lockKey = SameTextAscii(type, "tcp")
                                  ? TcpLockKey(setting.ConnectionValue1, IntOr(setting.ConnectionValue2, kDefaultTcpPort))
                              : SameTextAscii(type, "win") ? SpoolerLockKey(setting.ConnectionValue1)
                                                           : ComLockKey(setting.ConnectionValue1);
  std::lock_guard<std::recursive_mutex> g(PrinterLock(lockKey));
  tLastError.clear();
  tLastStatusDetail.clear();
  tLastSentOnly = false;
  bool ok = false;
  if (!setting.Enabled) {
    FailAndLog("printer_disabled", "AppPrinterManager: Printer is disabled");
  } else if (bytes.empty()) {
    FailAndLog("empty_data", "AppPrinterManager: Print payload data is empty");
  } else {
    const std::string key = PrinterKey(setting);
    uint64_t waitMs = 0;
    {
      std::lock_guard<std::mutex> sg(StateLock());
      const TManagerState& st = State();
      // A printer that confirmed its last job has taken all of it: the next
      // one goes at once. After a job it did not confirm, the pause stays.
      if (!st.LastPrinterKey.empty() && st.LastPrinterKey == key && !st.LastConfirmed) {
        const uint64_t elapsed = GetTickCount64() - st.LastPrintTick;
        if (elapsed < kJobGapMs) waitMs = kJobGapMs - elapsed;
      }
    }
    if (waitMs > 0) AppSleepMs(static_cast<int64_t>(waitMs));
    try {
      if (SameTextAscii(type, "tcp"))
        ok = PrintViaTcp(setting.ConnectionValue1, IntOr(setting.ConnectionValue2, kDefaultTcpPort), checkStatus,
                         bytes, setting.CannotReportStatus);
      // A queue reports its jobs whatever its printer can tell.
      else if (SameTextAscii(type, "win"))
        ok = PrintViaWindowsPrinter(setting.ConnectionValue1, bytes, checkStatus);
      else
        ok = PrintViaCom(setting.ConnectionValue1, IntOr(setting.ConnectionValue2, kDefaultBaud), checkStatus, bytes,
                         setting.CannotReportStatus);
      if (!ok && tLastError.empty()) tLastError = "print_failed";
    } catch (const std::exception& e) {
      ok = false;
      tLastError = e.what();
      LogLine(
          FormatSafe("AppPrinterManager: PrintReceipt unhandled exception [%s]: %s", {type, std::string(e.what())}));
    } catch (...) {
      ok = false;
      tLastError = "print_failed";
      LogLine(FormatSafe("AppPrinterManager: PrintReceipt unhandled exception [%s]: %s", {type, "print_failed"}));
    }
    std::lock_guard<std::mutex> sg(StateLock());
    TManagerState& st = State();
    st.LastPrinterKey = key;
    st.LastPrintTick = GetTickCount64();
    st.LastConfirmed = ok && checkStatus;
  }
  if (error) *error = tLastError;
  return ok;
}

// ---- spooler -----------------------------------------------------------------

bool TAppPrinterManager::PrintViaWindowsPrinter(const std::string& printerName, const TPrintBytes& bytes,
                                                bool awaitCompletion) {
  if (IsMainThread())
    return PrintOffUiThread(
        [printerName, bytes, awaitCompletion] { return PrintViaWindowsPrinter(printerName, bytes, awaitCompletion); });
  std::lock_guard<std::recursive_mutex> g(PrinterLock(SpoolerLockKey(printerName)));
  if (IsBlank(printerName) || bytes.empty())
    return FailAndLog("printer_name_empty_or_no_data",
                      "AppPrinterManager.PrintViaWindowsPrinter: empty printer name or data");
  if (GivenUp()) return FailGivenUp("PrintViaWindowsPrinter");
  TPrinterHandle handle = nullptr;
  if (!CompatOpenPrinter(printerName, handle)) {
    const int code = CompatLastError();
    return FailAndLog(
        FormatSafe("win printer OpenPrinterW failed for \"%s\" (win32 error %d)", {printerName, code}),
        FormatSafe("AppPrinterManager.PrintViaWindowsPrinter: OpenPrinterW failed printer=\"%s\" win32_error=%d",
                   {printerName, code}));
  }
  if (const uint32_t status = CompatPrinterStatus(handle); status != 0)
    LogLine(FormatSafe("AppPrinterManager.PrintViaWindowsPrinter: printer=\"%s\" reports status 0x%x before the job",
                       {printerName, status}));
  bool ok = false;
  if (GivenUp()) {
    FailGivenUp("PrintViaWindowsPrinter");
  } else if (CompatStartDocPrinter(handle, "Varnel AI Receipt") == 0) {
    const int code = CompatLastError();
    Fail(FormatSafe("win printer StartDocPrinterW failed for \"%s\" (win32 error %d)", {printerName, code}));
    LogLine(
        FormatSafe("AppPrinterManager.PrintViaWindowsPrinter: StartDocPrinterW failed printer=\"%s\" win32_error=%d",
                   {printerName, code}));
  } else {
    if (!CompatStartPagePrinter(handle)) {
      const int code = CompatLastError();
      Fail(FormatSafe("win printer StartPagePrinter failed for \"%s\" (win32 error %d)", {printerName, code}));
      LogLine(
          FormatSafe("AppPrinterManager.PrintViaWindowsPrinter: StartPagePrinter failed printer=\"%s\" win32_error=%d",
                     {printerName, code}));
    } else {
      uint32_t written = 0;
      const auto size = static_cast<uint32_t>(bytes.size());
      ok = CompatWritePrinter(handle, bytes.data(), size, written) && written == size;
      if (!ok) {
        const int code = CompatLastError();
        Fail(FormatSafe("win printer WritePrinter failed for \"%s\" (written %d/%d, win32 error %d)",
                        {printerName, written, size, code}));
        LogLine(
            FormatSafe("AppPrinterManager.PrintViaWindowsPrinter: WritePrinter failed printer=\"%s\" written=%d "
                       "expected=%d win32_error=%d",
                       {printerName, written, size, code}));
      }
      CompatEndPagePrinter(handle);
    }
    // The job is only queued once its document ends.
    if (!CompatEndDocPrinter(handle) && ok) {
      ok = false;
      const int code = CompatLastError();
      Fail(FormatSafe("win printer WritePrinter failed for \"%s\" (written %d/%d, win32 error %d)",
                      {printerName, static_cast<uint32_t>(bytes.size()), static_cast<uint32_t>(bytes.size()), code}));
    } else if (ok && awaitCompletion) {
      ok = AwaitSpoolerJob(handle, printerName, bytes.size());
    }
  }
  CompatClosePrinter(handle);
  return ok;
}

// ---- TCP ---------------------------------------------------------------------

bool TAppPrinterManager::ProbeTcpStatus(const std::string& host, int port, std::string& statusText) {
  statusText.clear();
  const std::string key = host + ":" + std::to_string(port);
  if (ProbeSuppressed(key)) return false;
  TPrinterTcpLink link;
  std::string why;
  // A printer that cannot be reached is not judged; the job's own connection will say why.
  if (!link.Connect(host, port, kConnectTimeoutMs, why)) return false;
  link.SetIoTimeoutMs(kTcpProbeIoMs);
  // What the printer says as the connection opens answers none of the requests.
  TConnectTalk talk(TcpLockKey(host, port));
  size_t dropped = 0;
  // Known quiet, it is still heard when it has already spoken.
  for (int left = talk.WaitLeftMs();; left = talk.WaitLeftMs()) {
    const int ready = link.WaitReady(false, left, GiveUpFd());
    if (ready & TPrinterTcpLink::kStopped) break;
    if (!(ready & TPrinterTcpLink::kReadable)) {
      if (left <= 0) break;
      continue;
    }
    uint8_t said[256];
    const long n = link.Receive(said, sizeof said);
    if (n < 0 && link.LastSocketError() == EAGAIN) {
      if (left <= 0) break;
      continue;
    }
    // A closed link fails the requests below; a printer that never stops talking is not judged.
    if (n <= 0 || (dropped += static_cast<size_t>(n)) > kStaleInputLimit) break;
    talk.Heard();
  }
  if (dropped > 0)
    LogLine(FormatSafe("AppPrinterManager.status tcp %s said %d bytes as the connection opened; dropped",
                       {key, dropped}));
  if (dropped > kStaleInputLimit) {
    link.Close();
    return false;
  }
  talk.Learn();
  const TProbeReplies r = ExchangeStatusRequests([&](const uint8_t* request) { return link.Send(request, 3) == 3; },
                                                 [&](uint8_t& reply) { return link.ReceiveByte(reply); });
  link.Close();
  return JudgeProbe(key, "tcp " + key, r, statusText);
}

bool TAppPrinterManager::PrintViaTcp(const std::string& host, int port, bool checkStatus, const TPrintBytes& bytes,
                                     bool cannotReportStatus) {
  if (IsMainThread())
    return PrintOffUiThread([host, port, checkStatus, bytes, cannotReportStatus] {
      return PrintViaTcp(host, port, checkStatus, bytes, cannotReportStatus);
    });
  std::lock_guard<std::recursive_mutex> g(PrinterLock(TcpLockKey(host, port)));
  tLastStatusDetail.clear();
  tLastSentOnly = false;
  const std::string target = TrimText(host);
  if (target.empty() || bytes.empty())
    return FailAndLog("target_empty_or_no_data", "AppPrinterManager.PrintViaTcp: empty host or data");
  if (GivenUp()) return FailGivenUp("PrintViaTcp");
  // A printer that cannot report its status is asked nothing.
  const bool document = checkStatus;
  if (cannotReportStatus) checkStatus = false;
  if (checkStatus && !gStatusCheckDisabled) {
    std::string text;
    if (ProbeTcpStatus(target, port, text)) {
      tLastStatusDetail = text;
      return FailAndLog(text, "AppPrinterManager.PrintViaTcp: not sent: " + text);
    }
  }
  // The probe may have taken a while: a job given up on meanwhile is not sent.
  if (GivenUp()) return FailGivenUp("PrintViaTcp");
  TPrinterTcpLink link;
  std::string why;
  if (!link.Connect(target, port, kConnectTimeoutMs, why))
    return FailAndLog(FormatSafe("tcp %s:%d failed: %s", {target, port, why}),
                      FormatSafe("AppPrinterManager.PrintViaTcp: host=%s:%d error=%s", {target, port, why}));
  if (GivenUp()) return FailGivenUp("PrintViaTcp");
  link.SetIoTimeoutMs(kTcpIoTimeoutMs);
  // Whatever the printer sent before the job cannot answer it.
  const size_t stale = link.DiscardInput(kStaleInputLimit);
  // A document must be confirmed; a drawer pulse shows itself.
  const bool confirming = checkStatus;
  const TPrintBytes stream = confirming ? TPrintConfirmation::WithTrailer(bytes) : bytes;
  TPrintConfirmation confirm(stream);
  const TDeadline deadline(DeadlineOr(ConfirmDeadlineMs(bytes.size())));
  // One loop sends and reads: answers to requests inside the job may come
  // while it is still being sent, and a printer that talks is never left
  // unread until it stops reading in turn. What came is read before each
  // send, so what the printer said before the first request left is
  // dropped as answering nothing.
  // The job's bytes before its first status request go at once; the
  // request waits for what the printer says as the connection opens.
  size_t sent = 0;
  TConnectTalk talk(TcpLockKey(host, port));
  if (stale > 0) talk.Heard();
  auto lastSend = std::chrono::steady_clock::now();
  int socketError = 0;
  std::string linkReason;
  uint8_t answer[256];
  while (confirm.State() == TConfirmState::Waiting && (confirming || sent < stream.size())) {
    const int talkLeft = confirming && sent <= confirm.FirstRequestAt() ? talk.WaitLeftMs() : 0;
    const size_t sendable = talkLeft > 0 ? confirm.FirstRequestAt() : stream.size();
    const bool sending = sent < sendable;
    int wait = deadline.LeftMs();
    if (wait <= 0) {
      socketError = ETIMEDOUT;
      linkReason = FormatSafe("no answer within %d ms", {deadline.Ms()});
      break;
    }
    if (talkLeft > 0 && !sending) wait = std::min(wait, talkLeft);
    if (sending) {
      const auto idle =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - lastSend).count();
      if (idle >= kTcpIoTimeoutMs) {
        socketError = ETIMEDOUT;
        linkReason = FormatSafe("the status request could not be sent (socket error %d)", {socketError});
        break;
      }
      wait = std::min<int>(wait, kTcpIoTimeoutMs - static_cast<int>(idle));
    }
    const int ready = link.WaitReady(sending, wait, GiveUpFd());
    if (ready & TPrinterTcpLink::kStopped) {
      socketError = ECANCELED;
      linkReason = kGivenUpReason;
      break;
    }
    if (ready & TPrinterTcpLink::kReadable) {
      const long n = link.Receive(answer, sizeof answer);
      if (n > 0) {
        if (sent <= confirm.FirstRequestAt()) talk.Heard();
        if (confirming) confirm.Feed(answer, static_cast<size_t>(n), sent);
        continue;
      }
      if (n < 0 && link.LastSocketError() == EAGAIN) continue;
      socketError = n == 0 ? EPIPE : link.LastSocketError();
      linkReason = n == 0 ? std::string("the printer closed the connection")
                          : FormatSafe("the connection broke (socket error %d)", {socketError});
      break;
    }
    if (sending && (ready & TPrinterTcpLink::kWritable)) {
      const long n = link.Send(stream.data() + sent, sendable - sent);
      if (n <= 0) {
        socketError = link.LastSocketError();
        linkReason = FormatSafe("the status request could not be sent (socket error %d)", {socketError});
        break;
      }
      sent += static_cast<size_t>(n);
      lastSend = std::chrono::steady_clock::now();
    }
  }
  if (confirming) talk.Learn();
  if (!confirming && sent == stream.size()) {
    link.Close();
    if (document) SentOnly(FormatSafe("PrintViaTcp: %s:%d", {target, port}), sent);
    return true;
  }
  if (confirm.State() == TConfirmState::Confirmed) {
    // Anything more before the printer ends its side, in any later read,
    // means the answers were not what they seemed. A printer is waited for
    // no longer than its I/O time-out; one known to keep the connection open
    // gets a short grace only, so that each of its jobs does not wait it out.
    link.ShutdownSend();
    const std::string lockKey = TcpLockKey(host, port);
    const uint64_t wait = KeepsConnectionOpen(lockKey) ? kAnswerGraceMs : static_cast<uint64_t>(kTcpIoTimeoutMs);
    const TDeadline end(static_cast<uint32_t>(std::min<uint64_t>(deadline.LeftMs(), wait)));
    for (;;) {
      const int ready = link.WaitReady(false, end.LeftMs(), GiveUpFd());
      if (!(ready & TPrinterTcpLink::kReadable)) {
        if (ready == 0 && end.Ms() > 0) {
          SetKeepsConnectionOpen(lockKey, true);
          LogRepeatedLine("AppPrinterManager: kept open " + target + ":" + std::to_string(port),
                          FormatSafe("AppPrinterManager.PrintViaTcp: %s:%d kept the connection open after its answers",
                                     {target, port}));
        }
        break;
      }
      const long n = link.Receive(answer, sizeof answer);
      if (n < 0 && link.LastSocketError() == EAGAIN) continue;
      if (n == 0) SetKeepsConnectionOpen(lockKey, false);
      if (n <= 0) break;
      confirm.Feed(answer, static_cast<size_t>(n), sent);
      if (confirm.State() != TConfirmState::Confirmed) break;
    }
  }
  if (confirm.State() == TConfirmState::Confirmed) {
    link.Close();
    if (confirm.Dropped() > 0)
      LogLine(FormatSafe("AppPrinterManager.PrintViaTcp: %s:%d said %d bytes before the job's first request; dropped",
                         {target, port, confirm.Dropped()}));
    return true;
  }
  const size_t jobSent = std::min(sent, bytes.size());
  std::string error;
  if (jobSent < bytes.size() && confirm.State() == TConfirmState::Waiting)
    error = FormatSafe("tcp %s:%d send stopped at %d/%d bytes (socket error %d)",
                       {target, port, jobSent, bytes.size(), socketError});
  else
    error = FormatSafe("tcp %s:%d sent %d/%d bytes; the printer did not confirm them: %s",
                       {target, port, jobSent, bytes.size(), UnconfirmedReason(confirm, linkReason)});
  // A job given up on never comes out later from the send queue.
  link.Abort();
  if (jobSent > 0)
    tLastStatusDetail = confirm.State() == TConfirmState::Stopped ? StoppedAfterJobText(confirm.StatusText())
                                                                  : UnconfirmedText();
  return FailAndLog(error, "AppPrinterManager.PrintViaTcp: " + error);
}

// ---- serial ------------------------------------------------------------------

bool TAppPrinterManager::PrintViaCom(const std::string& portName, int baudRate, bool checkStatus,
                                     const TPrintBytes& bytes, bool cannotReportStatus) {
  if (IsMainThread())
    return PrintOffUiThread([portName, baudRate, checkStatus, bytes, cannotReportStatus] {
      return PrintViaCom(portName, baudRate, checkStatus, bytes, cannotReportStatus);
    });
  std::lock_guard<std::recursive_mutex> g(PrinterLock(ComLockKey(portName)));
  tLastSentOnly = false;
  // A printer that cannot report its status is asked nothing.
  const bool document = checkStatus;
  if (cannotReportStatus) checkStatus = false;
  if (IsBlank(portName) || bytes.empty())
    return FailAndLog("com_port_empty_or_no_data", "AppPrinterManager.PrintViaCom: empty port name or data");
  if (SerialCancelled()) return Fail("com_write_cancelled_shutdown");
  if (GivenUp()) return FailGivenUp("PrintViaCom");
  const int cancelFd = SerialCancelFd();

  TPrinterSerialPort port;
  int err = 0;
  switch (port.Open(portName, err)) {
    case TSerialOpenResult::Opened:
      break;
    case TSerialOpenResult::NotFound:
      LogLine(FormatSafe("AppPrinterManager.PrintViaCom: CreateFile failed port=%s baud=%d win32_error=%d",
                         {portName, baudRate, err}));
      return Fail(UiTextFormat("%s 포트를 찾을 수 없습니다. 프린터 케이블 연결과 포트 번호를 확인하세요.",
                               "Port %s was not found. Check the printer cable and the port number.", {portName}));
    case TSerialOpenResult::InUse:
      LogLine(FormatSafe("AppPrinterManager.PrintViaCom: CreateFile failed port=%s baud=%d win32_error=%d",
                         {portName, baudRate, err}));
      return Fail(UiTextFormat("%s 포트를 다른 프로그램이 쓰고 있습니다. 그 프로그램을 닫은 뒤 다시 시도하세요.",
                               "Port %s is in use by another program. Close that program and try again.", {portName}));
    case TSerialOpenResult::Failed:
      return FailAndLog(FormatSafe("com %s open failed (baud %d, win32 error %d)", {portName, baudRate, err}),
                        FormatSafe("AppPrinterManager.PrintViaCom: CreateFile failed port=%s baud=%d win32_error=%d",
                                   {portName, baudRate, err}));
  }
  if (!port.Configure(baudRate, err))
    LogLine(FormatSafe("AppPrinterManager.PrintViaCom: SetCommState warning port=%s win32_error=%d", {portName, err}));
  const uint32_t timeoutMs = ComWriteTimeoutMs(bytes.size(), baudRate);

  TSerialState& s = Serial();
  {
    std::lock_guard<std::mutex> sg(s.Lock);
    if (s.Cancelled) return Fail("com_write_cancelled_shutdown");
    s.WriteActive = true;
  }
  auto unregister = [&] {
    std::lock_guard<std::mutex> sg(s.Lock);
    s.WriteActive = false;
  };

  if (checkStatus && !gStatusCheckDisabled) {
    port.PurgeInput();
    std::string text;
    if (ProbeComStatus(port, portName, cancelFd, text)) {
      unregister();
      tLastStatusDetail = text;
      return FailAndLog("printer_status_blocked: " + text,
                        FormatSafe("AppPrinterManager.PrintViaCom: not sent (%s): %s", {portName, text}));
    }
    if (SerialCancelled()) {
      unregister();
      return Fail("com_write_cancelled_shutdown");
    }
    if (GivenUp()) {
      unregister();
      return FailGivenUp("PrintViaCom");
    }
  }

  // From the job on, a wait the user gave up ends it; never the probe, whose
  // cut-short answers would pass for a printer that cannot answer.
  port.StopAlsoOn(GiveUpFd());
  // What the printer sent before the job cannot answer it.
  port.PurgeInput();
  // A document must be confirmed; a drawer pulse shows itself.
  const bool confirming = checkStatus;
  const TPrintBytes stream = confirming ? TPrintConfirmation::WithTrailer(bytes) : bytes;
  TPrintConfirmation confirm(stream);
  // Never shorter than the write's own time-out: a slow line carries the job first.
  const TDeadline deadline(DeadlineOr(std::max(ConfirmDeadlineMs(bytes.size()), timeoutMs + kComWaitExtraMs)));
  const size_t written =
      port.Write(stream.data(), stream.size(), static_cast<int>(timeoutMs) + kComWaitExtraMs, cancelFd, err);
  const size_t jobWritten = std::min(written, bytes.size());
  if (jobWritten != bytes.size()) {
    unregister();
    port.DiscardOutput();
    port.Close();
    if (jobWritten > 0) tLastStatusDetail = UnconfirmedText();
    return FailAndLog(
        FormatSafe("com %s WriteFile failed (written %d/%d, win32 error %d)",
                   {portName, jobWritten, bytes.size(), err}),
        FormatSafe("AppPrinterManager.PrintViaCom: WriteFile failed port=%s written=%d expected=%d win32_error=%d",
                   {portName, jobWritten, bytes.size(), err}));
  }
  if (!confirming) {
    unregister();
    port.Close();
    if (document) SentOnly("PrintViaCom: " + portName, written);
    return true;
  }
  std::string linkReason;
  if (written != stream.size())
    linkReason = FormatSafe("the status request could not be sent (error %d)", {err});
  while (linkReason.empty() && confirm.State() == TConfirmState::Waiting) {
    uint8_t reply = 0;
    if (!port.ReadByte(reply, deadline.LeftMs(), cancelFd)) {
      linkReason = SerialCancelled() ? std::string("cancelled at shutdown")
                   : GivenUp()       ? std::string(kGivenUpReason)
                                     : FormatSafe("no answer within %d ms", {deadline.Ms()});
      break;
    }
    confirm.Feed(&reply, 1, written);
  }
  if (confirm.State() == TConfirmState::Confirmed) {
    uint8_t extra = 0;
    if (port.ReadByte(extra, 0, cancelFd)) confirm.Feed(&extra, 1, written);
  }
  unregister();
  const bool confirmed = confirm.State() == TConfirmState::Confirmed;
  if (!confirmed) port.DiscardOutput();
  port.Close();
  if (confirmed) return true;
  tLastStatusDetail =
      confirm.State() == TConfirmState::Stopped ? StoppedAfterJobText(confirm.StatusText()) : UnconfirmedText();
  const std::string error = FormatSafe("com %s sent %d bytes; the printer did not confirm them: %s",
                                       {portName, bytes.size(), UnconfirmedReason(confirm, linkReason)});
  return FailAndLog(error, "AppPrinterManager.PrintViaCom: " + error);
}

}  // namespace varnel
