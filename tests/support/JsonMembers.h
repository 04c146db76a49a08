#pragma once
// A JSON object's member names in its order, for a test that pins the order
// a document carries them in.
#include <string>

#include <nlohmann/json.hpp>

namespace varnel::test {

inline std::string MemberNames(const nlohmann::ordered_json& object) {
  std::string names;
  for (const auto& [key, value] : object.items()) names += (names.empty() ? "" : ",") + key;
  return names;
}

}  // namespace varnel::test
