/*
 * Offers two export modes as large buttons and hands the chosen one back as a number. Execute
 * builds the popup on the stack, runs it in the popup host and reads ExportMode once the host
 * returns; a click records the mode before it sets mrOk, so the value is ready by then.
 */
#include "menu/screens/untMenuCatalogExportModePopup.h"

#include <QLabel>

#include "i18n/UiText.h"
#include "ui/ControlCompat.h"
#include "ui/PopupHost.h"
#include "ui/TextHelpers.h"

namespace varnel {

TfrmMenuCatalogExportModePopup::TfrmMenuCatalogExportModePopup(QWidget* owner) : TAppForm(owner) {
  setObjectName("frmMenuCatalogExportModePopup");
  SetPosition(TFormPosition::MainFormCenter);
  SetColor(0xFFFFFF);
  setFont(MakeUiFont(10, false));
  SetClientSize(380, 196);
  lblPrompt = new QLabel(this);
  lblPrompt->setObjectName("lblPrompt");
  lblPrompt->setTextFormat(Qt::PlainText);
  QPalette p = lblPrompt->palette();
  p.setColor(QPalette::WindowText, ToQColor(0x6B7280));
  lblPrompt->setPalette(p);
  lblPrompt->setGeometry(30, 20, 320, 20);
  // Both buttons share this look and one click handler, which tells them apart by the sender
  // pointer. At 52 high, the tops 54 and 118 leave a 12 pixel gap.
  auto button = [this](const char* name, int top) {
    auto* b = new TAppTileButton(this);
    b->setObjectName(name);
    b->setGeometry(30, top, 320, 52);
    b->setFont(MakeUiFont(12, true));
    b->SetBaseColor(0x3B82F6);
    b->SetHoverColor(0x2578E9);
    b->SetPressedColor(0x1261D2);
    b->SetBorderColor(0x3B82F6);
    b->SetTextColor(0xFFFFFF);
    b->SetCornerRadius(14);
    b->SetShadow(false);
    b->setCursor(Qt::PointingHandCursor);
    b->OnClick = [this](TAppBaseButton* sender) { ModeButtonClick(sender); };
    return b;
  };
  btnFull = button("btnFull", 54);
  btnTemplate = button("btnTemplate", 118);
  ApplyTexts();
}

// Dereferences the label and both buttons, so the constructor calls it last.
void TfrmMenuCatalogExportModePopup::ApplyTexts() {
  SetCaption(ToQ(UiText("CSV 내보내기", "Export CSV")));
  lblPrompt->setText(ToQ(UiText("내보내기 방식을 선택하세요.", "Select an export mode.")));
  btnFull->SetCaption(ToQ(UiText("전체 내보내기", "Export full catalog")));
  btnTemplate->SetCaption(ToQ(UiText("빈 템플릿", "Empty template")));
}

void TfrmMenuCatalogExportModePopup::ModeButtonClick(TAppBaseButton* sender) {
  ExportMode = sender == btnFull ? kFullCatalog : sender == btnTemplate ? kEmptyTemplate : kNone;
  SetModalResult(mrOk);
}

int TfrmMenuCatalogExportModePopup::Execute(QWidget* owner) {
  TfrmMenuCatalogExportModePopup popup(owner);
  popup.ApplyTexts();
  // Any result but mrOk gives 0, whatever ExportMode holds.
  return ShowInPopupHost(&popup) == mrOk ? popup.ExportMode : kNone;
}

}  // namespace varnel
