#pragma once
// Payment methods a store defines besides cash, card and points. A payment
// with one is stored under the code "custom:" followed by the method's id.
// Methods are retired by clearing their active flag, never deleted. Each
// write joins the caller's write transaction or commits its own.
#include <cstdint>
#include <string>
#include <vector>

namespace varnel {

struct TCustomPaymentMethod {
  std::string Id;
  std::string Name;
  int32_t SortOrder = 0;
  bool IsActive = false;
  bool OpensCashDrawer = false;
};

// Every method by sort order, then name, then id.
void ListCustomPaymentMethods(std::vector<TCustomPaymentMethod>& methods);
void ListActiveCustomPaymentMethods(std::vector<TCustomPaymentMethod>& methods);
// False with a cleared record for a blank id or a missing row.
bool GetCustomPaymentMethod(const std::string& id, TCustomPaymentMethod& method);
// Updates the row of the trimmed id, or inserts one (a new id when blank); gives the id used.
void SaveCustomPaymentMethod(const TCustomPaymentMethod& method, std::string& id);
void SetCustomPaymentMethodActive(const std::string& id, bool active);

// "custom:" and the trimmed id.
std::string CustomPaymentMethodCode(const std::string& id);
// The trimmed code is "custom:" in any case with at least one more character; id is the rest.
bool TryParseCustomPaymentMethodCode(const std::string& code, std::string& id);
bool IsCustomPaymentMethodCode(const std::string& code);
// What screens and receipts show for a payment-method code: the built-in
// tenders' names, a stored custom method's name, else the code itself.
std::string PaymentMethodLabel(const std::string& code);

}  // namespace varnel
