#pragma once
// Whether a printer confirmed a job: after the job's bytes the program sends
// the real-time status requests DLE EOT 1, 2 and 4, which an ESC/POS printer
// answers only once it has taken everything before them. Each answer is one
// byte with fixed bits (bits 1 and 4 set, bits 0 and 7 clear). A printer also
// answers the requests that happen to lie inside the job's bytes (raster
// rows), so the answers expected are those plus the three of the trailer.
// Anything else on the line is no confirmation: a byte that is no status,
// an answer too many, or an answer before the request it would answer was
// sent. What the printer says before the first request went out (a status
// it reports on its own when the connection opens, which the transport
// waits for before it sends that request) answers nothing and is dropped.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "printing/PrinterEncoding.h"

namespace varnel {

enum class TConfirmState {
  Waiting,    // answers still missing
  Confirmed,  // every answer came, the printer is online
  Stopped,    // every answer came, the printer took the job and is stopped (cover open, paper out)
  Garbled     // the line carried something that is no answer
};

class TPrintConfirmation {
 public:
  // DLE EOT 1, 2 and 4, sent after the job.
  static const TPrintBytes& Trailer();
  // The job's bytes followed by the trailer.
  static TPrintBytes WithTrailer(const TPrintBytes& job);
  // Real-time status requests (DLE EOT n, n from 1 to 4) a printer reads in
  // these bytes, scanned as it scans them.
  static size_t CountStatusRequests(const uint8_t* data, size_t size);
  static bool IsStatusByte(uint8_t b) { return (b & 0x93) == 0x12; }

  // stream: exactly what goes to the printer, the trailer included.
  explicit TPrintConfirmation(const TPrintBytes& stream);

  // What the printer sent since the job's connection (or port) was cleared,
  // with how much of the stream had gone out by then.
  void Feed(const uint8_t* data, size_t size, size_t sentSoFar);
  // Bytes dropped because they came before the first request went out.
  size_t Dropped() const { return dropped_; }
  TConfirmState State() const { return state_; }
  // Where the stream's first status request starts (its size when none).
  size_t FirstRequestAt() const { return firstRequestAt_; }
  size_t Expected() const { return expected_; }
  size_t Received() const { return received_; }
  // The printer's status text when Stopped.
  const std::string& StatusText() const { return statusText_; }

 private:
  // Where each request of the stream ends: an answer needs its request sent.
  std::vector<size_t> requestEnds_;
  size_t firstRequestAt_ = 0;
  size_t expected_ = 0;
  size_t received_ = 0;
  size_t dropped_ = 0;
  uint8_t last_[3] = {0, 0, 0};
  TConfirmState state_ = TConfirmState::Waiting;
  std::string statusText_;
};

}  // namespace varnel
