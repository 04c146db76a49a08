#pragma once
// Pieces of answers no honest peer sends, for teaching the doubles hostile
// bodies: nesting far past every bound yet small in bytes, text of
// megabytes, and a way to splice them into an ordinary JSON text (nlohmann
// cannot hold them without recursing when it writes them out).
#include <cstddef>
#include <string>

namespace varnel::test {

// [[[ … ]]] with this many arrays: two bytes a level, 400 KB by default.
inline std::string DeepJsonValue(size_t levels = 200000) {
  return std::string(levels, '[') + std::string(levels, ']');
}

// A JSON string of this many letters (10 MB by default), quotes included.
inline std::string HugeJsonString(size_t letters = 10u << 20) { return "\"" + std::string(letters, 'x') + "\""; }

// The text with the first JSON string "placeholder" (quotes included)
// replaced by raw JSON text: a deep value, a huge string, a number no
// library would build (99999999999999999999).
inline std::string SpliceJson(std::string text, const std::string& placeholder, const std::string& raw) {
  const std::string quoted = "\"" + placeholder + "\"";
  const size_t at = text.find(quoted);
  if (at != std::string::npos) text.replace(at, quoted.size(), raw);
  return text;
}

}  // namespace varnel::test
