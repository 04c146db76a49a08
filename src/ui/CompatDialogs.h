#pragma once
// The dialog forwards screens call: the program's message dialog under the
// names the screens use.
#include <string>

#include "core/MessageBoxCompat.h"

namespace varnel {

// AppMessageDlg; a modal result of 6 (mrYes) means Yes.
int CompatMessageDlg(const std::string& text, int dialogType, TMsgDlgButtons buttons, int helpContext);
// AppShowMessage.
void CompatShowMessage(const std::string& text);

}  // namespace varnel
