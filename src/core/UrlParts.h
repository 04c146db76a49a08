#pragma once
// Addresses taken apart by libcurl's URL parser, so every check of a scheme
// or host in the program reads the address the way the transfer will.
#include <string>
#include <string_view>

namespace varnel {

struct TUrlParts {
  std::string Scheme;  // lower case
  std::string Host;    // as written; IPv6 hosts keep their brackets
  std::string Port;    // "" when the address gives none
  bool HasUserInfo = false;
};

// False when the address does not parse or names no host. Spaces and control
// characters are refused as the transfer would refuse them.
bool ParseUrl(const std::string& url, TUrlParts& parts);
// http or https with a host.
bool IsHttpUrl(const std::string& url, TUrlParts* parts = nullptr);

// One path segment or query value for an address: the unreserved characters
// of RFC 3986 (letters, digits, "-", ".", "_", "~") stay, every other byte
// becomes "%" and two upper-case hexadecimal digits, so a value can never
// add a path step, a query member or a fragment.
std::string PercentEncode(std::string_view text);

}  // namespace varnel
