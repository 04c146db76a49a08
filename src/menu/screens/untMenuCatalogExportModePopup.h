#pragma once
// The small popup in which the manager chooses what the CSV export writes:
// the full catalog or an empty template.
#include "ui/AppForm.h"
#include "ui/AppTileButton.h"

class QLabel;

namespace varnel {

class TfrmMenuCatalogExportModePopup : public TAppForm {
  Q_OBJECT
 public:
  enum : uint8_t { kNone = 0, kFullCatalog = 1, kEmptyTemplate = 2 };

  // 0 when closed without a choice, else 1 or 2.
  static int Execute(QWidget* owner);

  explicit TfrmMenuCatalogExportModePopup(QWidget* owner);
  // Keeps the button's mode (0 for any other sender) and closes.
  void ModeButtonClick(TAppBaseButton* sender);

  uint8_t ExportMode = kNone;
  QLabel* lblPrompt = nullptr;
  TAppTileButton* btnFull = nullptr;
  TAppTileButton* btnTemplate = nullptr;

 private:
  void ApplyTexts();
};

}  // namespace varnel
