#pragma once
// The upload of collected delivery-platform reviews to the back office.
// The sending itself comes with the back-office channel routes; until then
// a start sends nothing and collected reviews stay "local_only".
#include <functional>

namespace varnel {

class TChannelReviewUploadService {
 public:
  using TOnDone = std::function<void()>;
  static constexpr int kBatchSize = 50;

  static bool IsRunning();
  // More than one batch (50) waits.
  static bool HasMoreThanOneBatch();
  // Starts an upload of up to batchSize waiting rows unless one runs, a
  // cool-down is active, the POS is not signed in or nothing is pending;
  // onDone is called on the UI thread when a started upload ends.
  static void StartUpload(TOnDone onDone, int batchSize);
};

}  // namespace varnel
