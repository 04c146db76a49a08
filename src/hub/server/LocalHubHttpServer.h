#pragma once
// The main terminal's hub: a small HTTP server on every local address of the
// hub port ("multi_pos_hub_port", 12021 by default) that sub terminals call
// for the tables, edit locks, table orders and interim bills under
// "/hub/v1/". Only approved device tokens are accepted (compared in constant
// time). Health and the edit locks are answered from memory on the reader
// threads; every other route runs, one at a time, on the UI thread through
// the dispatcher, in turns (HubUiTurns.h): one hub turn at a time is queued
// there, so the UI's own work runs between two of them; the devices take
// the turns in rotation, and a request that found no turn within
// kUiTurnWaitMs is answered 503 "hub_busy" with nothing done. The body is
// parsed, and a write's lines read and judged, on the reader thread before
// the UI thread takes the request up; a write is then checked again in a
// second UI turn and stored on the reader thread, on a writing connection
// of its own that takes turns with the UI thread's (so the largest order
// holds no UI turn for long); the answer is made into text there after.
//
// Before a body is read, its framing (one Content-Length, or chunked alone),
// its size (1 MiB) and the token are checked; refusals carry "ok": false and
// their "err"; a body that is not JSON answers 400 "invalid_json" and a
// failure inside a route 500 "internal_error" (the details, the parser's
// and the database's text among them, go to the log only). The
// transport (HubHttpTransport.h) bounds connections, time and readers.
//
// The operations are called on the UI thread. The main's stop begins with
// BeginStop: from then on a table-order write (create, update, append) is
// answered 503 "hub_stopping" with nothing stored, also one that came before
// and has not begun its store, so the sub keeps its cart; a write whose store
// had begun is stored, answered and its kitchen ticket queued as before.
// Reads, health and the edit locks are served until Stop, and Start refuses.
// Stop takes at most 4000 ms and
// serves waiting UI-thread calls meanwhile (they are answered 503
// "hub_stopping"); a stop that times out keeps the server until a later stop
// sees its listener end, and Start refuses until then. A stop that ends
// ends the main's stop begun too (a later Start serves again).
#include <string>

namespace varnel {

class TLocalHubHttpServer {
 public:
  static constexpr int kDefaultPort = 12021;
  static constexpr int kStopBudgetMs = 4000;
  static constexpr int kStartWaitMs = 1500;
  static constexpr int kInterimBillMaxAgeMs = 10000;
  // The longest a request waits for a turn on the UI thread before it is
  // answered 503 "hub_busy" with nothing done (below the subs' own time-out).
  static constexpr int kUiTurnWaitMs = 10000;

  // True when the hub runs, also when it ran already.
  static bool Start(std::string& errorText);
  // The main's stop began: no new write is taken (see above). Idempotent.
  static void BeginStop();
  static void Stop();
  // Not stopping, and the listener is active.
  static bool IsRunning();
  // A server is there: running, or kept by a stop that timed out.
  static bool HasServer();
  // Reloads the approved devices, the store, this terminal's id and the port.
  static void RefreshAuthSnapshot();
  // The port listened on; 0 when stopped.
  static int ActivePort();
  static std::string BuildStartErrorText(const std::string& err, int port);
};

}  // namespace varnel
