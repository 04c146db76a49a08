#pragma once
// Receipt printers for tests. A loopback TCP printer on an ephemeral port that
// records every byte of every connection and answers the real-time status
// requests (DLE EOT n) wherever they come, before, inside or after a job,
// with scripted bytes, noise or silence; it reads all at once, one byte at a
// pace, never, or a few bytes before it resets the connection. A serial
// printer behind a socat pty pair answers the same way; and a CUPS scheduler
// of the test's own with a raw queue pointed at the TCP printer.
#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "printing/PrinterTypes.h"
#include "support/RecordingUserWait.h"
#include "support/UiTurnGate.h"

namespace varnel::test {

// The store's receipt printer ("p-receipt", "Counter") as the TCP printer
// double on the port: the profile, and the profile stored.
TPrinterProfile TcpReceiptPrinter(int port);
void UseTcpReceiptPrinter(int port);
// The store's kitchen printer ("p-kitchen", "Hot kitchen", route "hot") as
// the TCP printer double on the port.
TPrinterProfile TcpKitchenPrinter(int port);
// A setting for the manager's dispatch: the TCP printer double on the port,
// and a serial printer on the port name at 115200 baud.
TPrinterSetting TcpPrinterSetting(int port);
TPrinterSetting SerialPrinterSetting(const std::string& port);

// How a double answers DLE EOT n: a byte per n (1 to 4), or nothing at all;
// and how the TCP double reads a connection.
struct TStatusScript {
  bool Silent = false;
  std::map<uint8_t, uint8_t> Replies = {{1, 0x12}, {2, 0x12}, {3, 0x12}, {4, 0x12}};
  // Each request answered with this many bytes of noise instead (none a status byte at first).
  size_t NoiseBytes = 0;
  // Each answer sent this many times.
  int AnswerTimes = 1;
  // Reads this many bytes of a connection, then resets it (0: never).
  size_t ResetAfterBytes = 0;
  // Takes the connection and never reads from it.
  bool NeverRead = false;
  // Reads one byte, then waits this long (0: reads what is there).
  int ReadPaceMs = 0;
  // Sent unasked once the sender's first bytes are there, before any is
  // read: a printer reporting its status as a connection opens, as late as
  // it could (a drain when the connection opens misses it).
  std::vector<uint8_t> TalksFirst{};
  // Sent unasked the moment the connection is accepted, before the sender
  // could have asked anything: a printer reporting its status as a
  // connection opens, as early as it can.
  std::vector<uint8_t> SaysOnAccept{};
  // Once the sender ends its side, the last answer is sent once more, in a
  // read of its own after all the others, before the double ends its side.
  bool AnswersAgainAtTheEnd = false;
  // Once the sender ends its side, the double keeps its own open (the
  // session is counted then) until the sender drops the connection or the
  // double goes; with a pause of 0 or more, it sends its last answer once
  // more that long after the sender's end.
  bool KeepsConnectionOpen = false;
  int AnswersAgainAfterEndMs = -1;

  static TStatusScript Online();
  static TStatusScript CoverOpen();
  static TStatusScript PaperOut();
  // Every request answered with the same byte.
  static TStatusScript SameByte(uint8_t b);
  static TStatusScript Quiet();
  static TStatusScript Noise(size_t bytes);
  static TStatusScript AnswersTwice();
  static TStatusScript ResetsAfter(size_t bytes);
  static TStatusScript NeverReads();
  static TStatusScript OneBytePer(int ms);
  static TStatusScript TalkingFirst(std::vector<uint8_t> bytes);
  // This script, saying the bytes as each connection is accepted.
  TStatusScript SayingOnAccept(std::vector<uint8_t> bytes) const;
  static TStatusScript AnsweringAgainAtTheEnd();
  // Online, keeping its side open after the sender's end; answering once
  // more that long after it (below 0: never).
  static TStatusScript KeepingTheConnectionOpen(int answersAgainAfterMs = -1);
};

// What one connection (or, for the serial printer, one open) carried.
struct TPrinterSession {
  // Everything read; for a TCP job, without the status requests after its
  // last byte (they are not printed), which ConfirmRequests counts.
  std::vector<uint8_t> Bytes;
  uint64_t StartTick = 0;  // AppClock tick at accept
  size_t Number = 0;       // connections counted from 0 in the order accepted
  int StatusRequests = 0;  // before the job's first byte
  int LateRequests = 0;    // from the job's first byte on (inside it or after it)
  int ConfirmRequests = 0;
  bool Reset = false;      // the double reset the connection
  // More than status requests: a print job.
  bool IsJob() const { return Bytes.size() > static_cast<size_t>(StatusRequests) * 3; }
};

// Answers the status requests wherever they come in a stream, as a printer
// does in real time; every byte is kept.
class TStatusResponder {
 public:
  explicit TStatusResponder(const TStatusScript& script) : script_(script) {}
  // Feeds received bytes; returns what to answer now.
  std::vector<uint8_t> Feed(const uint8_t* data, size_t size, TPrinterSession& session);
  // A TCP job's session ends: the status requests after its last byte leave Bytes.
  void EndSession(TPrinterSession& session) const;
  // The last answer given (empty before any).
  const std::vector<uint8_t>& LastAnswer() const { return lastAnswer_; }

 private:
  void Answer(uint8_t n, std::vector<uint8_t>& answer);

  TStatusScript script_;
  std::vector<uint8_t> lastAnswer_;
  bool jobStarted_ = false;
  std::vector<uint8_t> partial_;
  uint32_t noise_ = 0x5eed;
};

class TTcpPrinterDouble {
 public:
  explicit TTcpPrinterDouble(TStatusScript script = TStatusScript::Online());
  ~TTcpPrinterDouble();
  TTcpPrinterDouble(const TTcpPrinterDouble&) = delete;
  TTcpPrinterDouble& operator=(const TTcpPrinterDouble&) = delete;

  int Port() const { return port_; }
  void SetScript(const TStatusScript& script);
  // The script of one connection, counted from 0 in the order accepted;
  // the others keep the common one.
  void SetConnectionScript(size_t number, const TStatusScript& script);
  // Stops listening, so that connections are refused.
  void Refuse();
  // Keeps every answer back until released, so that a print waits for its
  // confirmation as long as the test needs; released, they go out in order.
  void HoldAnswers();
  void ReleaseAnswers();
  // Waits until a connection keeps answers back (HoldAnswers), so that its
  // sender waits for them; false on time-out.
  bool WaitForHeldAnswers(int timeoutMs = 10000);
  // From a job's first byte on, its answers wait until the UI thread has
  // turned as often as the gate asks: a print waits for its confirmation
  // while the screen goes on. When the gate's deadline passes first, or the
  // sender hangs up, they are never sent.
  void HoldConfirmationsOn(TUiTurnGate* gate);
  // Waits until this many connections have ended; false on time-out.
  bool WaitForSessions(size_t count, int timeoutMs = 5000);
  // Waits until this many print jobs have ended (a status check before a
  // job is a connection of its own, which WaitForSessions counts too).
  bool WaitForJobs(size_t count, int timeoutMs = 5000);
  // Waits until no connection waits to be accepted and every accepted one
  // has ended: once the sender returned, what it sent is in Sessions().
  bool WaitForQuiet(int timeoutMs = 5000);
  // The ended connections in the order they were accepted, which is the
  // order a sender printing one job after another sent them.
  std::vector<TPrinterSession> Sessions();
  // The bytes of every job connection, concatenated.
  std::vector<uint8_t> JobBytes();
  size_t JobCount();
  size_t ProbeCount();

  // A loopback port with nothing listening.
  static int UnusedPort();

 private:
  void AcceptLoop();
  void Serve(int fd, size_t number);

  int listenFd_ = -1;
  int refuseFd_ = -1;  // holds the port after Refuse
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> stopAccept_{false};
  std::atomic<bool> holdAnswers_{false};
  std::atomic<TUiTurnGate*> confirmGate_{nullptr};
  int holding_ = 0;  // connections keeping answers back, under m_
  std::thread acceptThread_;
  std::vector<std::thread> workers_;
  std::mutex m_;
  std::condition_variable cv_;
  TStatusScript script_;
  std::map<size_t, TStatusScript> connectionScripts_;
  std::vector<TPrinterSession> sessions_;
  size_t accepted_ = 0;
};

// The receipt printer of a print the UI thread asks for, and the user's wait
// it runs under (installed while this lives). The printer confirms each print
// once the UI loop has turned while it held the answer; or never answers, and
// the print meets a short deadline; or never answers, and the user cancels
// the wait once the printer holds the answer (the deadline far away).
class TUiWaitPrinter {
 public:
  enum TAnswer { Confirms, NeverAnswers, UserCancels };
  explicit TUiWaitPrinter(TAnswer answer);
  ~TUiWaitPrinter();
  TUiWaitPrinter(const TUiWaitPrinter&) = delete;
  TUiWaitPrinter& operator=(const TUiWaitPrinter&) = delete;

  int Port() const { return Printer.Port(); }
  TPrinterProfile Profile() const { return TcpReceiptPrinter(Port()); }
  // Stores it as the store's receipt printer.
  void UseAsReceiptPrinter() const { UseTcpReceiptPrinter(Port()); }
  // Each of the prints waited under the user's wait (no other wait came),
  // and each confirmed one came once the UI loop had turned.
  bool WaitedOffTheUiThread(int prints = 1) const;
  // What the check above saw, for its message.
  std::string Seen() const;

  const TAnswer Answer;
  TUiTurnGate Gate;
  TTcpPrinterDouble Printer;
  TRecordingUserWait Wait;
};

// socat joins two pseudo terminals; the program opens PortName(), the double
// the other end.
class TSerialPrinterDouble {
 public:
  explicit TSerialPrinterDouble(TStatusScript script = TStatusScript::Online());
  ~TSerialPrinterDouble();
  TSerialPrinterDouble(const TSerialPrinterDouble&) = delete;
  TSerialPrinterDouble& operator=(const TSerialPrinterDouble&) = delete;

  static bool Available();  // socat on PATH
  bool Started() const { return hostFd_ >= 0; }
  // A link to the pty the program prints to.
  std::string PortName() const { return dir_ + "/printer"; }
  // Stops reading, so that writes pile up and stall.
  void StopReading();
  // After StopReading: waits until bytes of a write wait unread here, so the
  // program's write is under way.
  bool WaitForUnreadBytes(int timeoutMs = 10000);
  // Waits until at least size job bytes arrived.
  bool WaitForJobBytes(size_t size, int timeoutMs = 5000);
  std::vector<uint8_t> Bytes();
  int StatusRequests();
  // Sends bytes the program has not asked for; true once they wait at its
  // end of the line (before it opens the port, they wait for it there).
  bool SendUnasked(const std::vector<uint8_t>& bytes, int timeoutMs = 5000);

 private:
  void ReadLoop();

  std::string dir_;
  pid_t socat_ = -1;
  int hostFd_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<bool> reading_{true};
  std::thread reader_;
  std::mutex m_;
  std::condition_variable cv_;
  TStatusResponder responder_;
  TPrinterSession session_;
};

// A CUPS scheduler of the test's own: cupsd as the user the test runs as,
// on a folder of its own and a loopback port held for the process, and every
// CUPS call of the process (any thread's) sent to it while it lives. Its
// folder is open for reading: a root scheduler runs its backends as lp.
class TCupsScheduler {
 public:
  TCupsScheduler();
  ~TCupsScheduler();
  TCupsScheduler(const TCupsScheduler&) = delete;
  TCupsScheduler& operator=(const TCupsScheduler&) = delete;
  // Empty once it answers; otherwise why not, with the end of its error log.
  const std::string& Problem() const { return problem_; }
  // "127.0.0.1:port".
  std::string Server() const;

 private:
  std::string dir_;
  int port_ = 0;
  pid_t pid_ = -1;
  std::string problem_;
};

// A raw CUPS queue (created and removed through the CUPS API).
class TCupsRawQueue {
 public:
  // Empty when it exists; otherwise why there is none (no scheduler, not allowed).
  TCupsRawQueue(const std::string& name, const std::string& deviceUri);
  ~TCupsRawQueue();
  const std::string& Problem() const { return problem_; }
  const std::string& Name() const { return name_; }
  // Stops the queue: it keeps taking jobs and starts none.
  bool Stop();

 private:
  std::string name_;
  std::string problem_;
  bool created_ = false;
};

}  // namespace varnel::test
