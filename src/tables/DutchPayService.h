#pragma once
// Table amounts and split bills of a table order. What exists now: the
// remaining amount of a table, which the sale flow reads; quoting and
// building splits come with the split-bill work.
#include <cstdint>
#include <memory>
#include <string>

namespace varnel {

class TTableOrderRepository;

class TDutchPayService {
 public:
  // Without a repository the service makes and owns one; a given one stays the caller's.
  explicit TDutchPayService(TTableOrderRepository* repository = nullptr);
  ~TDutchPayService();
  TDutchPayService(const TDutchPayService&) = delete;
  TDutchPayService& operator=(const TDutchPayService&) = delete;

  // The remaining amount of the table's active order; 0 without one.
  int64_t GetRemainingAmountForTable(const std::string& tableId);

 private:
  TTableOrderRepository* repository_;
  std::unique_ptr<TTableOrderRepository> owned_;
};

}  // namespace varnel
