#pragma once
// A hostile piece spliced into an ordinary JSON text: nlohmann cannot hold
// nesting past its bounds without recursing when it writes the value out,
// so tests build the sound part as JSON and put the hostile part in as text.
#include <string>

namespace varnel::test {

// The text with the first JSON string "placeholder" (quotes included)
// replaced by raw JSON text (a deep value, a huge string, a number no
// library would build such as 99999999999999999999).
inline std::string SpliceJson(std::string text, const std::string& placeholder, const std::string& raw) {
  const std::string quoted = "\"" + placeholder + "\"";
  const size_t at = text.find(quoted);
  if (at != std::string::npos) text.replace(at, quoted.size(), raw);
  return text;
}

}  // namespace varnel::test
