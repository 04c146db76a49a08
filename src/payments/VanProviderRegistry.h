#pragma once
// Card-terminal providers by id. The key of an id is the id trimmed and in
// lower case. Filled once at start-up (TVanBootstrap), read afterwards.
#include <string>
#include <vector>

#include "payments/VanProviderIntf.h"

namespace varnel {

class TVanProviderRegistry {
 public:
  // A second registration of the same key replaces the first.
  static void RegisterProvider(const std::string& providerId, TVanProviderFactory factory);
  // A new provider, not initialised; raises "Unknown VAN provider: %s" with
  // the id as passed in.
  static IVanProviderRef CreateProvider(const std::string& providerId);
  static bool IsRegistered(const std::string& providerId);
  // The keys in the order they were first registered.
  static std::vector<std::string> RegisteredIds();
  // Forgets every factory (tests).
  static void Clear();

  static std::string KeyOf(const std::string& providerId);
};

}  // namespace varnel
