#include "printing/PrintConfirmation.h"

#include <algorithm>

#include "printing/AppPrinterManager.h"

namespace varnel {

namespace {

// What a printer may say before it was asked anything.
constexpr size_t kTalkBeforeRequestLimit = 64 * 1024;

}  // namespace

const TPrintBytes& TPrintConfirmation::Trailer() {
  static const TPrintBytes trailer = {0x10, 0x04, 0x01, 0x10, 0x04, 0x02, 0x10, 0x04, 0x04};
  return trailer;
}

TPrintBytes TPrintConfirmation::WithTrailer(const TPrintBytes& job) {
  TPrintBytes stream;
  stream.reserve(job.size() + Trailer().size());
  stream.insert(stream.end(), job.begin(), job.end());
  stream.insert(stream.end(), Trailer().begin(), Trailer().end());
  return stream;
}

namespace {

// The end offset of every real-time status request, scanned as a printer scans.
template <typename TOnRequest>
void ScanStatusRequests(const uint8_t* data, size_t size, TOnRequest onRequest) {
  for (size_t i = 0; i + 2 < size;) {
    if (data[i] == 0x10 && data[i + 1] == 0x04 && data[i + 2] >= 1 && data[i + 2] <= 4) {
      onRequest(i + 3);
      i += 3;
    } else {
      ++i;
    }
  }
}

}  // namespace

size_t TPrintConfirmation::CountStatusRequests(const uint8_t* data, size_t size) {
  size_t count = 0;
  ScanStatusRequests(data, size, [&](size_t) { ++count; });
  return count;
}

TPrintConfirmation::TPrintConfirmation(const TPrintBytes& stream) {
  ScanStatusRequests(stream.data(), stream.size(), [&](size_t end) { requestEnds_.push_back(end); });
  expected_ = requestEnds_.size();
  firstRequestAt_ = requestEnds_.empty() ? stream.size() : requestEnds_.front() - 3;
}

void TPrintConfirmation::Feed(const uint8_t* data, size_t size, size_t sentSoFar) {
  const size_t asked =
      static_cast<size_t>(std::upper_bound(requestEnds_.begin(), requestEnds_.end(), sentSoFar) - requestEnds_.begin());
  if (asked == 0 && state_ == TConfirmState::Waiting) {
    // Nothing was asked yet: the printer's own talk, bounded so that one
    // that never stops is no printer.
    dropped_ += size;
    if (dropped_ > kTalkBeforeRequestLimit) state_ = TConfirmState::Garbled;
    return;
  }
  for (size_t i = 0; i < size && state_ != TConfirmState::Garbled; ++i) {
    // Once every answer came, a further byte means the answers were not what they seemed.
    if (state_ != TConfirmState::Waiting || !IsStatusByte(data[i]) || received_ >= asked) {
      state_ = TConfirmState::Garbled;
      return;
    }
    last_[0] = last_[1];
    last_[1] = last_[2];
    last_[2] = data[i];
    if (++received_ < expected_) continue;
    // The last three answer the trailer: printer status, offline cause, paper sensor.
    std::string text;
    state_ = TAppPrinterManager::InterpretStatusBytes(3, last_[0], last_[1], last_[2], text) ? TConfirmState::Stopped
                                                                                             : TConfirmState::Confirmed;
    statusText_ = text;
  }
}

}  // namespace varnel
