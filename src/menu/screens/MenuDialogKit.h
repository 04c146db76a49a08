#pragma once
// What the catalog's and the tables' small edit dialogs share: a form shown
// in the popup host with the catalog's button looks and the Cancel / Save
// pair. Its fields, their values and the refusal of a field (a warning in
// the program's message box, then the focus on the field, the dialog left
// open) come from the toolkit's form kit (ui/FormKit.h).
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <cstdint>
#include <string>
#include <vector>

#include "ui/AppForm.h"
#include "ui/AppTileButton.h"
#include "ui/FormKit.h"

namespace varnel {

// Button looks of the catalog screens.
void ApplyMenuPrimaryStyle(TAppBaseButton* button);
void ApplyMenuNormalStyle(TAppBaseButton* button);
void ApplyMenuDangerStyle(TAppBaseButton* button);
// The small dialogs' blue Save.
void ApplyMenuSaveStyle(TAppBaseButton* button);

// A whole number as typed (trimmed, an optional sign), within 32 bits.
bool TryParseMenuInteger(const std::string& text, int32_t& value);

class TMenuDialogForm : public TAppForm {
  Q_OBJECT
 public:
  TMenuDialogForm(QWidget* owner, const char* name, int width, int height);

  TAppTileButton* CancelButton() const { return FCancel; }
  TAppTileButton* OkButton() const { return FOk; }

  // Save: the checks of the dialog, then OK.
  virtual void btnOkClick();
  void btnCancelClick() { SetModalResult(mrCancel); }

 protected:
  // True when every field may be saved; else one field was refused.
  virtual bool Validate() = 0;
  // Warns with the pair and focuses the field; always false.
  bool Refuse(const std::string& korean, const std::string& english, QWidget* field);
  // The same, followed by what a money field accepts (a catalog price: at
  // most kMaxCatalogPriceMinor).
  bool RefuseMoney(const std::string& korean, const std::string& english, QWidget* field);
  // True when the field's trimmed name fits the catalog's name bound; else
  // the field is refused with the rule.
  bool AcceptCatalogName(QLineEdit* field);
  // The same for a name that must be given: a blank one is refused with the pair.
  bool AcceptCatalogName(QLineEdit* field, const std::string& korean, const std::string& english);
  // True when parse reads the field's trimmed text as a sort order; else the
  // field is refused.
  bool AcceptSortOrder(QLineEdit* field, bool (*parse)(const std::string&, int32_t&) = TryParseMenuInteger);
  bool RefuseWith(const std::string& text, QWidget* field);
  // Runs in the popup host; true for OK.
  bool RunHosted();

  QLabel* NewLabel(const char* name, int left, int top, int width, int height = 18);
  QLineEdit* NewEdit(const char* name, int left, int top, int width, const char* text = "");
  QComboBox* NewCombo(const char* name, int left, int top, int width);
  QCheckBox* NewCheck(const char* name, int left, int top, int width);
  // Cancel on the left, Save on the right, at the top given.
  void PlaceButtons(int top);
  void SetTexts(QLabel* label, const std::string& korean, const std::string& english);

  TAppTileButton* FCancel = nullptr;
  TAppTileButton* FOk = nullptr;
};

}  // namespace varnel
