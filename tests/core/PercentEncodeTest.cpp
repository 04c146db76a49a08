/*
 * Runs PercentEncode over a table of inputs, from plain text to reserved characters, UTF-8 and
 * control bytes, and compares each result with the exact text expected.
 */
#include <gtest/gtest.h>

#include "core/UrlParts.h"

namespace varnel {
namespace {

TEST(PercentEncode, KeepsOnlyTheUnreservedCharacters) {
  // The explicit length 3 keeps the NUL inside "n\0l", where a bare literal would end after the n.
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"store-1_a.b~C9", "store-1_a.b~C9"},
      {"a b", "a%20b"},
      {"x&role=main", "x%26role%3Dmain"},
      {"../devices/7/approve", "..%2Fdevices%2F7%2Fapprove"},
      {"id?q#f", "id%3Fq%23f"},
      {"100%", "100%25"},
      {"a+b", "a%2Bb"},
      {"\xEB\xA7\xA4\xEC\x9E\xA5", "%EB%A7%A4%EC%9E%A5"},  // UTF-8 bytes one by one
      {std::string("n\0l", 3), "n%00l"},
      {"\r\n", "%0D%0A"},
  };
  for (const auto& [text, encoded] : cases) EXPECT_EQ(PercentEncode(text), encoded) << text;
}

}  // namespace
}  // namespace varnel
