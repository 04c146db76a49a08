#pragma once
// Finding and running outside reference programs (openssl, python3, zbarimg,
// sha256sum...) from tests: always an argument vector, never a shell line.
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "core/ChildProcess.h"
#include "core/StrUtils.h"

namespace varnel::test {

// Full path of a program on PATH (or the given absolute path), empty when missing.
inline std::string FindProgram(const std::string& name) {
  if (!name.empty() && name[0] == '/') return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
  const char* path = std::getenv("PATH");
  for (const auto& dir : SplitString(path ? path : "/usr/bin:/bin", ':')) {
    if (dir.empty()) continue;
    std::string candidate = dir + "/" + name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::string();
}

// Debian's own interpreter, where packaged Python modules (segno) live.
inline std::string FindDebianPython() {
  std::string p = FindProgram("/usr/bin/python3");
  return p.empty() ? FindProgram("python3") : p;
}

inline TChildProcessResult RunTool(const std::vector<std::string>& argv, int timeoutMs = 60000) {
  return RunChildProcess(argv, timeoutMs);
}

}  // namespace varnel::test
