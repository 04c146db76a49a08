#pragma once
// The admin password typed on the prompt's keypad, as staff enter it.
#include <string>

#include "settings/screens/untAdminPasswordPrompt.h"
#include "support/UiTestSupport.h"

namespace varnel::test {

inline void EnterAdminPassword(TfrmAdminPasswordPrompt* p, const std::string& digits) {
  for (char c : digits) Tap(p->DigitButton(c - '0'));
  Tap(p->OkButton());
}

// The next admin prompt gets the digits and OK.
inline void AnswerNextAdminPrompt(const std::string& digits) {
  WhenModalShows<TfrmAdminPasswordPrompt>([digits](TfrmAdminPasswordPrompt* p) { EnterAdminPassword(p, digits); });
}

}  // namespace varnel::test
