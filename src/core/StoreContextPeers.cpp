/*
 * Keeps one process-wide pointer to the installed peers in an atomic, so threads can read it while
 * it is swapped; the object is never deleted here.
 */
#include "core/StoreContextPeers.h"

#include <atomic>
#include <stdexcept>

namespace varnel {

namespace {
std::atomic<IStoreContextPeers*> g_peers{nullptr};
}  // namespace

void SetStoreContextPeers(IStoreContextPeers* peers) { g_peers.store(peers); }

IStoreContextPeers& StoreContextPeers() {
  IStoreContextPeers* p = g_peers.load();
  if (!p) throw std::logic_error("StoreContextService: the services of the other subsystems are not installed");
  return *p;
}

bool HasStoreContextPeers() { return g_peers.load() != nullptr; }

}  // namespace varnel
