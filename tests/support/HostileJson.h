#pragma once
// Answers no honest server sends, for the back-office double's Raw faults
// and the other HTTP doubles: nesting far beyond any limit, texts far beyond
// any field, numbers beyond any range. Each is valid JSON.
#include <cstddef>
#include <string>

namespace varnel::test {

// levels arrays inside each other around inner: "[[[inner]]]".
inline std::string NestedArrays(size_t levels, const std::string& inner = "0") {
  std::string s;
  s.reserve(levels * 2 + inner.size());
  s.append(levels, '[');
  s += inner;
  s.append(levels, ']');
  return s;
}

// A JSON text of chars 'x' characters.
inline std::string LongJsonText(size_t chars) { return "\"" + std::string(chars, 'x') + "\""; }

// 200,000 levels: inside every size limit, far beyond every depth limit.
inline constexpr size_t kHostileDepth = 200000;

}  // namespace varnel::test
