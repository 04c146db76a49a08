#pragma once
// The sync workers' way onto the UI thread; the coupon sync shares it, so it
// lives in core.
#include "core/WorkerUiCall.h"
