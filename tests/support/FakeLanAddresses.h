#pragma once
// This PC's interface addresses and host name as a test scripts them; it
// installs itself as the LAN address provider and restores the system one.
#include <mutex>
#include <string>
#include <vector>

#include "core/StrUtils.h"
#include "hub/LanAddressTable.h"

namespace varnel::test {

class TFakeLanAddresses final : public ILanAddressProvider {
 public:
  TFakeLanAddresses() { SetLanAddressProvider(this); }
  ~TFakeLanAddresses() override { SetLanAddressProvider(nullptr); }
  TFakeLanAddresses(const TFakeLanAddresses&) = delete;
  TFakeLanAddresses& operator=(const TFakeLanAddresses&) = delete;

  // Dotted addresses, in the table's order.
  void SetRows(const std::vector<std::string>& dotted) {
    std::lock_guard<std::mutex> g(lock_);
    rows_.clear();
    for (const std::string& text : dotted) {
      TIpv4Bytes bytes{};
      const std::vector<std::string> parts = SplitString(text, '.');
      for (size_t i = 0; i < bytes.size() && i < parts.size(); ++i)
        bytes[i] = static_cast<uint8_t>(TryStrToInt(parts[i]).value_or(0));
      rows_.push_back(bytes);
    }
    errorCode_ = 0;
  }
  // The table cannot be read: ListIpv4 fails with this code.
  void Fail(int errorCode) {
    std::lock_guard<std::mutex> g(lock_);
    errorCode_ = errorCode;
  }
  void SetHostName(const std::string& name) {
    std::lock_guard<std::mutex> g(lock_);
    hostName_ = name;
  }

  bool ListIpv4(std::vector<TIpv4Bytes>& rows, int& errorCode) override {
    std::lock_guard<std::mutex> g(lock_);
    rows = errorCode_ ? std::vector<TIpv4Bytes>() : rows_;
    errorCode = errorCode_;
    return errorCode_ == 0;
  }
  std::string HostName() override {
    std::lock_guard<std::mutex> g(lock_);
    return hostName_;
  }

 private:
  std::mutex lock_;
  std::vector<TIpv4Bytes> rows_;
  int errorCode_ = 0;
  std::string hostName_ = "COUNTER-PC";
};

}  // namespace varnel::test
