/*
 * Stands in for printers in tests: a TCP listener, a pty pair and a private CUPS scheduler, with
 * profiles and settings that point at them. A status script picks how a printer behaves, and a
 * responder applies it to the byte stream, telling status requests from job data and making the
 * replies. In the TCP double one thread accepts and one worker per connection serves it, then
 * files a session record under m_, where the Wait calls look for it. The serial double feeds a
 * single session for its whole life. Destructors stop and join the threads or child processes
 * before the descriptors and folders these use go away.
 */
#include "support/PrinterDoubles.h"

#include "support/LoopbackSockets.h"

#include "printing/AppPrinterManager.h"
#include "printing/PrinterProfileRepository.h"

#include <arpa/inet.h>
#include <cups/cups.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "core/AppClock.h"
#include "support/ExternalTools.h"

// Handed to both posix_spawn calls, so socat and cupsd inherit this process's environment. POSIX
// leaves its declaration to the program.
extern char** environ;

namespace varnel::test {

TPrinterProfile TcpReceiptPrinter(int port) {
  TPrinterProfile p;
  p.PrinterId = "p-receipt";
  p.PrinterRole = "receipt";
  p.ProfileCode = "receipt_main";
  p.DisplayName = "Counter";
  p.ConnectionType = "tcp";
  p.ConnectionValue1 = "127.0.0.1";
  p.ConnectionValue2 = std::to_string(port);
  p.IsEnabled = true;
  return p;
}

void UseTcpReceiptPrinter(int port) { TPrinterProfileRepository::Upsert(TcpReceiptPrinter(port)); }

// Copies the receipt profile for its connection fields, then changes what identifies it. Called
// with the same port, both profiles reach the same double under different ids.
TPrinterProfile TcpKitchenPrinter(int port) {
  TPrinterProfile p = TcpReceiptPrinter(port);
  p.PrinterId = "p-kitchen";
  p.PrinterRole = "kitchen";
  p.ProfileCode = "hot";
  p.DisplayName = "Hot kitchen";
  return p;
}

TPrinterSetting TcpPrinterSetting(int port) {
  TPrinterSetting s;
  s.ConnectionType = "tcp";
  s.ConnectionValue1 = "127.0.0.1";
  s.ConnectionValue2 = std::to_string(port);
  s.Enabled = true;
  return s;
}

// Here port is text that goes into ConnectionValue1 as it is, where the TCP variant keeps the
// host.
TPrinterSetting SerialPrinterSetting(const std::string& port) {
  TPrinterSetting s;
  s.ConnectionType = "com";
  s.ConnectionValue1 = port;
  s.ConnectionValue2 = "115200";
  s.Enabled = true;
  return s;
}


// ---- status scripts --------------------------------------------------------------

TStatusScript TStatusScript::Online() { return {}; }
// Offline; cause: cover open.
TStatusScript TStatusScript::CoverOpen() { return {.Replies = {{1, 0x1A}, {2, 0x16}, {3, 0x12}, {4, 0x12}}}; }
// Offline; paper end on both sensors.
TStatusScript TStatusScript::PaperOut() { return {.Replies = {{1, 0x1A}, {2, 0x32}, {3, 0x12}, {4, 0x72}}}; }
// Each of the four requests gets the same byte, whatever it asks for.
TStatusScript TStatusScript::SameByte(uint8_t b) { return {.Replies = {{1, b}, {2, b}, {3, b}, {4, b}}}; }
// Requests are still counted, but no last answer is kept, so the scripts that answer again at the
// end have nothing to repeat.
TStatusScript TStatusScript::Quiet() { return {.Silent = true}; }
TStatusScript TStatusScript::Noise(size_t bytes) { return {.NoiseBytes = bytes}; }
TStatusScript TStatusScript::AnswersTwice() { return {.AnswerTimes = 2}; }
// Zero means no reset, as Serve tests for a value above zero.
TStatusScript TStatusScript::ResetsAfter(size_t bytes) { return {.ResetAfterBytes = bytes}; }
TStatusScript TStatusScript::NeverReads() { return {.NeverRead = true}; }
TStatusScript TStatusScript::OneBytePer(int ms) { return {.ReadPaceMs = ms}; }
// The bytes go out once the sender's first data has arrived but before it is read, so they precede
// any reply. SayingOnAccept sends earlier, without waiting for data.
TStatusScript TStatusScript::TalkingFirst(std::vector<uint8_t> bytes) { return {.TalksFirst = std::move(bytes)}; }
TStatusScript TStatusScript::AnsweringAgainAtTheEnd() { return {.AnswersAgainAtTheEnd = true}; }
// A negative delay means no second answer; zero sends it as soon as the sender has ended its side.
TStatusScript TStatusScript::KeepingTheConnectionOpen(int answersAgainAfterMs) {
  return {.KeepsConnectionOpen = true, .AnswersAgainAfterEndMs = answersAgainAfterMs};
}
// Works on a copy, so it can be added to any other script and leaves that one unchanged.
TStatusScript TStatusScript::SayingOnAccept(std::vector<uint8_t> bytes) const {
  TStatusScript s = *this;
  s.SaysOnAccept = std::move(bytes);
  return s;
}

namespace {

bool IsRequestCode(uint8_t n) { return n >= 1 && n <= 4; }

}  // namespace

// Appends the reply to request n. Noise comes first and ignores Replies; otherwise a silent script
// or a code without an entry adds nothing.
void TStatusResponder::Answer(uint8_t n, std::vector<uint8_t>& answer) {
  if (script_.NoiseBytes > 0) {
    for (size_t i = 0; i < script_.NoiseBytes; ++i) {
      // A linear congruential step, so the noise is the same on each run from the same start
      // value. The byte is taken from bits 16 to 23, since the low bits of such a generator repeat
      // after short periods.
      noise_ = noise_ * 1103515245u + 12345u;
      answer.push_back(static_cast<uint8_t>(noise_ >> 16));
    }
    return;
  }
  auto it = script_.Replies.find(n);
  if (script_.Silent || it == script_.Replies.end()) return;
  for (int i = 0; i < script_.AnswerTimes; ++i) answer.push_back(it->second);
  // One byte is kept even when AnswerTimes sent it more than once.
  lastAnswer_.assign(1, it->second);
}

// DLE EOT n is read wherever it stands, as a printer reads real-time
// requests; partial_ holds the start of one split across reads.
std::vector<uint8_t> TStatusResponder::Feed(const uint8_t* data, size_t size, TPrinterSession& session) {
  std::vector<uint8_t> answer;
  // All bytes are recorded, requests included. EndSession later cuts only those at the tail.
  session.Bytes.insert(session.Bytes.end(), data, data + size);
  for (size_t i = 0; i < size; ++i) {
    const uint8_t b = data[i];
    partial_.push_back(b);
    // Tests the one, two or three bytes held so far against 10 04 n, with n from 1 to 4. A request
    // split over two reads therefore matches just like a whole one.
    const bool fits = partial_[0] == 0x10 && (partial_.size() < 2 || partial_[1] == 0x04) &&
                      (partial_.size() < 3 || IsRequestCode(partial_[2]));
    // The first byte that breaks the pattern marks the start of the job. That byte may itself open
    // a request: in 10 10 04 01 the second 10 fails as the middle byte, is kept as a new start,
    // and 04 01 completes it. Without the restart that request would be missed.
    if (!fits) {
      jobStarted_ = true;
      partial_.clear();
      if (b == 0x10) partial_.push_back(b);
      continue;
    }
    if (partial_.size() < 3) continue;
    // The same three bytes count as a status request before any job data and as a late one after
    // it.
    ++(jobStarted_ ? session.LateRequests : session.StatusRequests);
    Answer(partial_[2], answer);
    partial_.clear();
  }
  return answer;
}

// Moves late requests that end the stream out of the job's bytes and counts them as confirmations.
// With 41 42 10 04 01, LateRequests is 1, so the last three bytes go, 41 42 stays and
// ConfirmRequests becomes 1. A request followed by more job data stays in Bytes, and a session
// with no job data is left as it is.
void TStatusResponder::EndSession(TPrinterSession& session) const {
  if (!jobStarted_) return;
  std::vector<uint8_t>& b = session.Bytes;
  // The bound by LateRequests keeps the loop from cutting requests that came before the job.
  while (session.ConfirmRequests < session.LateRequests && b.size() >= 3 && b[b.size() - 3] == 0x10 &&
         b[b.size() - 2] == 0x04 && IsRequestCode(b.back())) {
    b.resize(b.size() - 3);
    ++session.ConfirmRequests;
  }
}

// ---- TCP -------------------------------------------------------------------------

namespace {

// Returns the listening socket and stores its port, or returns -1 and leaves port as it was.
int ListenLoopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel pick a free one; getsockname below reads back which.
  a.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return -1;
  }
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

// True also on a hang-up or socket error, so the read that follows must cope with getting no data.
// An interrupted poll counts as not readable.
bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, ms) > 0;
}

// The sender closed or reset the connection.
bool HungUp(int fd) {
  // POLLIN is not asked for, so unread data does not look like a hang-up. The zero timeout makes
  // this a check, not a wait.
  pollfd p{fd, POLLRDHUP, 0};
  return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

}  // namespace

TTcpPrinterDouble::TTcpPrinterDouble(TStatusScript script) : script_(std::move(script)) {
  // Listening starts before the thread does, so port_ is set when the constructor returns and
  // early connections wait in the backlog.
  listenFd_ = ListenLoopback(port_);
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

// The accept thread has to end first, in Refuse: it is what adds to workers_, which must not grow
// while it is walked here. The workers see stop_ at their next turn and are joined before the
// members they use are destroyed.
TTcpPrinterDouble::~TTcpPrinterDouble() {
  Refuse();
  stop_ = true;
  for (auto& t : workers_)
    if (t.joinable()) t.join();
  if (refuseFd_ >= 0) ::close(refuseFd_);
}

// Applies to connections whose worker has not yet copied its script; those already being served
// keep theirs.
void TTcpPrinterDouble::SetScript(const TStatusScript& script) {
  std::lock_guard<std::mutex> g(m_);
  script_ = script;
}

// number counts from 0 in accept order, and its script takes the place of the common one for that
// connection.
void TTcpPrinterDouble::SetConnectionScript(size_t number, const TStatusScript& script) {
  std::lock_guard<std::mutex> g(m_);
  connectionScripts_[number] = script;
}

// Stops new connections while running workers carry on. The accept thread is joined before its
// socket is closed, or it could poll a descriptor number that now belongs to something else. A
// second call returns at once, as listenFd_ is then -1.
void TTcpPrinterDouble::Refuse() {
  if (listenFd_ < 0) return;
  stopAccept_ = true;
  if (acceptThread_.joinable()) acceptThread_.join();
  ::close(listenFd_);
  listenFd_ = -1;
  refuseFd_ = HoldRefusingLoopbackPort(port_);
}

// Holds every answer, those to requests ahead of the job included. Workers go on reading and
// recording meanwhile.
void TTcpPrinterDouble::HoldAnswers() { holdAnswers_ = true; }
// Workers look at the flag on each turn of their loop, so an idle connection sends its held bytes
// within about 50 ms.
void TTcpPrinterDouble::ReleaseAnswers() { holdAnswers_ = false; }
// The gate is borrowed, not owned: it has to outlive its use by the workers. nullptr takes it off.
void TTcpPrinterDouble::HoldConfirmationsOn(TUiTurnGate* gate) { confirmGate_ = gate; }

// holding_ counts connections with bytes held back, not the bytes or the answers.
bool TTcpPrinterDouble::WaitForHeldAnswers(int timeoutMs) {
  std::unique_lock<std::mutex> g(m_);
  return cv_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return holding_ > 0; });
}

void TTcpPrinterDouble::AcceptLoop() {
  while (!stopAccept_) {
    // The 50 ms limit is what lets the loop notice stopAccept_ when nobody connects.
    if (!Readable(listenFd_, 50)) continue;
    // Accepted under the lock: WaitForQuiet never sees a connection that is
    // neither waiting nor counted.
    std::lock_guard<std::mutex> g(m_);
    const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const size_t number = accepted_++;
    // Said here, before the connection's own thread starts: as early as a printer could.
    const auto own = connectionScripts_.find(number);
    const std::vector<uint8_t>& says = (own != connectionScripts_.end() ? own->second : script_).SaysOnAccept;
    // MSG_NOSIGNAL matters here and in Serve: a sender that has already gone would otherwise raise
    // SIGPIPE and end the test process.
    if (!says.empty()) ::send(fd, says.data(), says.size(), MSG_NOSIGNAL);
    workers_.emplace_back([this, fd, number] { Serve(fd, number); });
  }
}

// Runs one connection in two stages: a loop that reads, records and answers until the sender or
// the script ends it, then the filing of the session. A script that keeps the connection open adds
// a third stage, after the session is already visible to tests.
void TTcpPrinterDouble::Serve(int fd, size_t number) {
  TPrinterSession session;
  session.StartTick = GetTickCount64();
  TStatusScript script;
  {
    std::lock_guard<std::mutex> g(m_);
    const auto own = connectionScripts_.find(number);
    script = own != connectionScripts_.end() ? own->second : script_;
  }
  TStatusResponder responder(script);
  uint8_t buf[4096];
  size_t read = 0;
  std::vector<uint8_t> held;
  bool heldCounted = false;
  // Changes the shared count only when this connection's own state changes, so each connection
  // adds at most 1 to holding_ however often the loop calls this.
  auto countHolding = [&](bool holding) {
    if (holding == heldCounted) return;
    heldCounted = holding;
    std::lock_guard<std::mutex> g(m_);
    holding_ += holding ? 1 : -1;
    cv_.notify_all();
  };
  bool gated = false, silenced = false, lingering = false;
  // Waits for the sender's first bytes but leaves them unread, so the loop below still gets them.
  if (!script.TalksFirst.empty()) {
    while (!stop_ && !Readable(fd, 50)) {
    }
    ::send(fd, script.TalksFirst.data(), script.TalksFirst.size(), MSG_NOSIGNAL);
  }
  while (!stop_) {
    // Held bytes go out before anything new is read, which keeps the answers in order after a
    // release.
    if (!held.empty() && !holdAnswers_) {
      ::send(fd, held.data(), held.size(), MSG_NOSIGNAL);
      held.clear();
    }
    countHolding(!held.empty());
    // With NeverRead, POLLIN must stay out: the unread data would make each poll return at once
    // and the loop would spin.
    pollfd p{fd, static_cast<short>(script.NeverRead ? POLLRDHUP : POLLIN | POLLRDHUP), 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    // A reset connection is gone with what was not read yet, as a printer drops it.
    if (p.revents & POLLERR) break;
    if (script.NeverRead) {
      if (p.revents & (POLLRDHUP | POLLHUP)) break;
      continue;
    }
    size_t want = script.ReadPaceMs > 0 ? 1 : sizeof buf;
    // Stops the read exactly at the limit: with a limit of 100 and 96 bytes read, at most 4 more
    // are taken. The difference stays above zero because the loop ends once the limit is reached.
    if (script.ResetAfterBytes > 0) want = std::min(want, script.ResetAfterBytes - read);
    const ssize_t n = ::recv(fd, buf, want, 0);
    // Checked before AnswersAgainAtTheEnd, so with both set the connection stays open.
    if (n == 0 && script.KeepsConnectionOpen) {
      lingering = true;
      break;
    }
    if (n == 0 && script.AnswersAgainAtTheEnd && !responder.LastAnswer().empty()) {
      ::send(fd, responder.LastAnswer().data(), responder.LastAnswer().size(), MSG_NOSIGNAL);
      break;
    }
    if (n <= 0) break;
    read += static_cast<size_t>(n);
    const int lateBefore = session.LateRequests;
    const auto answer = responder.Feed(buf, static_cast<size_t>(n), session);
    // Loaded once per chunk, since another thread may set it to nullptr between the test and the
    // call.
    TUiTurnGate* gate = confirmGate_.load();
    // Only the first late request of a connection goes to the gate. The worker blocks there with
    // the bytes already recorded in its own session; if Hold returns false, no later answer is
    // sent on this connection either.
    if (gate && !gated && session.LateRequests > lateBefore) {
      gated = true;
      silenced = !gate->Hold(20000, [this, fd] { return stop_ || HungUp(fd); });
    }
    if (silenced) {
      // Never answered: the sender's deadline decides.
    } else if (holdAnswers_ || !held.empty())
      held.insert(held.end(), answer.begin(), answer.end());
    else if (!answer.empty())
      ::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL);
    if (script.ResetAfterBytes > 0 && read >= script.ResetAfterBytes) {
      // Linger on with zero time makes close send a reset instead of an orderly end.
      linger off{1, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &off, sizeof off);
      session.Reset = true;
      break;
    }
    // Sleeps in slices so that stop_ is seen soon: a pace of 25 ms becomes 10, 10 and 5.
    for (int waited = 0; waited < script.ReadPaceMs && !stop_; waited += 10)
      std::this_thread::sleep_for(std::chrono::milliseconds(std::min(10, script.ReadPaceMs - waited)));
  }
  // A connection that ends with answers still held must leave the count, or WaitForHeldAnswers
  // would go on seeing it.
  countHolding(false);
  if (!lingering) ::close(fd);
  // Done before the session is filed, so tests never see job bytes with the closing requests still
  // attached.
  responder.EndSession(session);
  session.Number = number;
  {
    std::lock_guard<std::mutex> g(m_);
    // A worker may see its connection end after a later one's: kept by accept order.
    const auto at = std::upper_bound(sessions_.begin(), sessions_.end(), number,
                                     [](size_t n, const TPrinterSession& s) { return n < s.Number; });
    // The session is moved from here; the code below works with responder and script only.
    sessions_.insert(at, std::move(session));
    cv_.notify_all();
  }
  if (!lingering) return;
  // The sender ended its side; this one stays open.
  const auto endedAt = std::chrono::steady_clock::now();
  // With a negative delay, or no earlier answer to repeat, the second answer counts as already
  // given.
  bool answeredAgain = script.AnswersAgainAfterEndMs < 0 || responder.LastAnswer().empty();
  while (!stop_) {
    if (!answeredAgain &&
        std::chrono::steady_clock::now() - endedAt >= std::chrono::milliseconds(script.AnswersAgainAfterEndMs)) {
      ::send(fd, responder.LastAnswer().data(), responder.LastAnswer().size(), MSG_NOSIGNAL);
      answeredAgain = true;
    }
    // No events are asked for, as poll reports errors and hang-ups anyway. POLLRDHUP would fire on
    // each turn, because the sender has already ended its side. The wait is 5 ms until the second
    // answer is due, to keep its timing close, and 50 ms after that.
    pollfd p{fd, 0, 0};
    ::poll(&p, 1, answeredAgain ? 50 : 5);
    // The sender dropped the connection (a reset answers a byte sent after its close).
    if (p.revents & (POLLERR | POLLHUP)) break;
  }
  ::close(fd);
}

// Counts sessions that have been filed; a connection still being read is not among them.
bool TTcpPrinterDouble::WaitForSessions(size_t count, int timeoutMs) {
  std::unique_lock<std::mutex> g(m_);
  return cv_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] { return sessions_.size() >= count; });
}

bool TTcpPrinterDouble::WaitForJobs(size_t count, int timeoutMs) {
  std::unique_lock<std::mutex> g(m_);
  return cv_.wait_for(g, std::chrono::milliseconds(timeoutMs), [&] {
    return static_cast<size_t>(std::count_if(sessions_.begin(), sessions_.end(),
                                             [](const TPrinterSession& s) { return s.IsJob(); })) >= count;
  });
}

// Quiet means an empty backlog and a filed session for each accepted connection. It polls rather
// than waits on cv_, because a connection arriving in the backlog notifies nobody. The state is
// checked before the deadline, so a timeout of 0 still gives one real look.
bool TTcpPrinterDouble::WaitForQuiet(int timeoutMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    {
      std::lock_guard<std::mutex> g(m_);
      const bool waiting = !stopAccept_ && listenFd_ >= 0 && Readable(listenFd_, 0);
      if (!waiting && accepted_ == sessions_.size()) return true;
    }
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::vector<TPrinterSession> TTcpPrinterDouble::Sessions() {
  std::lock_guard<std::mutex> g(m_);
  return sessions_;
}

// Joins the jobs in accept order. Closing requests are gone, but requests sent before or within a
// job are still in it.
std::vector<uint8_t> TTcpPrinterDouble::JobBytes() {
  std::vector<uint8_t> out;
  for (const auto& s : Sessions())
    if (s.IsJob()) out.insert(out.end(), s.Bytes.begin(), s.Bytes.end());
  return out;
}

size_t TTcpPrinterDouble::JobCount() {
  size_t n = 0;
  for (const auto& s : Sessions()) n += s.IsJob() ? 1 : 0;
  return n;
}

// A connection that sent neither a job nor a status request is counted by neither this nor
// JobCount.
size_t TTcpPrinterDouble::ProbeCount() {
  size_t n = 0;
  for (const auto& s : Sessions()) n += !s.IsJob() && s.StatusRequests > 0 ? 1 : 0;
  return n;
}

int TTcpPrinterDouble::UnusedPort() { return RefusingLoopbackPort(); }

// ---- a print the UI thread waits for -----------------------------------------------

namespace {

constexpr int kUiTurns = 5;
constexpr uint32_t kNeverDeadlineMs = 500;
// Ten minutes, so that in the cancelling case the deadline does not end the wait before the cancel
// does.
constexpr uint32_t kEndlessDeadlineMs = 600000;

}  // namespace

// Sets up the three endings of a wait. The gate is built with 5 for two of them and with 1 << 30
// when the user cancels.
TUiWaitPrinter::TUiWaitPrinter(TAnswer answer) : Answer(answer), Gate(answer == UserCancels ? 1 << 30 : kUiTurns) {
  switch (answer) {
    case Confirms:
      Printer.HoldConfirmationsOn(&Gate);
      Wait.Gate = &Gate;
      break;
    case NeverAnswers:
      Printer.HoldAnswers();
      // Answers are held without the gate here, so the shortened deadline of 500 ms is what ends
      // the wait.
      TAppPrinterManager::SetConfirmDeadlineForTests(kNeverDeadlineMs);
      break;
    case UserCancels:
      Printer.HoldConfirmationsOn(&Gate);
      Wait.Gate = &Gate;
      // Captures this, so the object must stay at its address while Wait can call it. The cancel
      // comes only once the gate reports a held answer, not before the printer has been asked.
      Wait.CancelWhen = [this] { return Gate.Holding() > 0; };
      TAppPrinterManager::SetConfirmDeadlineForTests(kEndlessDeadlineMs);
      break;
  }
}

// The deadline is set through a static call and would outlast this object, so it is put back to 0.
// The gate is taken off the printer before the members are destroyed.
TUiWaitPrinter::~TUiWaitPrinter() {
  TAppPrinterManager::SetConfirmDeadlineForTests(0);
  Printer.HoldConfirmationsOn(nullptr);
  Printer.ReleaseAnswers();
}

// Wants one caption per print, each exactly one of the two texts, so a reworded caption in the
// program has to be changed here too. For Confirms with prints = 2, the gate must also have opened
// twice and timed out not once. NeverAnswers rests on the captions alone, as its printer has no
// gate.
bool TUiWaitPrinter::WaitedOffTheUiThread(int prints) const {
  if (static_cast<int>(Wait.Texts.size()) != prints) return false;
  for (const std::string& caption : Wait.Texts)
    if (caption != "Waiting for the printer..." && caption != "프린터의 확인을 기다리는 중...") return false;
  if (Answer == Confirms) return Gate.Opened() == prints && Gate.TimedOut() == 0;
  if (Answer == UserCancels) return Gate.Holds() == prints;
  return true;
}

std::string TUiWaitPrinter::Seen() const {
  std::string waits;
  for (const std::string& caption : Wait.Texts) waits += (waits.empty() ? "" : ", ") + caption;
  return "waits: [" + waits + "], answers held " + std::to_string(Gate.Holds()) + ", given after the UI turned " +
         std::to_string(Gate.Opened()) + ", never given " + std::to_string(Gate.TimedOut());
}

// ---- serial ------------------------------------------------------------------------

bool TSerialPrinterDouble::Available() { return !FindProgram("socat").empty(); }

// Has socat join two pseudo-terminals, reachable through links in a new folder: the program opens
// the one PortName gives, the double reads and writes host. A failure on the way returns early,
// without a reader thread.
TSerialPrinterDouble::TSerialPrinterDouble(TStatusScript script) : responder_(script) {
  // mkdtemp writes the final name into this buffer, so it has to be a writable array.
  char tmpl[] = "/tmp/varnel-serial-XXXXXX";
  if (!::mkdtemp(tmpl)) return;
  dir_ = tmpl;
  const std::string socat = FindProgram("socat");
  if (socat.empty()) return;
  const std::string a = "pty,raw,echo=0,link=" + dir_ + "/printer";
  const std::string b = "pty,raw,echo=0,link=" + dir_ + "/host";
  std::vector<char*> argv = {const_cast<char*>(socat.c_str()), const_cast<char*>(a.c_str()),
                             const_cast<char*>(b.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const int rc = posix_spawn(&socat_, socat.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    // The destructor signals and waits for socat_ only when it is above zero; after a failed spawn
    // the value it holds cannot be relied on.
    socat_ = -1;
    return;
  }
  const std::string host = dir_ + "/host";
  const std::string printer = PortName();
  // socat creates the links some time after it starts, so opening host at once could fail. Both
  // links are awaited, for at most 5 s.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  struct stat st {};
  while (std::chrono::steady_clock::now() < deadline &&
         (::stat(host.c_str(), &st) != 0 || ::stat(printer.c_str(), &st) != 0))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // O_NONBLOCK keeps a read from blocking the reader past stop_, and O_NOCTTY keeps the terminal
  // from becoming this process's controlling one.
  hostFd_ = ::open(host.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (hostFd_ < 0) return;
  // Raw mode passes bytes through as they are: no echo, no line buffering, no newline translation,
  // any of which would alter printer data.
  termios tio{};
  if (::tcgetattr(hostFd_, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::tcsetattr(hostFd_, TCSANOW, &tio);
  }
  reader_ = std::thread([this] { ReadLoop(); });
}

// The reader is joined before its descriptor is closed. waitpid then reaps socat, and the links go
// before the folder, since rmdir removes only an empty one.
TSerialPrinterDouble::~TSerialPrinterDouble() {
  stop_ = true;
  if (reader_.joinable()) reader_.join();
  if (hostFd_ >= 0) ::close(hostFd_);
  if (socat_ > 0) {
    ::kill(socat_, SIGTERM);
    int status = 0;
    ::waitpid(socat_, &status, 0);
  }
  if (!dir_.empty()) {
    ::unlink((dir_ + "/printer").c_str());
    ::unlink((dir_ + "/host").c_str());
    ::rmdir(dir_.c_str());
  }
}

void TSerialPrinterDouble::ReadLoop() {
  uint8_t buf[4096];
  while (!stop_) {
    // While reading is off the descriptor is not even polled, so the data stays queued; the sleep
    // keeps the loop from spinning.
    if (!reading_ || !Readable(hostFd_, 20)) {
      if (!reading_) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    const ssize_t n = ::read(hostFd_, buf, sizeof buf);
    // Nothing to read or a closed far end both land here. The pause avoids a busy loop, as poll
    // may keep reporting a hang-up.
    if (n <= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    std::vector<uint8_t> answer;
    {
      // Feed changes session_, which Bytes and the Wait calls read under the same lock. The answer
      // is written after the lock is released.
      std::lock_guard<std::mutex> g(m_);
      answer = responder_.Feed(buf, static_cast<size_t>(n), session_);
      cv_.notify_all();
    }
    if (!answer.empty()) [[maybe_unused]]
      ssize_t w = ::write(hostFd_, answer.data(), answer.size());
  }
}

// Takes effect at the reader's next turn; a read already under way still gets recorded.
void TSerialPrinterDouble::StopReading() { reading_ = false; }

// Writes on the host side, then waits until the bytes have passed through socat and sit unread at
// the printer end. FIONREAD counts without consuming, so the program can still read them. If the
// program takes them during the wait, the queue may never reach the full size and the result is
// false.
bool TSerialPrinterDouble::SendUnasked(const std::vector<uint8_t>& bytes, int timeoutMs) {
  if (hostFd_ < 0 || ::write(hostFd_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const int fd = ::open(PortName().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    int queued = 0;
    if (fd >= 0) {
      ::ioctl(fd, FIONREAD, &queued);
      ::close(fd);
    }
    if (queued >= static_cast<int>(bytes.size())) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Meant for use after StopReading: a running reader would empty the queue this looks at.
bool TSerialPrinterDouble::WaitForUnreadBytes(int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    int unread = 0;
    if (::ioctl(hostFd_, FIONREAD, &unread) == 0 && unread > 0) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

// Requests before the job are recorded in Bytes as well, at three bytes each. For size 10 and two
// such requests it waits for 16 bytes. Late requests are not allowed for and count towards size.
bool TSerialPrinterDouble::WaitForJobBytes(size_t size, int timeoutMs) {
  std::unique_lock<std::mutex> g(m_);
  return cv_.wait_for(g, std::chrono::milliseconds(timeoutMs),
                      [&] { return session_.Bytes.size() >= size + static_cast<size_t>(session_.StatusRequests) * 3; });
}

std::vector<uint8_t> TSerialPrinterDouble::Bytes() {
  std::lock_guard<std::mutex> g(m_);
  return session_.Bytes;
}

// Counts requests that came before any job data; later ones go to LateRequests.
int TSerialPrinterDouble::StatusRequests() {
  std::lock_guard<std::mutex> g(m_);
  return session_.StatusRequests;
}

// ---- CUPS ------------------------------------------------------------------------

namespace {

void WriteWhole(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] ssize_t n = ::write(fd, text.data(), text.size());
  ::close(fd);
}

// Returns the last max bytes, or an empty string if the file cannot be opened: of 5000 bytes with
// max 2000, those from offset 3000 on.
std::string ReadTail(const std::string& path, size_t max) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  ::close(fd);
  return text.size() > max ? text.substr(text.size() - max) : text;
}

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  // The path is empty when the scheduler gave up before making its folder.
  if (!path.empty()) std::filesystem::remove_all(path, ignored);
}

// The scheduler answers a request on its port.
bool SchedulerAnswers(const std::string& server, int port) {
  http_t* http = httpConnect2(server.c_str(), port, nullptr, AF_INET, HTTP_ENCRYPTION_NEVER, 1, 1000, nullptr);
  if (!http) return false;
  ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_DEFAULT);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ipp_t* response = cupsDoRequest(http, request, "/");
  // Any reply will do, even an IPP error such as no default printer being set; what matters is
  // that the scheduler speaks. cupsDoRequest has freed the request by now.
  const bool answered = response != nullptr;
  ippDelete(response);
  httpClose(http);
  return answered;
}

}  // namespace

// Starts a cupsd with all its files in a new folder, then points this process's CUPS calls at it
// and waits for it to answer. An empty problem_ afterwards means it is running.
TCupsScheduler::TCupsScheduler() {
  // The second try gives the full path, as /usr/sbin is often not in an ordinary user's PATH.
  const std::string cupsd = !FindProgram("cupsd").empty() ? FindProgram("cupsd") : FindProgram("/usr/sbin/cupsd");
  if (cupsd.empty()) {
    problem_ = "cupsd is not installed (./scripts/install-deps installs it)";
    return;
  }
  char tmpl[] = "/tmp/varnel-cupsd-XXXXXX";
  if (!::mkdtemp(tmpl)) {
    problem_ = "no folder for the scheduler";
    return;
  }
  dir_ = tmpl;
  ::chmod(dir_.c_str(), 0755);
  // The folders have to exist before cupsd starts, since the configuration below names them.
  for (const char* sub : {"etc", "spool", "cache", "state", "tmp", "log"}) ::mkdir((dir_ + "/" + sub).c_str(), 0755);
  ::chmod((dir_ + "/tmp").c_str(), 01777);
  // Chosen before cupsd runs, because the number has to be written into its configuration.
  port_ = FreeLoopbackPort();
  WriteWhole(dir_ + "/etc/cupsd.conf", "LogLevel warn\n"
                                        "Listen 127.0.0.1:" + std::to_string(port_) + "\n"
                                        "Browsing No\n"
                                        "WebInterface No\n"
                                        "DefaultAuthType None\n"
                                        "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
                                        "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n"
                                        "</Policy>\n");
  WriteWhole(dir_ + "/etc/cups-files.conf", "ServerRoot " + dir_ + "/etc\n"
                                             "RequestRoot " + dir_ + "/spool\n"
                                             "CacheDir " + dir_ + "/cache\n"
                                             "StateDir " + dir_ + "/state\n"
                                             "TempDir " + dir_ + "/tmp\n"
                                             "Printcap " + dir_ + "/state/printcap\n"
                                             "ErrorLog " + dir_ + "/log/error_log\n"
                                             "AccessLog " + dir_ + "/log/access_log\n"
                                             "PageLog " + dir_ + "/log/page_log\n");
  const std::string conf = dir_ + "/etc/cupsd.conf", files = dir_ + "/etc/cups-files.conf";
  // -f keeps cupsd in the foreground, so pid_ is the server itself and not a parent that exits at
  // once.
  std::vector<char*> argv = {const_cast<char*>(cupsd.c_str()), const_cast<char*>("-f"), const_cast<char*>("-c"),
                             const_cast<char*>(conf.c_str()),  const_cast<char*>("-s"), const_cast<char*>(files.c_str()),
                             nullptr};
  const std::string out = dir_ + "/log/stdout";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Has to follow the line that opens standard output, as it copies that descriptor; the actions
  // run in the order they were added.
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  const int rc = posix_spawn(&pid_, cupsd.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    pid_ = -1;
    problem_ = "cupsd could not be started";
    return;
  }
  // Every CUPS call of this process goes to it: this thread's now, every
  // later thread's through the environment.
  ::setenv("CUPS_SERVER", Server().c_str(), 1);
  ::setenv("IPP_PORT", std::to_string(port_).c_str(), 1);
  cupsSetServer(Server().c_str());
  ippSetPort(port_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  for (;;) {
    if (SchedulerAnswers("127.0.0.1", port_)) return;
    int status = 0;
    // This call reaps the ended child, so pid_ is cleared: the destructor must not signal a number
    // the system may have given to another process.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      problem_ = "cupsd ended at its start";
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      // pid_ stays set here, so the destructor still stops the process.
      problem_ = "cupsd did not answer within 30 s";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Reached only by the two breaks. It adds up to 2000 bytes from each of the two logs to the
  // reason.
  problem_ += ": " + ReadTail(out, 2000) + ReadTail(dir_ + "/log/error_log", 2000);
}

// cupsd is stopped and reaped before its folder is removed, as it writes there while it runs. The
// server and port of the CUPS library go back to their defaults.
TCupsScheduler::~TCupsScheduler() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  ::unsetenv("CUPS_SERVER");
  ::unsetenv("IPP_PORT");
  cupsSetServer(nullptr);
  ippSetPort(0);
  RemoveTree(dir_);
}

std::string TCupsScheduler::Server() const { return "127.0.0.1:" + std::to_string(port_); }

namespace {

// Names the queue and does not choose the connection, which AdminRequest makes from the current
// CUPS settings. The encoding escapes characters in the name, so a space becomes %20.
std::string PrinterUri(const std::string& name) {
  char uri[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s", name.c_str());
  return uri;
}

// Takes over the request: cupsDoRequest frees it, and the path without a connection deletes it
// here.
bool AdminRequest(ipp_t* request, std::string& problem) {
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1, 10000, nullptr);
  if (!http) {
    ippDelete(request);
    problem = "no CUPS scheduler is running";
    return false;
  }
  ippDelete(cupsDoRequest(http, request, "/admin/"));
  httpClose(http);
  // The IPP success codes run up to this one, so a request granted with substituted attributes
  // still passes.
  if (cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
    problem = std::string("CUPS refused the queue: ") + cupsLastErrorString();
    return false;
  }
  return true;
}

}  // namespace

// A raw queue has no filters, so the job's bytes reach the device unchanged. Accepting jobs and
// being idle are set explicitly, as a queue needs both to take a job and print it. Whether it
// worked is kept in created_, the reason in problem_.
TCupsRawQueue::TCupsRawQueue(const std::string& name, const std::string& deviceUri) : name_(name) {
  ipp_t* req = ippNewRequest(IPP_OP_CUPS_ADD_MODIFY_PRINTER);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, PrinterUri(name).c_str());
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "ppd-name", nullptr, "raw");
  ippAddString(req, IPP_TAG_PRINTER, IPP_TAG_URI, "device-uri", nullptr, deviceUri.c_str());
  ippAddBoolean(req, IPP_TAG_PRINTER, "printer-is-accepting-jobs", 1);
  ippAddInteger(req, IPP_TAG_PRINTER, IPP_TAG_ENUM, "printer-state", IPP_PSTATE_IDLE);
  created_ = AdminRequest(req, problem_);
}

// Pausing stops printing, while jobs can still be queued.
bool TCupsRawQueue::Stop() {
  if (!created_) return false;
  ipp_t* req = ippNewRequest(IPP_OP_PAUSE_PRINTER);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, PrinterUri(name_).c_str());
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  std::string ignored;
  return AdminRequest(req, ignored);
}

// Deletes only a queue that was created here. It has to run before the TCupsScheduler is
// destroyed, since that clears the server settings AdminRequest connects by.
TCupsRawQueue::~TCupsRawQueue() {
  if (!created_) return;
  ipp_t* req = ippNewRequest(IPP_OP_CUPS_DELETE_PRINTER);
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, PrinterUri(name_).c_str());
  ippAddString(req, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  std::string ignored;
  AdminRequest(req, ignored);
}

}  // namespace varnel::test
