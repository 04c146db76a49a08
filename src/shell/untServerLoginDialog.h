#pragma once
// The dialog in which the terminal signs in to the back office: the social
// sign-in first (Kakao, Google, each through the browser wait dialog), the
// store-ID sign-in below it, and a button to the back office's sign-up
// page. It checks nothing itself: the sign-in answers empty fields.
#include <QLabel>
#include <QLineEdit>

#include <string>

#include "ui/AppForm.h"
#include "ui/AppPanel.h"
#include "ui/AppSocialButton.h"
#include "ui/AppTileButton.h"

namespace varnel {

class TfrmServerLoginDialog : public TAppForm {
  Q_OBJECT
 public:
  explicit TfrmServerLoginDialog(QWidget* owner);

  // Modal in the popup host; true when it closed with OK. Unless the social
  // sign-in already stored the session, the outputs are the trimmed store
  // id, the fixed login id and the password as typed; otherwise empty.
  bool Execute(std::string& storeId, std::string& loginId, std::string& password);
  // Lays the controls out for the client width and sets the recent marks.
  void LayoutControls();
  // The social buttons' handler: tag 1 is Kakao, anything else Google.
  void HandleSocialClick(intptr_t tag);
  void HandleSignUpClick();

  // The social sign-in completed inside this dialog and stored the session.
  bool SocialLoginDone = false;

  QLabel* lblTitle = nullptr;
  TAppSocialButton* btnKakao = nullptr;
  TAppSocialButton* btnGoogle = nullptr;
  QLabel* lblSocialHint = nullptr;
  TAppPanel* pnlDivider = nullptr;
  QLabel* lblOr = nullptr;
  QLabel* lblStoreId = nullptr;
  QLineEdit* edtStoreId = nullptr;
  QLabel* lblPassword = nullptr;
  QLineEdit* edtPassword = nullptr;
  TAppTileButton* btnLogin = nullptr;
  TAppTileButton* btnCancel = nullptr;
  TAppTileButton* btnSignUp = nullptr;
};

}  // namespace varnel
