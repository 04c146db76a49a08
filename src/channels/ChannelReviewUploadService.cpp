#include "channels/ChannelReviewUploadService.h"

namespace varnel {

bool TChannelReviewUploadService::IsRunning() { return false; }

bool TChannelReviewUploadService::HasMoreThanOneBatch() { return false; }

void TChannelReviewUploadService::StartUpload(TOnDone, int) {}

}  // namespace varnel
