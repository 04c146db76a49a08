#pragma once
// The phone rules of the member screens: how many digits a search and a
// registration need, how a phone is masked in a list and which default name a
// member gets. Searches and registrations go to the customer repository.
#include <string>
#include <vector>

#include "customers/CustomerRepository.h"

namespace varnel {

class TCustomerLookupService {
 public:
  static constexpr size_t kSearchMinDigits = 4;
  static constexpr size_t kRegisterMinDigits = 10;
  static constexpr int kSearchLimit = 20;
  static constexpr size_t kMaskMinDigits = 8;
  static constexpr size_t kGuestSuffixMinDigits = 4;

  // The same in every language: a name, not a translated text.
  static constexpr const char* kGuestWord = "손님";

  static std::string NormalizePhone(const std::string& text);
  // Characters of the normalised phone.
  static size_t PhoneDigitCount(const std::string& text);
  static bool CanSearch(const std::string& text);
  static bool IsValidPhone(const std::string& text);
  // The guest word, with "-" and the last 4 digits from 4 digits on.
  static std::string GuestName(const std::string& phone);
  // First 3, "****", last 4 from 8 digits on; "-" for an empty phone.
  static std::string MaskPhone(const std::string& phone);

  // Members whose phone ends in the digits, newest change first; none below 4 digits.
  std::vector<TCustomerSummary> Search(const std::string& digits);
  // The stored member with this phone.
  bool FindByPhone(const std::string& phone, TCustomerSummary& summary);
  // Registers or updates the member with this phone; false with the
  // repository's English message when refused or failed.
  bool Register(const std::string& name, const std::string& phone, std::string& message, TCustomerSummary& summary,
                const std::string& birthDate);

 private:
  TCustomerRepository repository_;
};

}  // namespace varnel
