#pragma once
// Stand-ins for the screens the main window hosts that are not built yet:
// each is a placeholder panel with the screen's title and a short note,
// offering the operations and events the main window calls on that screen,
// and remembering what it was asked so that the shell can be driven and
// tested in full. Each is replaced by its screen when that lands: the AI
// sales assistant remains. It is hosted over the whole window, with the
// light header bar and a back button that raises its close event.
#include <QLabel>
#include <QResizeEvent>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

#include "data/TableLayoutTypes.h"
#include "i18n/UiText.h"
#include "ui/AppPanel.h"
#include "ui/AppTileButton.h"

namespace varnel {

class TfrmScreenStandIn : public TAppPanel {
  Q_OBJECT
 public:
  TfrmScreenStandIn(QWidget* owner, const char* name, TUiTextPair title, bool withBackBar);

  // Title and note in the screen language.
  void ApplyLanguageStrings();
  // The back button (whole-window screens).
  void HandleBackClick();

  std::function<void()> OnClose;

  QLabel* TitleLabel() const { return FTitle; }
  QLabel* NoteLabel() const { return FNote; }
  TAppTileButton* BackButton() const { return FBack; }
  int LanguageRefreshes() const { return FLanguageRefreshes; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void LayoutStandIn();

  TUiTextPair FTitlePair;
  TAppPanel* FBar = nullptr;
  TAppTileButton* FBack = nullptr;
  QLabel* FTitle = nullptr;
  QLabel* FNote = nullptr;
  int FLanguageRefreshes = 0;
};

class TfrmSalesAiAssistant : public TfrmScreenStandIn {
  Q_OBJECT
 public:
  explicit TfrmSalesAiAssistant(QWidget* owner);
  void Activate() { ++Activations; }
  void SubmitQuestion(const std::string& text) { Questions.push_back(text); }
  int Activations = 0;
  std::vector<std::string> Questions;
};

}  // namespace varnel
