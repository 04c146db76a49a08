#pragma once
// The colour type lives in the core, so that Qt-free code (the menu colour
// texts of the catalog) shares it; controls keep including it from here.
#include "core/AppColor.h"
