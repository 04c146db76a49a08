#pragma once
// The multi-terminal types live in their own module (hub/types).
#include "hub/types/MultiPosTypes.h"
