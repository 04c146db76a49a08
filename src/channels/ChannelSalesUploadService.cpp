#include "channels/ChannelSalesUploadService.h"

namespace varnel {

bool TChannelSalesUploadService::IsRunning() { return false; }

bool TChannelSalesUploadService::HasMoreThanOneBatch() { return false; }

void TChannelSalesUploadService::StartUpload(TOnDone, int) {}

}  // namespace varnel
