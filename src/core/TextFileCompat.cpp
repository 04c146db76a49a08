/*
 * Reads a file whole as bytes, settles its encoding and the mark to skip, turns UTF-16 into UTF-8,
 * then rewrites the line ends. Splitting comes after decoding, so it works on single bytes
 * whatever the file's encoding was.
 */
#include "core/TextFileCompat.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/StrUtils.h"

namespace varnel {

namespace {

// Decodes from byte offset start, two bytes a unit; an odd last byte is dropped.
std::string Utf16ToUtf8(const std::string& bytes, size_t start, bool little) {
  std::string out;
  auto unit = [&](size_t i) -> uint32_t {
    auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]);
    return little ? (b0 | (b1 << 8)) : ((b0 << 8) | b1);
  };
  for (size_t i = start; i + 1 < bytes.size(); i += 2) {
    uint32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      uint32_t lo = unit(i + 2);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        // A surrogate pair gives one code point: D83D DE00 becomes 0x10000 + (0x3D << 10) + 0x200
        // = 0x1F600. The extra step over the low half adds to the loop's own.
        AppendUtf8CodePoint(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        i += 2;
        continue;
      }
    }
    // An unpaired surrogate becomes U+FFFD, and the unit after it is still read on its own.
    AppendUtf8CodePoint(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
  }
  return out;
}

bool HasPrefix(const std::string& s, const char* p, size_t n) { return s.size() >= n && std::memcmp(s.data(), p, n) == 0; }

}  // namespace

void LoadTextFileWithEncoding(const std::string& fileName, std::optional<TTextEncoding> encoding, std::string& text) {
  std::ifstream in(fileName, std::ios::binary);
  if (!in) throw std::runtime_error("Cannot open file \"" + fileName + "\". " + std::strerror(errno));
  std::ostringstream ss;
  // An empty file sets the fail state on ss, not on in, and so loads as empty text.
  ss << in.rdbuf();
  if (in.bad()) throw std::runtime_error("Cannot read file \"" + fileName + "\"");
  std::string bytes = ss.str();

  static const char kUtf8Bom[] = "\xEF\xBB\xBF";
  static const char kLeBom[] = "\xFF\xFE";
  static const char kBeBom[] = "\xFE\xFF";
  std::string decoded;
  TTextEncoding enc = encoding.value_or(TTextEncoding::Utf8);
  size_t skip = 0;
  if (!encoding) {
    if (HasPrefix(bytes, kUtf8Bom, 3)) {
      skip = 3;
    } else if (HasPrefix(bytes, kLeBom, 2)) {
      enc = TTextEncoding::Utf16LE;
      skip = 2;
    } else if (HasPrefix(bytes, kBeBom, 2)) {
      enc = TTextEncoding::Utf16BE;
      skip = 2;
    }
  } else if (enc == TTextEncoding::Utf8 && HasPrefix(bytes, kUtf8Bom, 3)) {
    skip = 3;
  } else if (enc == TTextEncoding::Utf16LE && HasPrefix(bytes, kLeBom, 2)) {
    skip = 2;
  } else if (enc == TTextEncoding::Utf16BE && HasPrefix(bytes, kBeBom, 2)) {
    skip = 2;
  }
  // UTF-8 bytes are copied as they are, without a check that they are well formed.
  if (enc == TTextEncoding::Utf8)
    decoded = bytes.substr(skip);
  else
    decoded = Utf16ToUtf8(bytes, skip, enc == TTextEncoding::Utf16LE);

  // Lines end at CR LF, LF or CR; the list's text ends each with CR LF.
  text.clear();
  std::string line;
  // Tells an unfinished last line from a text that ended with a break: "a\nb" gains a final CR LF,
  // "a\n" gains no extra line.
  bool pending = false;
  for (size_t i = 0; i < decoded.size(); ++i) {
    char c = decoded[i];
    if (c == '\r' || c == '\n') {
      text += line;
      text += "\r\n";
      line.clear();
      pending = false;
      // Takes CR LF as one break; otherwise the LF would add an empty line.
      if (c == '\r' && i + 1 < decoded.size() && decoded[i + 1] == '\n') ++i;
    } else {
      line.push_back(c);
      pending = true;
    }
  }
  if (pending) text += line + "\r\n";
}

}  // namespace varnel
