#pragma once
#include <string>

namespace varnel {

// New identifiers: a random (version 4) GUID as 36 lower-case characters.
class TAppId {
 public:
  static std::string NewId();
};

}  // namespace varnel
