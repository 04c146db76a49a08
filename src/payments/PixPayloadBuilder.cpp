/*
 * Builds the text of a Pix QR code from a key, a merchant and an amount in centavos.
 * BuildPixPayload normalises the key, cleans the texts down to ASCII, nests them as
 * id-length-value fields and closes with a checksum over all that precedes it. Cleaning has to
 * come before the fields are built, because each length is counted in bytes and the checksum
 * covers the final characters.
 */
#include "payments/PixPayloadBuilder.h"

#include <cstdio>

#include "core/StrUtils.h"

namespace varnel {

namespace {

constexpr int64_t kMaxAmountCents = 99999999999;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsAsciiAlnum(char c) { return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// One EMV field: id, two-digit length, value.
std::string Field(const char* id, const std::string& value) {
  char length[8];
  // Two digits hold lengths up to 99, so callers must keep values within that. The longest case is
  // the account template: 4 + 14 bytes for the domain field plus 4 + 77 for the longest key make
  // exactly 99.
  std::snprintf(length, sizeof length, "%02u", static_cast<unsigned>(value.size()));
  return std::string(id) + length + value;
}

// Checks only the 8-4-4-4-12 layout and the hex digits, in either case.
bool IsUuid(const std::string& s) {
  if (s.size() != 36) return false;
  for (size_t i = 0; i < s.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !IsHex(s[i])) return false;
  }
  return true;
}

bool ValidEmail(const std::string& s) {
  for (unsigned char c : s)
    if (c < 33 || c > 126) return false;
  const size_t at = s.find('@');
  if (at == 0) return false;
  const std::string domain = s.substr(at + 1);
  const size_t dot = domain.find('.');
  return dot != std::string::npos && dot != 0;
}

// One CPF check digit over the first count digits, weights count+1 down to 2.
int CpfCheckDigit(const std::string& d, int count) {
  int sum = 0;
  for (int i = 0; i < count; ++i) sum += (d[static_cast<size_t>(i)] - '0') * (count + 1 - i);
  // For 123456789 the weighted sum is 210, and 2100 mod 11 is 10, which counts as 0. The second
  // digit then runs over 1234567890: the sum is 255, and 2550 mod 11 is 9.
  int r = (sum * 10) % 11;
  return r == 10 ? 0 : r;
}

// Needs exactly 11 digits, which NormalizePixKey checks first. A number of one repeated digit is
// refused separately because it can satisfy the arithmetic: eleven ones give 1 for both check
// digits.
bool ValidCpf(const std::string& d) {
  if (d.find_first_not_of(d[0]) == std::string::npos) return false;
  return CpfCheckDigit(d, 9) == d[9] - '0' && CpfCheckDigit(d, 10) == d[10] - '0';
}

// The Latin-1 letter as its plain ASCII letter; 0 for any other code.
char FoldLatin1(uint32_t c) {
  // Letters without a single-letter base, such as code 198 or 223, match no range and are dropped
  // by the caller.
  if (c >= 192 && c <= 197) return 'A';
  if (c == 199) return 'C';
  if (c >= 200 && c <= 203) return 'E';
  if (c >= 204 && c <= 207) return 'I';
  if (c == 209) return 'N';
  if (c >= 210 && c <= 214) return 'O';
  if (c >= 217 && c <= 220) return 'U';
  if (c == 221) return 'Y';
  if (c >= 224 && c <= 229) return 'a';
  if (c == 231) return 'c';
  if (c >= 232 && c <= 235) return 'e';
  if (c >= 236 && c <= 239) return 'i';
  if (c == 241) return 'n';
  if (c >= 242 && c <= 246) return 'o';
  if (c >= 249 && c <= 252) return 'u';
  if (c == 253 || c == 255) return 'y';
  return 0;
}

// Next code point of UTF-8 text; a malformed byte counts as one code that is dropped.
uint32_t NextCodePoint(const std::string& s, size_t& i) {
  const unsigned char b = static_cast<unsigned char>(s[i]);
  // The lead byte tells how many continuation bytes follow; -1 marks a byte that cannot start a
  // character. The test after it also rejects a sequence cut off by the end of the text, which
  // keeps the loop below inside the string.
  int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
  if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  uint32_t cp = extra == 0 ? b : (b & (0x3F >> extra));
  for (int k = 1; k <= extra; ++k) {
    const unsigned char c = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
    if ((c & 0xC0) != 0x80) {
      // Skips only the lead byte, so the byte that broke the sequence is read again as a start of
      // its own: C3 41 loses the C3 and keeps the letter A.
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  // C3 A7 arrives here as 3 * 64 + 39 = 231, which FoldLatin1 turns into c.
  i += static_cast<size_t>(extra) + 1;
  return cp;
}

}  // namespace

uint16_t PixCrc16(const std::string& data) {
  uint16_t crc = 0xFFFF;
  for (unsigned char byte : data) {
    crc ^= static_cast<uint16_t>(byte << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x8000) ? static_cast<uint16_t>((crc << 1) ^ 0x1021) : static_cast<uint16_t>(crc << 1);
  }
  return crc;
}

// The tests run from the most distinctive form to the least. The UUID test must come before
// punctuation is stripped, since it needs the dashes. Eleven digits without a leading plus are
// judged as a CPF, so a phone number must bring its plus sign.
void NormalizePixKey(const std::string& key, int& keyType, std::string& normalized) {
  keyType = pktNone;
  normalized.clear();
  std::string k;
  for (char c : TrimText(key))
    if (c != ' ') k.push_back(c);
  if (k.empty() || k.size() > 77) return;

  if (k.find('@') != std::string::npos) {
    k = LowerAscii(k);
    if (!ValidEmail(k)) return;
    keyType = pktEmail;
    normalized = k;
    return;
  }
  if (k[0] == '+') {
    std::string digits;
    for (char c : k)
      if (IsDigit(c)) digits.push_back(c);
    if (digits.size() < 10 || digits.size() > 15) return;
    keyType = pktPhone;
    normalized = "+" + digits;
    return;
  }
  if (IsUuid(k)) {
    keyType = pktRandom;
    normalized = LowerAscii(k);
    return;
  }
  std::string plain;
  for (char c : k)
    if (c != '(' && c != ')' && c != '-' && c != '.' && c != '/') plain.push_back(c);
  plain = UpperAscii(plain);
  bool allDigits = true;
  for (char c : plain) {
    if (!IsAsciiAlnum(c)) return;
    if (!IsDigit(c)) allDigits = false;
  }
  if (plain.size() == 11 && allDigits) {
    if (!ValidCpf(plain)) return;
    keyType = pktCpf;
    normalized = plain;
    return;
  }
  // Letters, uppercased above, may stand in the first twelve places; the last two must be digits.
  if (plain.size() == 14 && IsDigit(plain[12]) && IsDigit(plain[13])) {
    keyType = pktCnpj;
    normalized = plain;
  }
}

void PixKeyTypeName(int keyType, std::string& label) {
  switch (keyType) {
    case pktCpf:
      label = "CPF";
      break;
    case pktCnpj:
      label = "CNPJ";
      break;
    case pktPhone:
      label = "Telefone";
      break;
    case pktEmail:
      label = "E-mail";
      break;
    case pktRandom:
      label = "Chave aleatoria";
      break;
    default:
      label.clear();
      break;
  }
}

std::string CleanPixText(const std::string& text, size_t limit) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const uint32_t cp = NextCodePoint(text, i);
    char c = 0;
    if (cp >= 32 && cp <= 126)
      c = static_cast<char>(cp);
    else
      c = FoldLatin1(cp);
    if (c == 0) continue;
    // Collapses runs of blanks, including those left when a character between them was dropped,
    // and skips leading ones.
    if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
    out.push_back(c);
  }
  // The output is one byte per character, so the cut cannot split one. Trimming afterwards removes
  // a blank that the cut left at the end.
  if (out.size() > limit) out.resize(limit);
  return TrimText(out);
}

std::string CleanPixTxId(const std::string& txId) {
  std::string out;
  for (char c : txId)
    if (IsAsciiAlnum(c)) out.push_back(c);
  // A 32-character id loses its first 7 characters and keeps its tail.
  if (out.size() > 25) out = out.substr(out.size() - 25);
  return out.empty() ? std::string("***") : out;
}

// The payload is emptied before the inputs are read, so it must not be the same string as one of
// them.
bool BuildPixPayload(const std::string& key, const std::string& merchantName, const std::string& merchantCity,
                     int64_t amountCents, const std::string& txId, std::string& payload) {
  payload.clear();
  int keyType = pktNone;
  std::string normalizedKey;
  NormalizePixKey(key, keyType, normalizedKey);
  const std::string name = CleanPixText(merchantName, 25);
  std::string city = CleanPixText(merchantCity, 15);
  if (city.empty()) city = "BRASIL";
  if (keyType == pktNone || name.empty() || amountCents <= 0 || amountCents > kMaxAmountCents) return false;

  char amount[32];
  // Integer arithmetic avoids rounding and a locale's decimal comma: 5 becomes 0.05 and 1234
  // becomes 12.34.
  std::snprintf(amount, sizeof amount, "%lld.%02lld", static_cast<long long>(amountCents / 100),
                static_cast<long long>(amountCents % 100));
  // The closing "6304" is the checksum field's own id and length. It is part of the text the CRC
  // runs over, so it has to be appended before PixCrc16 is called.
  std::string text = Field("00", "01") + Field("26", Field("00", "br.gov.bcb.pix") + Field("01", normalizedKey)) +
                     Field("52", "0000") + Field("53", "986") + Field("54", amount) + Field("58", "BR") +
                     Field("59", name) + Field("60", city) + Field("62", Field("05", CleanPixTxId(txId))) + "6304";
  char crc[8];
  std::snprintf(crc, sizeof crc, "%04X", static_cast<unsigned>(PixCrc16(text)));
  payload = text + crc;
  return true;
}

}  // namespace varnel
