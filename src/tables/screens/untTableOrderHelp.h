#pragma once
// The help pages of the table screens: one fixed bilingual text each for
// the tables screen, the table layout editor, the sales screen at a table
// and the table sessions on the orders board, in a scrolling box with two
// scroll buttons, shown in the popup host.
#include <QLabel>
#include <QScrollArea>

#include <cstdint>
#include <string>

#include "ui/AppForm.h"
#include "ui/AppPanel.h"
#include "ui/AppTileButton.h"

namespace varnel {

class TfrmTableOrderHelp : public TAppForm {
  Q_OBJECT
 public:
  static constexpr uint8_t kTableOrders = 0;
  static constexpr uint8_t kTableLayout = 1;
  static constexpr uint8_t kCheckout = 2;
  static constexpr uint8_t kActiveTableOrders = 3;
  static constexpr int kClientWidth = 680;
  static constexpr int kClientHeight = 560;
  static constexpr int kScrollStep = 160;

  explicit TfrmTableOrderHelp(QWidget* owner = nullptr);

  // Shows the page of the kind modally and frees the dialog; any kind but
  // 1, 2 and 3 shows the table order help.
  static void Execute(QWidget* owner, int helpKind);

  void SetHelpKind(int helpKind);
  uint8_t HelpKind() const { return FHelpKind; }
  static std::string CaptionFor(int helpKind);
  static std::string TextFor(int helpKind);

  void ScrollUp();
  void ScrollDown();

  QScrollArea* ScrollBox() const { return FScroll; }
  QLabel* TextLabel() const { return FText; }
  TAppTileButton* UpButton() const { return FUp; }
  TAppTileButton* DownButton() const { return FDown; }

 private:
  void SizeLabel();

  uint8_t FHelpKind = kTableOrders;
  TAppPanel* FPanel = nullptr;
  QScrollArea* FScroll = nullptr;
  QLabel* FText = nullptr;
  TAppTileButton* FUp = nullptr;
  TAppTileButton* FDown = nullptr;
};

}  // namespace varnel
