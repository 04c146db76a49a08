#pragma once
// The "Send diagnostic log" card: the store name the package is sent under
// (required) and a memo for support. It sends nothing itself.
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <string>

#include "ui/AppForm.h"
#include "ui/AppTileButton.h"

namespace varnel {

class TfrmDiagManualUploadDialog : public TAppForm {
  Q_OBJECT
 public:
  static constexpr int kMaxStoreNameChars = 100;
  static constexpr int kMaxMemoChars = 1000;

  TfrmDiagManualUploadDialog(QWidget* owner, const std::string& storeName, const std::string& memo);

  // Shows the card modally; true with the edited (trimmed) values on Send.
  static bool Execute(QWidget* owner, std::string& storeName, std::string& memo);

  // Send: refuses an empty store name (message, focus) and closes with OK otherwise.
  void SendClick();
  void CancelClick();
  std::string StoreName() const;
  std::string Memo() const;

  QLabel* lblTitle = nullptr;
  QLabel* lblInfo = nullptr;
  QLabel* lblStoreName = nullptr;
  QLineEdit* edtStoreName = nullptr;
  QLabel* lblMemo = nullptr;
  QPlainTextEdit* memMemo = nullptr;
  TAppTileButton* btnSend = nullptr;
  TAppTileButton* btnCancel = nullptr;
};

}  // namespace varnel
