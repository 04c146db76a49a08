#pragma once
// Currency rules shared by the whole program: minor-unit digits, the store
// currencies, code normalisation and minor/major conversion. Plain functions
// without state; this part depends on nothing else so the core can use it.
#include <cstdint>
#include <string>
#include <vector>

namespace varnel {

// Trimmed and upper-cased code: 0 for KRW, JPY, VND, MMK, CLP and the empty
// code; 3 for KWD, BHD, JOD, OMR; 2 for any other code.
int StandardCurrencyMinorUnit(const std::string& currencyCode);
// StandardCurrencyMinorUnit limited to 3.
int DefaultCurrencyDisplayDecimals(const std::string& currencyCode);
// Trimmed and upper-cased; "KRW" when empty.
std::string NormalizeCurrencyCode(const std::string& code);
// The store currencies, in the order the store settings offer them.
const std::vector<std::string>& SupportedStoreCurrencies();
bool IsSupportedCurrencyCode(const std::string& code);
// 10 to the power of Digits, Digits limited to 3; 1 for Digits <= 0.
int64_t MinorUnitScale(int digits);
double MinorUnitsToMajor(int digits, int64_t amount);
// Rounded to the nearest integer, an exact half to the even neighbour.
int64_t MajorToMinorUnits(int digits, double value);
// MinorUnit limited to 0..3; Requested instead when it is 0 or more and not above that.
int ClampDisplayDecimals(int minorUnit, int requested);

}  // namespace varnel
