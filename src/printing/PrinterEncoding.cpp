/*
 * Converts UTF-8 text for receipt printers in two separate steps. FoldTextForCodePage rewrites the
 * text, still as UTF-8, so that the code page can hold it, and the encode functions then turn it
 * into bytes one code point at a time. Both draw iconv converters from a per-thread cache.
 * Encoding applies no look-alikes itself, so text that should keep its readable substitutes has to
 * be folded first.
 */
#include "printing/PrinterEncoding.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <iterator>
#include <map>
#include <memory>

#include "core/StrUtils.h"

namespace varnel {

namespace {

// Entry 0 is what both lookups fall back to, so whatever stands first becomes the default for
// unknown codes and indexes.
const std::array<TPrinterEncodingInfo, 6> kEncodings = {{
    {"cp949", 949, -1, false},
    {"raster", 65001, -1, false},
    {"pc858", 858, 19, true},
    {"wpc1252", 1252, 16, true},
    {"pc850", 850, 2, true},
    {"pc437", 437, 0, true},
}};

struct TBaseLetter {
  uint16_t Composed;
  uint16_t Base;
};

// Must stay sorted by Composed in ascending order, because BaseLetterOf searches it by halves.
constexpr TBaseLetter kBaseLetters[] = {
#include "printing/PrinterEncodingBaseLetters.inc"
};

constexpr char kDefaultChar = '?';

std::string IconvName(int codePage) {
  if (codePage == 65001) return "UTF-8";
  return "CP" + std::to_string(codePage);
}

// One converter per code page and thread: iconv descriptors carry state and
// must not be shared between threads.
class TCodePageConverter {
 public:
  // The byte order is spelled out in "UTF-32LE" so that it matches the bytes Convert lays down.
  explicit TCodePageConverter(int codePage) : cd_(iconv_open(IconvName(codePage).c_str(), "UTF-32LE")) {}
  ~TCodePageConverter() {
    if (Valid()) iconv_close(cd_);
  }
  TCodePageConverter(const TCodePageConverter&) = delete;
  TCodePageConverter& operator=(const TCodePageConverter&) = delete;

  bool Valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  // The bytes of one code point, or false when the code page has no such character.
  bool Convert(char32_t cp, char* out, size_t& outLen) {
    // Shifting puts the low byte first on any host: U+20AC becomes AC 20 00 00.
    char in[4] = {static_cast<char>(cp & 0xFF), static_cast<char>((cp >> 8) & 0xFF),
                  static_cast<char>((cp >> 16) & 0xFF), static_cast<char>((cp >> 24) & 0xFF)};
    char* inPtr = in;
    size_t inLeft = sizeof in;
    char* outPtr = out;
    // outLen is the buffer's capacity on entry and the number of bytes produced on success; on
    // failure it is left as it was.
    size_t outLeft = outLen;
    // Null buffers put the descriptor back in its initial state, so a character that failed
    // earlier cannot affect this one.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    const size_t rc = iconv(cd_, &inPtr, &inLeft, &outPtr, &outLeft);
    if (rc == static_cast<size_t>(-1) || inLeft != 0) return false;
    // A reversible conversion reports 0; a count means iconv substituted.
    if (rc != 0) return false;
    outLen = outLen - outLeft;
    return true;
  }

 private:
  iconv_t cd_;
};

// The converter of the code page, or of 850 when this system lacks the code page.
TCodePageConverter& ConverterFor(int codePage) {
  thread_local std::map<int, std::shared_ptr<TCodePageConverter>> converters;
  auto it = converters.find(codePage);
  if (it == converters.end()) {
    auto conv = std::make_shared<TCodePageConverter>(codePage);
    if (!conv->Valid() && codePage != 850) {
      ConverterFor(850);
      conv = converters[850];
    }
    it = converters.emplace(codePage, std::move(conv)).first;
  }
  return *it->second;
}

// Only single-byte results count as fitting. The buffer is larger than one byte so that a longer
// result shows in len.
bool FitsCodePage(TCodePageConverter& conv, char32_t cp) {
  if (!conv.Valid() || cp > 0xFFFF) return false;
  char out[8];
  size_t len = sizeof out;
  return conv.Convert(cp, out, len) && len == 1;
}

// Look-alikes for what a code page lacks, by code point range.
struct TSubstitution {
  char32_t From, To;
  const char* Text;
};

// Ranges are inclusive and do not overlap. Each text is plain ASCII, so folding adds it without
// asking the code page.
constexpr TSubstitution kSubstitutions[] = {
    {0x00A0, 0x00A0, " "}, {0x00AA, 0x00AA, "a"},  {0x00B7, 0x00B7, "-"}, {0x00BA, 0x00BA, "o"},
    {0x00D7, 0x00D7, "x"}, {0x0110, 0x0110, "D"},  {0x0111, 0x0111, "d"}, {0x2010, 0x2015, "-"},
    {0x2018, 0x2019, "'"}, {0x201C, 0x201D, "\""}, {0x2022, 0x2022, "-"}, {0x2026, 0x2026, "..."},
    {0x2027, 0x2027, "-"}, {0x20A9, 0x20A9, "W"},  {0x20AB, 0x20AB, "d"}, {0x20AC, 0x20AC, "EUR"},
    {0x30FB, 0x30FB, "-"},
};

const char* FixedSubstitution(char32_t cp) {
  for (const auto& s : kSubstitutions)
    if (cp >= s.From && cp <= s.To) return s.Text;
  return nullptr;
}

// The first character of the full canonical decomposition, 0 when the
// character does not decompose into more than one.
char32_t BaseLetterOf(char32_t cp) {
  if (cp > 0xFFFF) return 0;
  auto it = std::lower_bound(std::begin(kBaseLetters), std::end(kBaseLetters), cp,
                             [](const TBaseLetter& e, char32_t v) { return e.Composed < v; });
  // The search yields the first entry not below cp, so equality still has to be checked.
  return it != std::end(kBaseLetters) && it->Composed == cp ? it->Base : 0;
}

}  // namespace

int PrinterEncodingCount() { return static_cast<int>(kEncodings.size()); }

TPrinterEncodingInfo GetPrinterEncoding(int index) {
  if (index < 0 || index >= PrinterEncodingCount()) return kEncodings[0];
  return kEncodings[static_cast<size_t>(index)];
}

TPrinterEncodingInfo FindPrinterEncoding(const std::string& code) {
  const std::string wanted = TrimText(code);
  for (const auto& e : kEncodings)
    if (SameTextAscii(e.Code, wanted)) return e;
  return kEncodings[0];
}

// The order of the tests matters: an exact fit is tried before any look-alike, so the euro sign
// stays for code page 1252 but becomes "EUR" for 437. A base letter outside ASCII must itself fit,
// otherwise "?" is written.
std::string FoldTextForCodePage(const TPrinterEncodingInfo& info, const std::string& text) {
  if (!info.FoldToCodePage) return text;
  TCodePageConverter& conv = ConverterFor(info.CodePage);
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : Utf8ToCodePoints(text)) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp > 0xFFFF) {
      // One surrogate pair in the printer's terms: one unknown character.
      out.push_back(kDefaultChar);
    } else if (cp >= 0x0300 && cp <= 0x036F) {
      // Combining marks go; the letter they sit on stays.
    } else if (FitsCodePage(conv, cp)) {
      AppendUtf8CodePoint(out, cp);
    } else if (const char* sub = FixedSubstitution(cp)) {
      out += sub;
    } else if (char32_t base = BaseLetterOf(cp); base != 0 && (base < 0x80 || FitsCodePage(conv, base))) {
      AppendUtf8CodePoint(out, base);
    } else {
      out.push_back(kDefaultChar);
    }
  }
  return out;
}

TPrintBytes EncodeTextForCodePageNumber(int codePage, const std::string& text) {
  TPrintBytes bytes;
  if (text.empty()) return bytes;
  if (codePage == 65001) return TPrintBytes(text.begin(), text.end());
  TCodePageConverter& conv = ConverterFor(codePage);
  bytes.reserve(text.size());
  for (char32_t cp : Utf8ToCodePoints(text)) {
    char out[8];
    // Reset for every character, since Convert reads it as capacity and overwrites it.
    size_t len = sizeof out;
    if (cp < 0x80) {
      bytes.push_back(static_cast<uint8_t>(cp));
    } else if (conv.Valid() && conv.Convert(cp, out, len)) {
      bytes.insert(bytes.end(), out, out + len);
    } else {
      bytes.push_back(static_cast<uint8_t>(kDefaultChar));
    }
  }
  return bytes;
}

// Does not look at FoldToCodePage; folding is the caller's step.
TPrintBytes EncodeTextForCodePage(const TPrinterEncodingInfo& info, const std::string& text) {
  return EncodeTextForCodePageNumber(info.CodePage, text);
}

}  // namespace varnel
