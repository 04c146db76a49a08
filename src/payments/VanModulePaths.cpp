#include "payments/VanModulePaths.h"

#include "core/PathUtils.h"
#include "core/StrUtils.h"

namespace varnel {

std::string TVanModulePaths::ModuleFolder() {
  std::string base = GetExeDirectory();
  std::string lower = base + "lib" + PathDelim + "Van";
  if (DirectoryExists(lower)) return lower;
  return base + "Lib" + PathDelim + "Van";
}

std::string TVanModulePaths::AgentExecutableName(const std::string& providerId) {
  if (SameTextAscii(providerId, "daou_vc")) return "DaouVP";
  return std::string();
}

std::string TVanModulePaths::AgentExecutablePath(const std::string& providerId) {
  std::string name = AgentExecutableName(providerId);
  if (name.empty()) return std::string();
  std::string folder = ModuleFolder();
  if (folder.empty()) return std::string();
  return IncludeTrailingPathDelimiter(folder) + name;
}

}  // namespace varnel
