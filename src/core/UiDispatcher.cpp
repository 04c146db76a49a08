/*
 * Hands out the current dispatcher through one atomic pointer, which starts at an inline one that
 * runs each function at once on the calling thread.
 */
#include "core/UiDispatcher.h"

#include <atomic>

namespace varnel {

namespace {

class TInlineDispatcher final : public IUiDispatcher {
 public:
  void SendSync(const std::function<void()>& fn) override { fn(); }
  void Post(std::function<void()> fn) override { fn(); }
  void ProcessPending() override {}
};

TInlineDispatcher g_inline;
std::atomic<IUiDispatcher*> g_dispatcher{&g_inline};

}  // namespace

IUiDispatcher& UiDispatcher() { return *g_dispatcher.load(); }

// The pointer is not owned: a dispatcher must outlive its installation.
void SetUiDispatcher(IUiDispatcher* dispatcher) { g_dispatcher.store(dispatcher ? dispatcher : &g_inline); }

bool UiDispatcherInstalled() { return g_dispatcher.load() != &g_inline; }

}  // namespace varnel
