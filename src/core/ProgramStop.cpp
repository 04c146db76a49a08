/*
 * Holds one atomic flag that stays set after the first request until the test reset clears it.
 */
#include "core/ProgramStop.h"

#include <atomic>

namespace varnel {

namespace {
std::atomic<bool> g_stopRequested{false};
}  // namespace

void RequestProgramStop() { g_stopRequested.store(true); }

bool ProgramStopRequested() { return g_stopRequested.load(); }

void ResetProgramStopForTests() { g_stopRequested.store(false); }

}  // namespace varnel
