#pragma once
// The card dialog in which the cashier sets the discount of one cart line or
// of the whole order: none, a fixed amount or a percentage, a reason, four
// quick presets and a number pad. It only collects the values; the sales
// screen checks and applies them. Amounts are minor units of the store
// currency, 64-bit all the way.
#include <QLabel>
#include <QLineEdit>

#include <array>
#include <cstdint>
#include <string>

#include "core/DiscountTypes.h"
#include "ui/AppCardDialog.h"
#include "ui/AppOnScreenKeypad.h"
#include "ui/AppTileButton.h"

namespace varnel {

struct TDiscountPreset {
  TDiscountKind Kind = dkNone;
  int64_t Value = 0;
  const char* ReasonKo = "";
  const char* ReasonEn = "";
};

// The four quick presets, in button order.
const std::array<TDiscountPreset, 4>& DiscountPresets();

class TfrmDiscountEditDialog : public TAppCardDialog {
  Q_OBJECT
 public:
  explicit TfrmDiscountEditDialog(QWidget* parent = nullptr);
  static TfrmDiscountEditDialog* CreateNew();

  // Modal. True when Apply closed it, with kind, value and reason set;
  // Cancel leaves them as they were.
  bool Execute(const std::string& title, int64_t baseAmount, TDiscountKind& kind, int64_t& value,
               std::string& reason);

  // What the buttons do (tests drive them through taps too).
  void SelectKind(int kind);
  void KindClick(int kind);
  void PresetClick(int index);
  void ApplyClick();

  int SelectedKind() const { return FSelectedKind; }
  int64_t BaseAmount() const { return FBaseAmount; }
  QLabel* TitleLabel() const { return FTitleLabel; }
  QLabel* BaseLabel() const { return FBaseLabel; }
  QLabel* ValueLabel() const { return FValueLabel; }
  QLineEdit* ValueEdit() const { return FValueEdit; }
  QLineEdit* ReasonEdit() const { return FReasonEdit; }
  TAppTileButton* PresetButton(int index) const { return FPresetButtons.at(static_cast<size_t>(index)); }
  TAppTileButton* KindButton(int kind) const { return FKindButtons.at(static_cast<size_t>(kind)); }
  TAppTileButton* CancelButton() const { return FCancelButton; }
  TAppTileButton* ApplyButton() const { return FApplyButton; }
  TAppOnScreenKeypad* Keypad() const { return FKeypad; }

 private:
  void ApplyTexts();
  void UpdateValueLabel();
  void StyleKindButton(TAppTileButton* button, bool selected);
  void LayoutDialog();
  void RefuseValue(const std::string& ko, const std::string& en);
  void FocusValue();

  QLabel* FTitleLabel = nullptr;
  QLabel* FBaseLabel = nullptr;
  QLabel* FPresetsLabel = nullptr;
  std::array<TAppTileButton*, 4> FPresetButtons{};
  QLabel* FTypeLabel = nullptr;
  std::array<TAppTileButton*, 3> FKindButtons{};
  QLabel* FValueLabel = nullptr;
  QLineEdit* FValueEdit = nullptr;
  QLabel* FReasonLabel = nullptr;
  QLineEdit* FReasonEdit = nullptr;
  TAppTileButton* FCancelButton = nullptr;
  TAppTileButton* FApplyButton = nullptr;
  TAppOnScreenKeypad* FKeypad = nullptr;
  int FSelectedKind = dkNone;
  int64_t FBaseAmount = 0;
  std::string FTitle;
};

}  // namespace varnel
