/*
 * Lists the machine's IPv4 addresses and host name through a provider that can be replaced at run
 * time, with the system's own as fallback.
 */
#include "hub/LanAddressTable.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>

#include "core/StrUtils.h"

namespace varnel {

namespace {

class TSystemLanAddressProvider final : public ILanAddressProvider {
 public:
  bool ListIpv4(std::vector<TIpv4Bytes>& rows, int& errorCode) override {
    rows.clear();
    errorCode = 0;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
      errorCode = errno;
      return false;
    }
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
      // An interface may have no address at all. Loopback is not filtered out.
      if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
      const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
      TIpv4Bytes bytes{};
      std::memcpy(bytes.data(), &in->sin_addr.s_addr, bytes.size());
      rows.push_back(bytes);
    }
    ::freeifaddrs(list);
    return true;
  }

  std::string HostName() override {
    char host[HOST_NAME_MAX + 1] = {};
    // One byte is held back, so a truncated name still ends in zero.
    if (::gethostname(host, sizeof host - 1) != 0) return std::string();
    return TrimText(host);
  }
};

TSystemLanAddressProvider g_system;
std::atomic<ILanAddressProvider*> g_provider{nullptr};

}  // namespace

// An installed provider is not owned and must outlive its use; nullptr restores the system one.
ILanAddressProvider& LanAddressProvider() {
  ILanAddressProvider* p = g_provider.load();
  return p ? *p : g_system;
}

void SetLanAddressProvider(ILanAddressProvider* provider) { g_provider.store(provider); }

}  // namespace varnel
