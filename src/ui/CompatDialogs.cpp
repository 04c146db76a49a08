/*
 * Passes both calls straight on to the program's own message dialog, with arguments and result
 * unchanged.
 */
#include "ui/CompatDialogs.h"

#include "i18n/UiText.h"

namespace varnel {

int CompatMessageDlg(const std::string& text, int dialogType, TMsgDlgButtons buttons, int helpContext) {
  return AppMessageDlg(text, dialogType, buttons, helpContext);
}

void CompatShowMessage(const std::string& text) { AppShowMessage(text); }

}  // namespace varnel
