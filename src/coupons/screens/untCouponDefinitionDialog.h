#pragma once
// The card dialog in which a manager adds or edits a coupon type: the type's
// fields on the left and a number pad on the right for a touch screen. It
// only edits the record; the coupon screen saves it.
#include <QLabel>
#include <QLineEdit>

#include <array>
#include <functional>
#include <string>

#include "coupons/CouponTypes.h"
#include "ui/AppCardDialog.h"
#include "ui/AppOptionItem.h"
#include "ui/AppTileButton.h"

namespace varnel {

class TfrmCouponDefinitionDialog : public TAppCardDialog {
  Q_OBJECT
 public:
  explicit TfrmCouponDefinitionDialog(QWidget* parent = nullptr);

  // Stores the entered values while the dialog is open: false with the
  // program's sentence in error keeps it open with everything typed.
  using TSave = std::function<bool(TCouponDefinition& definition, std::string& error)>;
  // Modal; true when the user saved, with the entered values in definition.
  // With save, Save stores them first; a refused save is shown as a warning
  // and the dialog stays open.
  static bool Execute(TCouponDefinition& definition, bool isEdit, const TSave& save = {});

  // Fills the fields from the record (Execute does this before showing).
  void Load(const TCouponDefinition& definition, bool isEdit);
  // Reads the fields into the record; a bad field is named to the user, gets
  // the keypad and false comes back.
  bool ReadAndValidate(TCouponDefinition& definition);
  void SetDiscountKind(TDiscountKind kind);
  TDiscountKind DiscountKind() const { return FKind; }

  // The keypad's keys.
  void DigitKey(int digit);
  void DotKey();
  void DeleteKey();
  void ClearKey();
  void SaveClick();

  QLineEdit* ActiveEdit() const { return FActiveEdit; }
  bool AllowDecimal() const { return FAllowDecimal; }
  QLabel* lblTitle = nullptr;
  QLabel* lblSubtitle = nullptr;
  QLabel* lblName = nullptr;
  QLineEdit* edtName = nullptr;
  QLabel* lblKind = nullptr;
  TAppTileButton* btnAmountOff = nullptr;
  TAppTileButton* btnPercentOff = nullptr;
  QLabel* lblValue = nullptr;
  QLineEdit* edtValue = nullptr;
  QLabel* lblMax = nullptr;
  QLineEdit* edtMax = nullptr;
  QLabel* lblMin = nullptr;
  QLineEdit* edtMin = nullptr;
  QLabel* lblValidDays = nullptr;
  QLineEdit* edtValidDays = nullptr;
  TAppOptionItem* chkActive = nullptr;
  std::array<TAppTileButton*, 10> btnDigits{};
  TAppTileButton* btnClear = nullptr;
  TAppTileButton* btnDelete = nullptr;
  TAppTileButton* btnDot = nullptr;
  TAppTileButton* btnCancel = nullptr;
  TAppTileButton* btnSave = nullptr;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void LayoutControls();
  void StyleKindButtons();
  void SetActiveEdit(QLineEdit* edit, bool allowDecimal);
  bool DecimalAllowedFor(QLineEdit* edit) const;
  bool Refuse(const std::string& korean, const std::string& english, QLineEdit* field);
  // The sentence in the screen's language, then what a money field takes.
  bool RefuseMoney(const std::string& korean, const std::string& english, QLineEdit* field);
  bool RefuseWith(const std::string& text, QLineEdit* field);
  std::string AmountText(int64_t amount) const;

  TSave FSave;
  TCouponDefinition FLoaded;
  TCouponDefinition FSaved;
  TDiscountKind FKind = dkAmount;
  QLineEdit* FActiveEdit = nullptr;
  bool FAllowDecimal = false;
  bool FReplaceOnNextKey = false;
  bool FShowsDecimals = false;
  int FMinorUnit = 0;
  int FDisplayDecimals = 0;
};

}  // namespace varnel
