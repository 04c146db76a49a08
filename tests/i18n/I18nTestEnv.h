#pragma once
// Every localisation test starts from a fresh data folder, Korean on the
// screen, no thread override, nothing cached and no message-box hook.
#include <string>

#include "support/TestEnv.h"

namespace varnel::test {

class I18nTest : public DataDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string OverridesPath() const;
  // Log lines that contain the text.
  int CountLogLines(const std::string& part) const;
};

void ResetI18nState();

}  // namespace varnel::test
