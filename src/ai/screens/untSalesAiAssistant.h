#pragma once
// The AI sales assistant screen the main window hosts over the whole window:
// a conversation, a question box and Send. The chat model that would answer
// free questions is not in this build, so every question is answered with
// the business day's sales summary read from the store's own orders.
#include <QLineEdit>
#include <QResizeEvent>
#include <QTextEdit>

#include <functional>
#include <string>

#include "ui/AppPanel.h"
#include "ui/AppTileButton.h"

class QLabel;

namespace varnel {

class TfrmSalesAiAssistant : public TAppPanel {
  Q_OBJECT
 public:
  explicit TfrmSalesAiAssistant(QWidget* owner);

  // Shown: the greeting names today's figures again; the question box takes
  // the keys.
  void Activate();
  void ApplyLanguageStrings();
  // When not busy, puts the text into the question box and sends it.
  void SubmitQuestion(const std::string& text);
  bool IsBusy() const { return FBusy; }

  std::function<void()> OnClose;

  QLineEdit* QuestionEdit() const { return edtQuestion; }
  TAppTileButton* SendButton() const { return btnSend; }
  TAppTileButton* BackButton() const { return FBack; }
  QTextEdit* ConversationBox() const { return txtConversation; }
  QLabel* TitleLabel() const { return FTitle; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Send();
  std::string TodaySummaryText() const;
  void Append(const std::string& who, const std::string& text);
  void LayoutScreen();

  TAppPanel* FBar = nullptr;
  TAppTileButton* FBack = nullptr;
  QLabel* FTitle = nullptr;
  QLabel* lblGreeting = nullptr;
  QTextEdit* txtConversation = nullptr;
  QLineEdit* edtQuestion = nullptr;
  TAppTileButton* btnSend = nullptr;
  bool FBusy = false;
};

}  // namespace varnel
