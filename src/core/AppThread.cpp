#include "core/AppThread.h"

namespace varnel {

namespace {
// Static initialisation runs on the thread that later enters main.
const std::thread::id g_mainThreadId = std::this_thread::get_id();
}  // namespace

std::thread::id MainThreadId() { return g_mainThreadId; }

bool IsMainThread() { return std::this_thread::get_id() == g_mainThreadId; }

}  // namespace varnel
