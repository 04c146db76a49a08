#include "payments/VanProviderRegistry.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <stdexcept>

#include "core/StrUtils.h"

namespace varnel {

namespace {

struct TRegistryState {
  std::mutex Lock;
  std::map<std::string, TVanProviderFactory> Factories;
  std::vector<std::string> Order;
};

TRegistryState& State() {
  static TRegistryState state;
  return state;
}

}  // namespace

std::string TVanProviderRegistry::KeyOf(const std::string& providerId) { return LowerAscii(TrimText(providerId)); }

void TVanProviderRegistry::RegisterProvider(const std::string& providerId, TVanProviderFactory factory) {
  if (!factory) throw std::invalid_argument("VAN provider factory is required: " + providerId);
  std::string key = KeyOf(providerId);
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  if (s.Factories.find(key) == s.Factories.end()) s.Order.push_back(key);
  s.Factories[key] = std::move(factory);
}

IVanProviderRef TVanProviderRegistry::CreateProvider(const std::string& providerId) {
  TVanProviderFactory factory;
  {
    auto& s = State();
    std::lock_guard<std::mutex> guard(s.Lock);
    auto it = s.Factories.find(KeyOf(providerId));
    if (it == s.Factories.end()) throw std::runtime_error("Unknown VAN provider: " + providerId);
    factory = it->second;
  }
  IVanProviderRef provider = factory();
  if (!provider) throw std::runtime_error("Unknown VAN provider: " + providerId);
  return provider;
}

bool TVanProviderRegistry::IsRegistered(const std::string& providerId) {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  return s.Factories.find(KeyOf(providerId)) != s.Factories.end();
}

std::vector<std::string> TVanProviderRegistry::RegisteredIds() {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  return s.Order;
}

void TVanProviderRegistry::Clear() {
  auto& s = State();
  std::lock_guard<std::mutex> guard(s.Lock);
  s.Factories.clear();
  s.Order.clear();
}

}  // namespace varnel
