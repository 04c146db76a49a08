/*
 * Normalises typed phone text through the repository's rule and checks its length before a search
 * or registration reaches the database. Length is counted in code points of the normalised text,
 * so letters count as well as digits.
 */
#include "customers/CustomerLookupService.h"

#include "core/StrUtils.h"

namespace varnel {

std::string TCustomerLookupService::NormalizePhone(const std::string& text) {
  return TCustomerRepository::NormalizePhone(text);
}

size_t TCustomerLookupService::PhoneDigitCount(const std::string& text) {
  return Utf8CodePointCount(NormalizePhone(text));
}

bool TCustomerLookupService::CanSearch(const std::string& text) { return PhoneDigitCount(text) >= kSearchMinDigits; }

bool TCustomerLookupService::IsValidPhone(const std::string& text) {
  return PhoneDigitCount(text) >= kRegisterMinDigits;
}

std::string TCustomerLookupService::GuestName(const std::string& phone) {
  const std::string normalized = NormalizePhone(phone);
  if (Utf8CodePointCount(normalized) < kGuestSuffixMinDigits) return kGuestWord;
  // For example, "010-1234-5678" normalises to "01012345678" and gives the guest word followed by
  // "-5678".
  return std::string(kGuestWord) + "-" + std::string(Utf8LastCodePoints(normalized, 4));
}

std::string TCustomerLookupService::MaskPhone(const std::string& phone) {
  const std::string normalized = NormalizePhone(phone);
  if (normalized.empty()) return "-";
  // At 7 characters the first 3 and last 4 would already show the whole phone, so masking starts
  // at 8; "01012345678" becomes "010****5678".
  if (Utf8CodePointCount(normalized) < kMaskMinDigits) return normalized;
  return std::string(Utf8FirstCodePoints(normalized, 3)) + "****" + std::string(Utf8LastCodePoints(normalized, 4));
}

std::vector<TCustomerSummary> TCustomerLookupService::Search(const std::string& digits) {
  if (!CanSearch(digits)) return {};
  return repository_.SearchByPhoneSuffix(digits, kSearchLimit);
}

bool TCustomerLookupService::FindByPhone(const std::string& phone, TCustomerSummary& summary) {
  return repository_.FindByPhone(NormalizePhone(phone), summary);
}

bool TCustomerLookupService::Register(const std::string& name, const std::string& phone, std::string& message,
                                      TCustomerSummary& summary, const std::string& birthDate) {
  // The summary is cleared here because this path returns before the repository, which would
  // otherwise clear it.
  if (!IsValidPhone(phone)) {
    summary = TCustomerSummary();
    message = "Phone must be at least 10 digits.";
    return false;
  }
  return repository_.SaveMember(name, phone, message, summary, birthDate);
}

}  // namespace varnel
