#pragma once
// How to export and import the menu catalog CSV package, in the UI's
// language, with scroll buttons for a touch screen.
#include <QLabel>
#include <QScrollArea>

#include <string>

#include "ui/AppForm.h"
#include "ui/AppTileButton.h"

namespace varnel {

class TfrmMenuCatalogImportExportHelp : public TAppForm {
  Q_OBJECT
 public:
  explicit TfrmMenuCatalogImportExportHelp(QWidget* owner);
  static void ShowHelp(QWidget* owner);
  // The whole help text in the UI's language.
  static std::string HelpText();

  void btnScrollUpClick();
  void btnScrollDownClick();
  int ScrollPosition() const;
  int ScrollRange() const;

  QScrollArea* sbxHelp = nullptr;
  QLabel* lblHelp = nullptr;
  TAppTileButton* btnScrollUp = nullptr;
  TAppTileButton* btnScrollDown = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void LayoutText();
};

}  // namespace varnel
