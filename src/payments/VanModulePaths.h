#pragma once
// Where the card-terminal vendor modules live: the folder "lib/Van" beside
// the program ("Lib/Van" when only that one exists), and which agent program
// belongs to which provider.
#include <string>

namespace varnel {

class TVanModulePaths {
 public:
  // The program's folder followed by "lib/Van", or by "Lib/Van" when the
  // first does not exist (whether or not the second does).
  static std::string ModuleFolder();
  // "DaouVP" for "daou_vc" (any letter case); empty for every other id.
  static std::string AgentExecutableName(const std::string& providerId);
  // ModuleFolder, a delimiter and the program name; empty without a program.
  static std::string AgentExecutablePath(const std::string& providerId);
};

}  // namespace varnel
