#include "hub/server/HubHttpTransport.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include "core/AppClock.h"
#include "core/StrUtils.h"

namespace varnel {

using TSteady = std::chrono::steady_clock;

// Follows the chunk framing of a body as its bytes are read, so that a chunk
// size beyond the limit fails the read before the reader waits for its data.
// It only watches: the library decodes the body, and a framing this watch
// does not follow ends the watch, never the request.
class TChunkWatch {
 public:
  void Start(size_t limit) {
    *this = TChunkWatch();
    limit_ = limit;
    state_ = TState::Size;
  }
  void Stop() { state_ = TState::Off; }
  // False once the sizes announced so far exceed the limit.
  bool Feed(const char* data, size_t n) {
    for (size_t i = 0; i < n && state_ != TState::Off; ++i) {
      const char ch = data[i];
      switch (state_) {
        case TState::Size: {
          const int digit = HexDigit(ch);
          if (digit >= 0 && !sizeEnded_) {
            size_ = size_ * 16 + static_cast<size_t>(digit);
            ++digits_;
            if (size_ > limit_ || total_ + size_ > limit_) return false;
          } else if (ch == '\n') {
            if (digits_ == 0 || size_ == 0) {
              state_ = TState::Off;  // the last chunk, or no size this watch reads
            } else {
              total_ += size_;
              left_ = size_;
              state_ = TState::Data;
            }
            size_ = 0;
            digits_ = 0;
            sizeEnded_ = false;
          } else if (digits_ > 0 || (ch != ' ' && ch != '\t')) {
            sizeEnded_ = true;  // an extension or the line's end
          }
          break;
        }
        case TState::Data: {
          const size_t skip = std::min(left_, n - i);
          left_ -= skip;
          i += skip - 1;
          if (left_ == 0) state_ = TState::DataEnd;
          break;
        }
        case TState::DataEnd:
          if (ch == '\n') state_ = TState::Size;
          break;
        case TState::Off:
          break;
      }
    }
    return true;
  }

 private:
  enum class TState { Off, Size, Data, DataEnd };
  static int HexDigit(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
  }

  TState state_ = TState::Off;
  size_t limit_ = 0;
  size_t total_ = 0;
  size_t size_ = 0;
  size_t digits_ = 0;
  bool sizeEnded_ = false;
  size_t left_ = 0;
};

struct THubHttpTransport::TConnection {
  int Fd = -1;
  std::string Address;
  // Received and not yet consumed: In[Pos..].
  std::string In;
  size_t Pos = 0;
  bool HasFirstByte = false;
  // It has shown an approved device's token (kept by the thread that owns
  // the connection; the slot below is the connections lock's).
  bool Approved = false;
  TSteady::time_point IdleUntil{};   // the first byte, while none came
  TSteady::time_point HeadUntil{};   // the whole head
  TSteady::time_point RequestUntil{};
  TSteady::time_point DrainUntil{};
  // The current answer's deadline, set by its first write.
  TSteady::time_point AnswerUntil{};
  bool AnswerStarted = false;
  // The device the current request speaks for (the head check's verdict).
  std::string Device;
  size_t Served = 0;
  // The bytes the current request consumed, and whether it went over.
  size_t Consumed = 0;
  bool BudgetExceeded = false;
  // The current request's head ends at this many consumed bytes; a chunked
  // body after it is watched.
  size_t HeadBytes = 0;
  TChunkWatch Chunks;
  // Under the connections lock.
  bool Registered = false;
  bool Answering = false;
  bool Closed = false;
  bool CloseAfter = false;
  enum class TSlot { None, Unauthenticated, Approved };
  TSlot Slot = TSlot::None;
  std::string SlotDevice;
  // Waiting in the watcher, in evictable_ under WaitSeq.
  bool Evictable = false;
  uint64_t WaitSeq = 0;
  // Its slot went to a newcomer: the watcher lets it go.
  bool Evicted = false;

  size_t Buffered() const { return In.size() - Pos; }
  bool HeadComplete() const { return In.find("\r\n\r\n", Pos) != std::string::npos; }
  void Compact() {
    if (Pos == 0) return;
    In.erase(0, Pos);
    Pos = 0;
  }
};

namespace {

using TConnection = THubHttpTransport::TConnection;

constexpr size_t kRecvChunk = 16384;
constexpr int kDrainMs = 1000;
constexpr size_t kMaxDraining = 256;
// A ready request waits this long at most for a reader that is just
// finishing its answer; then it is told the hub is busy.
constexpr int kReadyWaitMs = 100;

// The connection the calling reader thread is serving, and its transport.
thread_local TConnection* t_currentConnection = nullptr;
thread_local THubHttpTransport* t_currentTransport = nullptr;

// Rounded up: a wait that ends a fraction of a millisecond before its
// deadline would find the deadline not yet passed (a timed-out body read as
// a bad request).
int MsUntil(TSteady::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - TSteady::now()).count();
  return left <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left, 1 << 30));
}

// Waits for the descriptor; false on time-out or error.
bool PollFor(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int r = ::poll(&p, 1, timeoutMs);
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

// The numeric address and port of one end of the socket (getpeername or getsockname).
void Endpoint(int fd, int (*name)(int, sockaddr*, socklen_t*), std::string& ip, int& port) {
  ip.clear();
  port = 0;
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (name(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return;
  char host[NI_MAXHOST] = {};
  char serv[NI_MAXSERV] = {};
  if (::getnameinfo(reinterpret_cast<const sockaddr*>(&addr), len, host, sizeof host, serv, sizeof serv,
                    NI_NUMERICHOST | NI_NUMERICSERV) == 0) {
    ip = host;
    port = std::atoi(serv);
  }
}

const char* StatusText(int status) {
  switch (status) {
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

// Receives what is there without waiting, up to limit bytes in the buffer;
// false when the client closed or the socket failed.
bool ReceiveAvailable(TConnection& c, size_t limit) {
  char buf[kRecvChunk];
  while (c.Buffered() < limit) {
    const ssize_t n = ::recv(c.Fd, buf, std::min(sizeof buf, limit - c.Buffered()), MSG_DONTWAIT);
    if (n > 0) {
      c.In.append(buf, static_cast<size_t>(n));
      if (c.HeadComplete()) return true;
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK;
  }
  return true;
}

// The request about to be read has its whole head buffered: where the head
// ends, and whether its body comes in chunks (the watch follows them then).
void WatchBody(TConnection& c, size_t maxBody) {
  c.Chunks.Stop();
  const size_t end = c.In.find("\r\n\r\n", c.Pos);
  if (end == std::string::npos) {
    c.HeadBytes = std::string::npos;
    return;
  }
  c.HeadBytes = end + 4 - c.Pos;
  const std::string_view head(c.In.data() + c.Pos, end + 2 - c.Pos);
  for (size_t at = head.find("\r\n"); at != std::string_view::npos && at + 2 < head.size();) {
    const size_t next = head.find("\r\n", at + 2);
    const std::string_view line = head.substr(at + 2, next - at - 2);
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos && SameTextAscii(TrimText(line.substr(0, colon)), "Transfer-Encoding") &&
        SameTextAscii(TrimText(line.substr(colon + 1)), "chunked"))
      c.Chunks.Start(maxBody);
    at = next;
  }
}

// The non-empty pieces of text between the separators, trimmed of blanks
// and tabs, as the HTTP library splits a request line and a target.
std::vector<std::string_view> SplitPieces(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  size_t begin = 0;
  for (size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != separator) continue;
    std::string_view piece = text.substr(begin, i - begin);
    while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t')) piece.remove_prefix(1);
    while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t')) piece.remove_suffix(1);
    if (!piece.empty()) pieces.push_back(piece);
    begin = i + 1;
  }
  return pieces;
}

// The request line and headers of the whole head buffered at c.In[c.Pos..],
// read as the HTTP library reads them (no body): false for a head it would
// answer 400, so that the head check never judges what the library refuses.
bool ParseHead(const TConnection& c, httplib::Request& req) {
  const size_t end = c.In.find("\r\n\r\n", c.Pos);
  if (end == std::string::npos) return false;
  const std::string_view head(c.In.data() + c.Pos, end + 2 - c.Pos);
  const size_t lineEnd = head.find("\r\n");
  const std::vector<std::string_view> parts = SplitPieces(head.substr(0, lineEnd), ' ');
  if (parts.size() != 3) return false;
  static const std::set<std::string_view> kMethods{"GET",     "HEAD",    "POST",  "PUT",   "DELETE",
                                                   "CONNECT", "OPTIONS", "TRACE", "PATCH", "PRI"};
  if (!kMethods.count(parts[0]) || (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0")) return false;
  req.method = std::string(parts[0]);
  req.target = std::string(parts[1]);
  req.version = std::string(parts[2]);
  const std::vector<std::string_view> query = SplitPieces(parts[1], '?');
  if (query.size() > 2) return false;
  req.path = query.empty() ? std::string() : httplib::detail::decode_url(std::string(query[0]), false);
  for (size_t at = lineEnd; at + 2 < head.size();) {
    const size_t next = head.find("\r\n", at + 2);
    const std::string_view header = head.substr(at + 2, next - at - 2);
    const size_t colon = header.find(':');
    if (colon == std::string_view::npos) return false;
    // The library reads header values percent-decoded.
    req.headers.emplace(std::string(header.substr(0, colon)),
                        httplib::detail::decode_url(TrimText(header.substr(colon + 1)), false));
    at = next;
  }
  return true;
}

// One connection's bytes for cpp-httplib: what the watcher received first,
// then the socket, until the request's deadline; each write bounded by the
// write time-out, and the answer's writes together by its deadline.
class THubSocketStream final : public httplib::Stream {
 public:
  THubSocketStream(TConnection& c, int writeTimeoutMs, int answerDeadlineMs, size_t budget)
      : c_(c), writeTimeoutMs_(writeTimeoutMs), answerDeadlineMs_(answerDeadlineMs), budget_(budget) {}

  bool is_readable() const override {
    return c_.Buffered() > 0 || PollFor(c_.Fd, POLLIN, MsUntil(c_.RequestUntil));
  }
  bool is_writable() const override { return PollFor(c_.Fd, POLLOUT, writeTimeoutMs_); }

  ssize_t read(char* ptr, size_t size) override {
    if (size == 0) return 0;
    if (c_.BudgetExceeded) return -1;
    if (c_.Consumed >= budget_) {
      c_.BudgetExceeded = true;
      return -1;
    }
    size = std::min(size, budget_ - c_.Consumed);
    if (c_.Buffered() == 0) {
      c_.In.clear();
      c_.Pos = 0;
      if (!PollFor(c_.Fd, POLLIN, MsUntil(c_.RequestUntil))) return -1;
      char buf[kRecvChunk];
      ssize_t n;
      do {
        n = ::recv(c_.Fd, buf, sizeof buf, 0);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) return n < 0 ? -1 : 0;
      c_.In.assign(buf, static_cast<size_t>(n));
    }
    const size_t n = std::min(size, c_.Buffered());
    std::memcpy(ptr, c_.In.data() + c_.Pos, n);
    c_.Pos += n;
    const size_t before = c_.Consumed;
    c_.Consumed += n;
    // What this read took of the body (beyond the head) goes past the watch.
    if (c_.Consumed > c_.HeadBytes) {
      const size_t from = std::max(before, c_.HeadBytes) - before;
      if (!c_.Chunks.Feed(ptr + from, n - from)) c_.BudgetExceeded = true;
    }
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    const auto now = TSteady::now();
    if (!c_.AnswerStarted) {
      c_.AnswerStarted = true;
      c_.AnswerUntil = now + std::chrono::milliseconds(answerDeadlineMs_);
    }
    // A client reading a byte now and then keeps no reader past the answer's deadline.
    const auto deadline = std::min(now + std::chrono::milliseconds(writeTimeoutMs_), c_.AnswerUntil);
    for (;;) {
      if (!PollFor(c_.Fd, POLLOUT, MsUntil(deadline))) return -1;
      const ssize_t n = ::send(c_.Fd, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n >= 0) return n;
      if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    }
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { Endpoint(c_.Fd, ::getpeername, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { Endpoint(c_.Fd, ::getsockname, ip, port); }

  socket_t socket() const override { return c_.Fd; }

 private:
  TConnection& c_;
  int writeTimeoutMs_;
  int answerDeadlineMs_;
  size_t budget_;
};

}  // namespace

namespace {
std::mutex g_limitsLock;
THubHttpLimits g_limits;
// The transport whose workers run, for the tests' look at its slots.
std::mutex g_runningLock;
THubHttpTransport* g_running = nullptr;
}  // namespace

THubHttpLimits HubHttpLimitsForStart() {
  std::lock_guard<std::mutex> g(g_limitsLock);
  return g_limits;
}

void SetHubHttpLimitsForTests(const THubHttpLimits& limits) {
  std::lock_guard<std::mutex> g(g_limitsLock);
  g_limits = limits;
}

void ResetHubHttpLimitsForTests() { SetHubHttpLimitsForTests(THubHttpLimits{}); }

// The library's accept loop hands each accepted socket to this queue; it is
// admitted at once on the accept thread, never queued.
class THubHttpTransport::TAcceptQueue final : public httplib::TaskQueue {
 public:
  explicit TAcceptQueue(THubHttpTransport& owner) : owner_(owner) { owner_.StartWorkers(); }
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override { owner_.StopWorkers(); }

 private:
  THubHttpTransport& owner_;
};

THubHttpTransport::THubHttpTransport(const THubHttpLimits& limits) : limits_(limits) {
  limits_.ReaderThreads = std::max<size_t>(1, limits_.ReaderThreads);
  limits_.MaxReadersPerAddress = std::clamp<size_t>(limits_.MaxReadersPerAddress, 1, limits_.ReaderThreads);
  limits_.KeepAliveMaxCount = std::max<size_t>(1, limits_.KeepAliveMaxCount);
  limits_.MaxConnections = std::max<size_t>(2, limits_.MaxConnections);
  limits_.MaxUnauthenticatedConnections =
      std::clamp<size_t>(limits_.MaxUnauthenticatedConnections, 1, limits_.MaxConnections - 1);
  limits_.MaxUnauthenticatedPerAddress =
      std::clamp<size_t>(limits_.MaxUnauthenticatedPerAddress, 1, limits_.MaxUnauthenticatedConnections);
  limits_.MaxConnectionsPerDevice = std::clamp<size_t>(limits_.MaxConnectionsPerDevice, 1,
                                                       limits_.MaxConnections - limits_.MaxUnauthenticatedConnections);
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  new_task_queue = [this] { return new TAcceptQueue(*this); };
  // Address reuse after a restart, but never a second live listener on the port.
  set_socket_options([](socket_t sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  });
  set_idle_interval(0, 200000);  // the accept loop wakes every 200 ms
  set_payload_max_length(limits_.MaxBodyBytes);
  set_keep_alive_max_count(limits_.KeepAliveMaxCount);
  set_keep_alive_timeout(std::max(1, limits_.KeepAliveIdleMs / 1000));
  set_read_timeout(limits_.RequestDeadlineMs / 1000, (limits_.RequestDeadlineMs % 1000) * 1000);
  set_write_timeout(limits_.WriteTimeoutMs / 1000, (limits_.WriteTimeoutMs % 1000) * 1000);
  failures_ = std::make_unique<THubAddressFailures>(limits_.RefusalHoldStepMs, limits_.RefusalHoldMaxMs);
}

THubHttpTransport::~THubHttpTransport() {
  StopWorkers();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

bool THubHttpTransport::BindAll(int port) {
  if (!bind_to_port("0.0.0.0", port)) return false;
  // The library listens with a backlog of five: sixteen subs connecting at
  // the same moment would have their SYNs dropped and wait a second or more.
  ::listen(svr_sock_, SOMAXCONN);
  return true;
}

void THubHttpTransport::Wake() {
  const uint64_t one = 1;
  if (::write(wakeFd_, &one, sizeof one) < 0) {
    // Already signalled (the counter is full): the watcher wakes anyway.
  }
}

void THubHttpTransport::CloseConnections() {
  closing_ = true;
  {
    std::lock_guard<std::mutex> g(connectionsLock_);
    for (TConnection* c : connections_)
      if (!c->Answering && !c->Closed) {
        ::shutdown(c->Fd, SHUT_RDWR);
        c->Closed = true;
      }
  }
  Wake();
}

size_t THubHttpTransport::OpenConnectionCount() const {
  std::lock_guard<std::mutex> g(connectionsLock_);
  return connections_.size();
}

THubConnectionCounts THubHttpTransport::Counts() const {
  std::lock_guard<std::mutex> g(connectionsLock_);
  return THubConnectionCounts{unauthenticated_, approved_, evicted_};
}

THubConnectionCounts THubHttpTransport::RunningCountsForTests() {
  std::lock_guard<std::mutex> g(g_runningLock);
  return g_running ? g_running->Counts() : THubConnectionCounts{};
}

bool THubHttpTransport::BeginAnswer() {
  TConnection* c = t_currentConnection;
  THubHttpTransport* self = t_currentTransport;
  if (!c || !self) return true;
  std::lock_guard<std::mutex> g(self->connectionsLock_);
  if (c->Closed) return false;
  c->Answering = true;
  return true;
}

void THubHttpTransport::CloseAfterAnswer() {
  if (TConnection* c = t_currentConnection) c->CloseAfter = true;
}

bool THubHttpTransport::RequestBudgetExceeded() {
  const TConnection* c = t_currentConnection;
  return c && c->BudgetExceeded;
}

bool THubHttpTransport::RequestDeadlinePassed() {
  const TConnection* c = t_currentConnection;
  return c && TSteady::now() >= c->RequestUntil;
}

void THubHttpTransport::Forget(TConnection& c) {
  std::lock_guard<std::mutex> g(connectionsLock_);
  if (!c.Registered) return;
  c.Registered = false;
  connections_.erase(&c);
  ReleaseSlotLocked(c);
}

void THubHttpTransport::ReleaseSlotLocked(TConnection& c) {
  if (c.Evictable) {
    evictable_.erase(c.WaitSeq);
    c.Evictable = false;
  }
  const auto down = [](std::map<std::string, size_t>& taken, const std::string& key) {
    if (auto it = taken.find(key); it != taken.end() && --it->second == 0) taken.erase(it);
  };
  if (c.Slot == TConnection::TSlot::Unauthenticated) {
    --unauthenticated_;
    down(unauthenticatedPerAddress_, c.Address);
  } else if (c.Slot == TConnection::TSlot::Approved) {
    --approved_;
    down(approvedPerDevice_, c.SlotDevice);
  }
  c.Slot = TConnection::TSlot::None;
  c.SlotDevice.clear();
}

void THubHttpTransport::MakeEvictableLocked(TConnection& c) {
  if (!c.Registered || c.Evicted || c.Evictable || c.Slot != TConnection::TSlot::Unauthenticated) return;
  c.WaitSeq = ++waitSeq_;
  evictable_.emplace(c.WaitSeq, &c);
  c.Evictable = true;
}

bool THubHttpTransport::Claim(TConnection& c) {
  std::lock_guard<std::mutex> g(connectionsLock_);
  if (c.Evicted) return false;
  if (c.Evictable) {
    evictable_.erase(c.WaitSeq);
    c.Evictable = false;
  }
  return true;
}

bool THubHttpTransport::EvictLocked(const std::string* address) {
  TConnection* victim = nullptr;
  if (address) {
    for (const auto& [seq, c] : evictable_)
      if (c->Address == *address) {
        victim = c;
        break;
      }
  } else {
    // Oldest first: of addresses with as many waiting, the one waiting longest.
    std::map<std::string, size_t> waiting;
    for (const auto& [seq, c] : evictable_) ++waiting[c->Address];
    size_t most = 0;
    for (const auto& [seq, c] : evictable_)
      if (const size_t n = waiting[c->Address]; n > most) {
        most = n;
        victim = c;
      }
  }
  if (!victim) return false;
  victim->Evicted = true;
  ReleaseSlotLocked(*victim);
  ++evicted_;
  return true;
}

bool THubHttpTransport::Approve(TConnection& c, const std::string& device) {
  std::lock_guard<std::mutex> g(connectionsLock_);
  if (!c.Registered || c.Evicted) return false;
  if (c.Slot == TConnection::TSlot::Approved && c.SlotDevice == device) return true;
  const auto it = approvedPerDevice_.find(device);
  const size_t ofDevice = it == approvedPerDevice_.end() ? 0 : it->second;
  const size_t own = c.Slot == TConnection::TSlot::Approved ? 1 : 0;
  if (ofDevice >= limits_.MaxConnectionsPerDevice ||
      approved_ - own >= limits_.MaxConnections - limits_.MaxUnauthenticatedConnections)
    return false;
  ReleaseSlotLocked(c);
  ++approved_;
  ++approvedPerDevice_[device];
  c.Slot = TConnection::TSlot::Approved;
  c.SlotDevice = device;
  c.Approved = true;
  return true;
}

bool THubHttpTransport::process_and_close_socket(socket_t sock) {
  Admit(sock);
  return true;
}

void THubHttpTransport::Admit(int fd) {
  if (closing_) {
    ::close(fd);
    return;
  }
  int yes = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
  if (limits_.SendBufferBytes > 0)
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &limits_.SendBufferBytes, sizeof limits_.SendBufferBytes);
  auto c = std::make_shared<TConnection>();
  c->Fd = fd;
  int port = 0;
  Endpoint(fd, ::getpeername, c->Address, port);
  // Its head is due soon, idle or not: nothing it has shown yet earns it more.
  c->IdleUntil = c->HeadUntil = TSteady::now() + std::chrono::milliseconds(limits_.HeadDeadlineMs);
  bool admitted = false;
  bool evicted = false;
  {
    std::lock_guard<std::mutex> g(connectionsLock_);
    const auto fromAddress = [&] {
      const auto it = unauthenticatedPerAddress_.find(c->Address);
      return it == unauthenticatedPerAddress_.end() ? size_t{0} : it->second;
    };
    // A newcomer is judged: the longest waiting goes for it.
    if (fromAddress() >= limits_.MaxUnauthenticatedPerAddress)
      evicted = EvictLocked(&c->Address);
    else if (unauthenticated_ >= limits_.MaxUnauthenticatedConnections)
      evicted = EvictLocked(nullptr);
    if (fromAddress() < limits_.MaxUnauthenticatedPerAddress &&
        unauthenticated_ < limits_.MaxUnauthenticatedConnections) {
      ++unauthenticatedPerAddress_[c->Address];
      ++unauthenticated_;
      c->Slot = TConnection::TSlot::Unauthenticated;
      connections_.insert(c.get());
      c->Registered = true;
      admitted = true;
    }
  }
  if (evicted) Wake();
  if (admitted)
    Park(std::move(c));
  else
    Refuse(c, 503, "hub_busy");
}

void THubHttpTransport::Park(std::shared_ptr<TConnection> c) {
  {
    std::lock_guard<std::mutex> g(connectionsLock_);
    MakeEvictableLocked(*c);
  }
  {
    std::lock_guard<std::mutex> g(parkLock_);
    parkIncoming_.push_back(std::move(c));
  }
  Wake();
}

void THubHttpTransport::Hold(std::shared_ptr<TConnection> c, TSteady::time_point until) {
  {
    std::lock_guard<std::mutex> g(connectionsLock_);
    MakeEvictableLocked(*c);
  }
  {
    std::lock_guard<std::mutex> g(parkLock_);
    holdIncoming_.emplace_back(std::move(c), until);
  }
  Wake();
}

bool THubHttpTransport::Screen(const std::shared_ptr<TConnection>& c) {
  c->Device.clear();
  if (!headCheck_) return true;
  THubHeadVerdict verdict;
  httplib::Request head;
  if (!ParseHead(*c, head)) {
    verdict.Status = 400;
    verdict.Err = "bad_request";
  } else {
    try {
      verdict = headCheck_(head);
    } catch (...) {
      verdict = THubHeadVerdict{500, "internal_error", std::string()};
    }
  }
  if (verdict.Status == 0) {
    if (!verdict.Device.empty() && !Approve(*c, verdict.Device)) {
      Refuse(c, 503, "hub_busy");
      return false;
    }
    c->Device = verdict.Device;
    return true;
  }
  if (verdict.Status == 401) {
    const auto now = TSteady::now();
    // The refusals' windows run on the program's clock.
    const THubAddressFailures::TOutcome outcome = failures_->Record(
        c->Address, THubAddressFailures::TTime{} + std::chrono::milliseconds(GetTickCount64()));
    if (outcome.Report && refusalReport_) {
      try {
        refusalReport_(c->Address, outcome.RefusedBefore, outcome.AddressesUnreported);
      } catch (...) {
      }
    }
    if (outcome.HoldMs > 0) {
      Hold(c, now + std::chrono::milliseconds(outcome.HoldMs));
      return false;
    }
  }
  Refuse(c, verdict.Status, verdict.Err.c_str());
  return false;
}

void THubHttpTransport::Refuse(const std::shared_ptr<TConnection>& c, int status, const char* err) {
  const std::string body = std::string(R"({"ok":false,"err":")") + err + "\"}";
  const std::string answer = "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) +
                             "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  // A fresh socket's send buffer takes these few bytes whole.
  if (::send(c->Fd, answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
  }
  CloseWhenRead(c);
}

void THubHttpTransport::CloseWhenRead(const std::shared_ptr<TConnection>& c) {
  // Closing while the request is unread would reset the connection before
  // the client reads the answer: the watcher reads it away first.
  Forget(*c);
  ::shutdown(c->Fd, SHUT_WR);
  c->DrainUntil = TSteady::now() + std::chrono::milliseconds(kDrainMs);
  {
    std::lock_guard<std::mutex> g(parkLock_);
    drainIncoming_.push_back(c);
  }
  Wake();
}

void THubHttpTransport::StartWorkers() {
  std::unique_lock<std::mutex> g(poolLock_);
  if (workersStarted_) return;
  workersStarted_ = true;
  poolStop_ = false;
  watcherStop_ = false;
  watcher_ = std::thread([this] { WatcherLoop(); });
  for (size_t i = 0; i < limits_.ReaderThreads; ++i) readers_.emplace_back([this] { ReaderLoop(); });
  // The accept loop begins once this returns: on a loaded machine readers
  // that start late would have the first requests refused as busy.
  readersReady_.wait(g, [&] { return idleReaders_ >= readers_.size(); });
  std::lock_guard<std::mutex> r(g_runningLock);
  g_running = this;
}

void THubHttpTransport::StopWorkers() {
  {
    std::lock_guard<std::mutex> r(g_runningLock);
    if (g_running == this) g_running = nullptr;
  }
  {
    std::lock_guard<std::mutex> g(poolLock_);
    if (!workersStarted_) return;
    workersStarted_ = false;
    poolStop_ = true;
  }
  closing_ = true;
  poolCv_.notify_all();
  for (auto& t : readers_) t.join();
  readers_.clear();
  watcherStop_ = true;
  Wake();
  if (watcher_.joinable()) watcher_.join();
}

THubHttpTransport::THandOff THubHttpTransport::TryHandOff(const std::shared_ptr<TConnection>& c) {
  {
    std::lock_guard<std::mutex> g(poolLock_);
    if (poolStop_ || idleReaders_ <= handOff_.size()) return THandOff::NoReader;
    const auto held = [&](const std::map<std::string, size_t>& taken, const std::string& key) {
      const auto it = taken.find(key);
      return it == taken.end() ? size_t{0} : it->second;
    };
    if (held(readersPerAddress_, c->Address) >= limits_.MaxReadersPerAddress) return THandOff::AddressShare;
    if (!c->Device.empty() && held(readersPerDevice_, c->Device) >= limits_.MaxReadersPerAddress)
      return THandOff::AddressShare;
    ++readersPerAddress_[c->Address];
    if (!c->Device.empty()) ++readersPerDevice_[c->Device];
    handOff_.push_back(c);
  }
  poolCv_.notify_one();
  return THandOff::Handed;
}

void THubHttpTransport::ReaderLoop() {
  std::unique_lock<std::mutex> g(poolLock_);
  for (bool served = false;; served = true) {
    ++idleReaders_;
    readersReady_.notify_one();
    // A request may be waiting for this reader, or for its address's share:
    // both are free again by now.
    if (served) Wake();
    poolCv_.wait(g, [&] { return !handOff_.empty() || poolStop_; });
    --idleReaders_;
    if (handOff_.empty()) return;
    std::shared_ptr<TConnection> c = std::move(handOff_.front());
    handOff_.pop_front();
    // Read here: once served, the connection may be handed to another reader.
    std::string device = c->Device;
    g.unlock();
    Serve(c, device);
    g.lock();
    if (auto it = readersPerAddress_.find(c->Address); it != readersPerAddress_.end() && --it->second == 0)
      readersPerAddress_.erase(it);
    if (auto it = readersPerDevice_.find(device); !device.empty() && it != readersPerDevice_.end() && --it->second == 0)
      readersPerDevice_.erase(it);
  }
}

void THubHttpTransport::Serve(const std::shared_ptr<TConnection>& c, std::string& readerDevice) {
  // A request within the limits never consumes more than this, chunk
  // framing of small chunks included.
  const size_t budget = limits_.MaxHeadBytes + 2 * limits_.MaxBodyBytes + 65536;
  for (;;) {
    THubSocketStream stream(*c, limits_.WriteTimeoutMs, limits_.AnswerDeadlineMs, budget);
    c->Consumed = 0;
    c->BudgetExceeded = false;
    c->AnswerStarted = false;
    WatchBody(*c, limits_.MaxBodyBytes);
    const bool closeAfter = c->Served + 1 >= limits_.KeepAliveMaxCount || closing_;
    bool closedByClient = false;
    t_currentConnection = c.get();
    t_currentTransport = this;
    const bool ok = process_request(stream, closeAfter, closedByClient,
                                    [](httplib::Request& req) { req.ranges.clear(); });
    t_currentConnection = nullptr;
    t_currentTransport = nullptr;
    ++c->Served;
    bool closed = false;
    {
      std::lock_guard<std::mutex> g(connectionsLock_);
      c->Answering = false;
      closed = c->Closed;
    }
    if (c->CloseAfter && ok && !closed) {
      // The body may still be arriving.
      CloseWhenRead(c);
      return;
    }
    if (!ok || closedByClient || closeAfter || c->CloseAfter || closed || closing_) {
      Forget(*c);
      ::shutdown(c->Fd, SHUT_RDWR);
      ::close(c->Fd);
      return;
    }
    c->Compact();
    const auto now = TSteady::now();
    if (c->HeadComplete()) {
      // A request sent behind the last one is judged as any other.
      c->RequestUntil = now + std::chrono::milliseconds(limits_.RequestDeadlineMs);
      if (!Screen(c)) return;
      if (c->Device != readerDevice) {
        std::lock_guard<std::mutex> g(poolLock_);
        if (auto it = readersPerDevice_.find(readerDevice);
            !readerDevice.empty() && it != readersPerDevice_.end() && --it->second == 0)
          readersPerDevice_.erase(it);
        if (!c->Device.empty()) ++readersPerDevice_[c->Device];
        readerDevice = c->Device;
      }
      continue;
    }
    c->HasFirstByte = c->Buffered() > 0;
    c->RequestUntil = now + std::chrono::milliseconds(limits_.RequestDeadlineMs);
    const auto headUntil = now + std::chrono::milliseconds(limits_.HeadDeadlineMs);
    if (c->Approved) {
      c->IdleUntil = now + std::chrono::milliseconds(limits_.KeepAliveIdleMs);
      c->HeadUntil = c->HasFirstByte ? headUntil : TSteady::time_point::max();
    } else {
      c->IdleUntil = c->HeadUntil = headUntil;
    }
    Park(c);
    return;
  }
}

void THubHttpTransport::WatcherLoop() {
  std::vector<std::shared_ptr<TConnection>> parked, draining;
  std::vector<std::pair<std::shared_ptr<TConnection>, TSteady::time_point>> ready, held;
  std::vector<pollfd> fds;
  auto closeNow = [this](const std::shared_ptr<TConnection>& c) {
    Forget(*c);
    ::close(c->Fd);
  };
  while (!watcherStop_) {
    {
      std::lock_guard<std::mutex> g(parkLock_);
      for (auto& c : parkIncoming_) parked.push_back(std::move(c));
      parkIncoming_.clear();
      for (auto& h : holdIncoming_) held.push_back(std::move(h));
      holdIncoming_.clear();
      for (auto& c : drainIncoming_) {
        if (draining.size() < kMaxDraining)
          draining.push_back(std::move(c));
        else
          ::close(c->Fd);
      }
      drainIncoming_.clear();
    }
    auto now = TSteady::now();
    // Ready requests first, oldest first, to the readers free now.
    {
      std::vector<std::pair<std::shared_ptr<TConnection>, TSteady::time_point>> still;
      for (auto& [c, until] : ready) {
        if (closing_) {
          closeNow(c);
          continue;
        }
        const THandOff handOff = TryHandOff(c);
        if (handOff == THandOff::Handed) continue;
        // One over its address's share waits here, holding no reader, for
        // one of its own to finish, until its request's deadline.
        if (handOff == THandOff::AddressShare && now >= until && now < c->RequestUntil) until = c->RequestUntil;
        if (now >= until)
          Refuse(c, 503, "hub_busy");
        else
          still.emplace_back(std::move(c), until);
      }
      ready.swap(still);
    }
    // Refusals held back, once their time has come.
    {
      std::vector<std::pair<std::shared_ptr<TConnection>, TSteady::time_point>> still;
      for (auto& [c, until] : held) {
        bool evicted;
        {
          std::lock_guard<std::mutex> g(connectionsLock_);
          evicted = c->Evicted;
        }
        // One let go for a newcomer learns nothing of its token.
        if (closing_ || evicted)
          closeNow(c);
        else if (now >= until)
          Refuse(c, 401, "unauthorized");
        else
          still.emplace_back(std::move(c), until);
      }
      held.swap(still);
    }
    TSteady::time_point next = now + std::chrono::milliseconds(200);
    for (const auto& r : ready) next = std::min(next, r.second);
    for (const auto& h : held) next = std::min(next, h.second);
    fds.clear();
    fds.push_back(pollfd{wakeFd_, POLLIN, 0});
    for (const auto& c : parked) {
      fds.push_back(pollfd{c->Fd, POLLIN, 0});
      next = std::min(next, c->HasFirstByte ? std::min(c->RequestUntil, c->HeadUntil) : c->IdleUntil);
    }
    for (const auto& c : draining) {
      fds.push_back(pollfd{c->Fd, POLLIN, 0});
      next = std::min(next, c->DrainUntil);
    }
    const int r = ::poll(fds.data(), fds.size(), MsUntil(next));
    if (r < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) {
      uint64_t count = 0;
      if (::read(wakeFd_, &count, sizeof count) < 0) {
      }
    }
    now = TSteady::now();
    std::vector<std::shared_ptr<TConnection>> stillParked;
    for (size_t i = 0; i < parked.size(); ++i) {
      const auto& c = parked[i];
      bool closed, evicted;
      {
        std::lock_guard<std::mutex> g(connectionsLock_);
        closed = c->Closed;
        evicted = c->Evicted;
      }
      if (closing_ || closed) {
        closeNow(c);
        continue;
      }
      if (evicted) {
        Refuse(c, 503, "hub_busy");
        continue;
      }
      if (fds[1 + i].revents & (POLLIN | POLLHUP | POLLERR)) {
        const bool open = ReceiveAvailable(*c, limits_.MaxHeadBytes + 1);
        if (c->Buffered() > 0 && !c->HasFirstByte) {
          c->HasFirstByte = true;
          c->RequestUntil = now + std::chrono::milliseconds(limits_.RequestDeadlineMs);
          if (c->Approved) c->HeadUntil = now + std::chrono::milliseconds(limits_.HeadDeadlineMs);
        }
        if (c->HeadComplete()) {
          if (!Claim(*c)) {
            Refuse(c, 503, "hub_busy");
            continue;
          }
          if (Screen(c) && TryHandOff(c) != THandOff::Handed)
            ready.emplace_back(c, now + std::chrono::milliseconds(kReadyWaitMs));
          continue;
        }
        if (!open) {
          closeNow(c);
          continue;
        }
        if (c->Buffered() > limits_.MaxHeadBytes) {
          Refuse(c, 431, "request_head_too_large");
          continue;
        }
      }
      if (!c->HasFirstByte && now >= c->IdleUntil) {
        closeNow(c);
        continue;
      }
      if (c->HasFirstByte && now >= std::min(c->RequestUntil, c->HeadUntil)) {
        Refuse(c, 408, "request_timeout");
        continue;
      }
      stillParked.push_back(c);
    }
    const size_t drainBase = 1 + parked.size();
    parked.swap(stillParked);
    std::vector<std::shared_ptr<TConnection>> stillDraining;
    for (size_t i = 0; i < draining.size(); ++i) {
      const auto& c = draining[i];
      bool done = now >= c->DrainUntil || watcherStop_;
      if (!done && (fds[drainBase + i].revents & (POLLIN | POLLHUP | POLLERR))) {
        char buf[kRecvChunk];
        const ssize_t n = ::recv(c->Fd, buf, sizeof buf, MSG_DONTWAIT);
        done = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
      }
      if (done)
        ::close(c->Fd);
      else
        stillDraining.push_back(c);
    }
    draining.swap(stillDraining);
  }
  {
    std::lock_guard<std::mutex> g(parkLock_);
    for (auto& c : parkIncoming_) parked.push_back(std::move(c));
    parkIncoming_.clear();
    for (auto& h : holdIncoming_) held.push_back(std::move(h));
    holdIncoming_.clear();
    for (auto& c : drainIncoming_) draining.push_back(std::move(c));
    drainIncoming_.clear();
  }
  for (const auto& c : parked) closeNow(c);
  for (const auto& r : ready) closeNow(r.first);
  for (const auto& h : held) closeNow(h.first);
  for (const auto& c : draining) ::close(c->Fd);
}

}  // namespace varnel
