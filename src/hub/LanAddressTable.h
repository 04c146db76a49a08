#pragma once
// This PC's IPv4 interface addresses and its host name, as the multi-terminal
// setup reads them: the system provider asks getifaddrs and gethostname;
// tests install their own rows. Any thread; the provider is swapped only
// while no worker reads it (at start-up or in a test's set-up).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace varnel {

// One interface address, its four bytes in memory (network) order.
using TIpv4Bytes = std::array<uint8_t, 4>;

class ILanAddressProvider {
 public:
  virtual ~ILanAddressProvider() = default;
  // Every IPv4 interface address in the system's order; false with the
  // system's error code when the table cannot be read.
  virtual bool ListIpv4(std::vector<TIpv4Bytes>& rows, int& errorCode) = 0;
  // The host name; empty when it cannot be read.
  virtual std::string HostName() = 0;
};

ILanAddressProvider& LanAddressProvider();
// Not owned; nullptr restores the system provider.
void SetLanAddressProvider(ILanAddressProvider* provider);

}  // namespace varnel
