/*
 * Shows a titled panel with a not-ready note and keeps both translated and placed. The constructor
 * makes the labels and then calls ApplyLanguageStrings, which sets the texts and ends in
 * LayoutStandIn; resizeEvent runs the same layout. FBar tells the two forms apart: it stays null
 * when no back bar was asked for, and the title is then a plain label.
 */
#include "shell/untScreenStandIns.h"

#include <algorithm>

#include "core/AppLog.h"
#include "shell/ShellLabels.h"
#include "ui/ControlCompat.h"
#include "ui/LayoutHelpers.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

constexpr TColor kWorkBackground = 0xF8FAFC;
constexpr TColor kFullBackground = 0xE8EEF5;
constexpr TUiTextPair kNotePair{"이 화면은 준비 중입니다.", "This screen is not ready yet."};

QLabel* NewLabel(QWidget* parent, const char* name, int points, bool bold, TColor color) {
  QLabel* label = NewShellLabel(parent, name, points, bold, color);
  label->show();
  return label;
}

}  // namespace

TfrmScreenStandIn::TfrmScreenStandIn(QWidget* owner, const char* name, TUiTextPair title, bool withBackBar)
    : TAppPanel(owner), FTitlePair(title) {
  setObjectName(name);
  SetColor(withBackBar ? kFullBackground : kWorkBackground);
  if (withBackBar) {
    CreateDialogBar(this, this, ToQ(UiText(title)), FTitle, FBack, FBar, [this] { HandleBackClick(); });
    FTitle->setObjectName("lblTitle");
    FBack->setObjectName("btnBack");
  } else {
    FTitle = NewLabel(this, "lblTitle", 16, true, 0x1F2937);
  }
  FNote = NewLabel(this, "lblNote", 12, false, 0x6B7280);
  FNote->setAlignment(Qt::AlignCenter);
  ApplyLanguageStrings();
  // The call above has already counted itself, so the counter starts again here and shows just the
  // refreshes made after construction.
  FLanguageRefreshes = 0;
}

void TfrmScreenStandIn::ApplyLanguageStrings() {
  ++FLanguageRefreshes;
  FTitle->setText(ToQ(UiText(FTitlePair)));
  FNote->setText(ToQ(UiText(kNotePair)));
  LayoutStandIn();
}

void TfrmScreenStandIn::HandleBackClick() {
  if (OnClose) OnClose();
}

void TfrmScreenStandIn::resizeEvent(QResizeEvent* event) {
  TAppPanel::resizeEvent(event);
  LayoutStandIn();
}

void TfrmScreenStandIn::LayoutStandIn() {
  const int w = width();
  int top = 24;
  if (FBar) {
    LayoutDialogBar(FBar, FBack, FTitle, {});
    top = DialogBarContentTop(FBar);
  } else {
    FTitle->setGeometry(24, 16, std::max(0, w - 48), 32);
    top = 56;
  }
  // Centres the note but keeps it below the title. Without a bar, a height of 600 gives 270, while
  // a height of 100 would give 20 and is held at 56.
  const int middle = std::max(top, (height() - 60) / 2);
  FNote->setGeometry(24, middle, std::max(0, w - 48), 28);
}

// ---- whole-window screen ----

TfrmSalesAiAssistant::TfrmSalesAiAssistant(QWidget* owner)
    : TfrmScreenStandIn(owner, "frmSalesAiAssistant", {"AI 매출 비서", "AI Sales Assistant"}, true) {}

}  // namespace varnel
