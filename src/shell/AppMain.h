#pragma once
// The program's main block.
#include <string>

namespace varnel {

int RunApplication(int argc, char* argv[]);

// The boxes the main block shows before the main window exists (through
// DefaultMessageBox, which no card box replaces).
void ShowStartupInformation(const std::string& text);
void ShowStartupError(const std::string& text);
std::string StartupUiFailureText(const std::string& message);

}  // namespace varnel
