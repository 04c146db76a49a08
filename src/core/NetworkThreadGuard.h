#pragma once
// Outgoing network transfers never run on the UI thread: a peer that accepts
// a connection and never answers would hold the screen for as long as it
// likes. Every HTTP client of the program, and every printer link (TCP,
// serial, spooler), asks here before it sends a byte, so no caller can bring
// a transfer back onto the UI thread unnoticed.
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace varnel {

// Raised instead of a transfer the UI thread asked for.
class ETransferOnUiThread : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TUiThreadTransferRule {
  Warn,    // log the transfer and let it run
  Refuse,  // log it and raise ETransferOnUiThread instead (the program's rule)
};

// On the UI thread: logs "<client>: transfer on the UI thread: <target>",
// remembers it and, under the rule Refuse, raises. Elsewhere it does nothing.
// target is the method and address; the query is never logged (it may carry
// a token).
void CheckTransferOffUiThread(std::string_view client, std::string_view method, std::string_view url);

void SetUiThreadTransferRule(TUiThreadTransferRule rule);
TUiThreadTransferRule UiThreadTransferRule();

// Every transfer the UI thread asked for since the last call, as logged
// (tests fail on any).
std::vector<std::string> TakeUiThreadTransfers();

// Tests of a client itself (the HTTP clients, an API call, a worker's body)
// drive it straight from the test thread, as the worker that owns it would:
// while this lives, the guard takes the creating thread for a worker. Tests
// of callers (services, screens) never use it.
class TPlayWorkerForTests {
 public:
  TPlayWorkerForTests();
  ~TPlayWorkerForTests();
  TPlayWorkerForTests(const TPlayWorkerForTests&) = delete;
  TPlayWorkerForTests& operator=(const TPlayWorkerForTests&) = delete;

 private:
  bool previous_;
};

}  // namespace varnel
