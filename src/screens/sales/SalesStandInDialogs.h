#pragma once
// STAND-INS for dialogs of other subsystems the sales screen opens, in the
// least form the screen needs, until their own modules land:
//  - TfrmTableOrderHelp: the table checkout help, as a message.
#include <QWidget>

namespace varnel {

class TfrmTableOrderHelp {
 public:
  static constexpr int kCheckoutHelp = 1;
  static void Execute(QWidget* owner, int kind);
};

}  // namespace varnel
