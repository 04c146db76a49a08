#pragma once
// The running build's version and the ordering of version texts
// ("major.minor.patch" with an optional "-channel").
#include <cstdint>
#include <string>
#include <string_view>

namespace varnel {

// Fixed at build time; never read from a file or resource.
inline constexpr const char* AppProductVersion = "1.7.26-rls";
inline constexpr const char* AppFileVersion = "1.7.26.0";

struct TVersionParts {
  int64_t Major = 0;
  int64_t Minor = 0;
  int64_t Patch = 0;
  std::string Channel;  // everything after the first hyphen
};

// "v1.7.26-rls".
std::string GetAppVersion();
bool TryParseVersionParts(std::string_view text, TVersionParts& parts);
// -1 when a is older than b, 0 when they rank equal, 1 when a is newer.
int CompareAppVersions(std::string_view a, std::string_view b);
// The channel rule alone: dot-separated identifiers, numbers below words,
// no channel above any channel, fewer identifiers below more.
int CompareVersionChannels(std::string_view a, std::string_view b);
// Non-empty, ASCII digits only, fits a signed 64-bit integer.
bool TryParseNumericIdentifier(std::string_view text, int64_t& value);

}  // namespace varnel
