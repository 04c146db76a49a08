#pragma once
// The back-office services the main window drives. The menu catalog sync,
// the remaining-quantity sync and the sales restore live in backoffice/sync.
// The sales upload, runtime policy, AI policy, launch telemetry, sign-in,
// avatar, update check, download and notices have modules of their own.
#include "backoffice/AiPolicyService.h"
#include "backoffice/AppUpdateClient.h"
#include "backoffice/AppUpdateDownloadService.h"
#include "backoffice/OperatorNoticeService.h"
