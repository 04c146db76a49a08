/*
 * Ranks two version texts. Each is trimmed and split into three numbers and a channel; the numbers
 * are compared from major to patch, and the channel decides only when all three tie. If either
 * text fails to parse, both are compared as plain text, so there is still a result. Nothing here
 * keeps state between calls.
 */
#include "core/AppVersion.h"

#include <limits>
#include <vector>

#include "core/StrUtils.h"

namespace varnel {

namespace {

int Sign(int64_t v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Folding goes to upper case, which also fixes where '_' sorts: after every letter, since 'Z' is
// 0x5A and '_' is 0x5F.
char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Case-insensitive for ASCII letters only; other bytes compare unsigned.
int CompareTextAscii(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    auto ca = static_cast<unsigned char>(FoldAscii(a[i]));
    auto cb = static_cast<unsigned char>(FoldAscii(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

int Compare64(int64_t a, int64_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// The pieces are views into s, so the caller's text must outlive them. Empty pieces are kept:
// "a..b" gives three, and an empty text gives one.
std::vector<std::string_view> SplitDots(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t dot = s.find('.', start);
    if (dot == std::string_view::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, dot - start));
    start = dot + 1;
  }
}

}  // namespace

std::string GetAppVersion() { return std::string("v") + AppProductVersion; }

bool TryParseNumericIdentifier(std::string_view text, int64_t& value) {
  value = 0;
  if (text.empty()) return false;
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    int digit = c - '0';
    // Tests before multiplying, because signed overflow is undefined. With v at 922337203685477580
    // a digit 7 passes and reaches the maximum exactly; a digit 8 lowers the bound to ...579 and
    // is refused.
    if (v > (std::numeric_limits<int64_t>::max() - digit) / 10) return false;
    v = v * 10 + digit;
  }
  value = v;
  return true;
}

bool TryParseVersionParts(std::string_view text, TVersionParts& parts) {
  // Reset first and filled in only after all three numbers parse, so a failed call leaves the
  // defaults.
  parts = TVersionParts{};
  std::string trimmed = TrimText(text);
  std::string_view rest = trimmed;
  if (!rest.empty() && (rest[0] == 'v' || rest[0] == 'V')) rest.remove_prefix(1);
  std::string_view numeric = rest;
  std::string channel;
  // Cutting at the first hyphen before looking for dots keeps the channel's dots out of the
  // numbers: "1.7.26-rc.2" gives "1.7.26" and "rc.2".
  size_t hyphen = rest.find('-');
  if (hyphen != std::string_view::npos) {
    channel = std::string(rest.substr(hyphen + 1));
    numeric = rest.substr(0, hyphen);
  }
  size_t dot1 = numeric.find('.');
  if (dot1 == std::string_view::npos || dot1 == 0) return false;
  size_t dot2 = numeric.find('.', dot1 + 1);
  if (dot2 == std::string_view::npos || dot2 == dot1 + 1) return false;
  int64_t major = 0, minor = 0, patch = 0;
  // The third part keeps any further dots, so "26.0" fails here.
  if (!TryParseNumericIdentifier(numeric.substr(0, dot1), major) ||
      !TryParseNumericIdentifier(numeric.substr(dot1 + 1, dot2 - dot1 - 1), minor) ||
      !TryParseNumericIdentifier(numeric.substr(dot2 + 1), patch))
    return false;
  parts.Major = major;
  parts.Minor = minor;
  parts.Patch = patch;
  parts.Channel = std::move(channel);
  return true;
}

int CompareVersionChannels(std::string_view a, std::string_view b) {
  if (a == b) return 0;
  if (a.empty()) return 1;
  if (b.empty()) return -1;
  auto ia = SplitDots(a);
  auto ib = SplitDots(b);
  size_t n = ia.size() < ib.size() ? ia.size() : ib.size();
  for (size_t i = 0; i < n; ++i) {
    // For "rc.2" and "rc.10" the first pair ties, then 2 and 10 compare as numbers and give -1; as
    // text "10" would come first.
    int64_t na = 0, nb = 0;
    bool aNum = TryParseNumericIdentifier(ia[i], na);
    bool bNum = TryParseNumericIdentifier(ib[i], nb);
    int c = 0;
    if (aNum && bNum)
      c = Compare64(na, nb);
    else if (aNum)
      c = -1;
    else if (bNum)
      c = 1;
    else
      c = CompareTextAscii(ia[i], ib[i]);
    // Equal identifiers ("01" and "1", "rc" and "RC") move on to the next one,
    // so the order stays antisymmetric.
    if (c != 0) return c;
  }
  // All shared identifiers tied, so the count decides: "rc" against "rc.1" is 1 against 2, giving
  // -1.
  return Compare64(static_cast<int64_t>(ia.size()), static_cast<int64_t>(ib.size()));
}

int CompareAppVersions(std::string_view a, std::string_view b) {
  TVersionParts pa, pb;
  if (!TryParseVersionParts(a, pa) || !TryParseVersionParts(b, pb))
    return Sign(CompareTextAscii(TrimText(a), TrimText(b)));
  if (pa.Major != pb.Major) return Compare64(pa.Major, pb.Major);
  if (pa.Minor != pb.Minor) return Compare64(pa.Minor, pb.Minor);
  if (pa.Patch != pb.Patch) return Compare64(pa.Patch, pb.Patch);
  return CompareVersionChannels(pa.Channel, pb.Channel);
}

}  // namespace varnel
