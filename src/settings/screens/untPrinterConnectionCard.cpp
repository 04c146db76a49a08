/*
 * Shows one printer's connection as a card with a type chip, up to two detail lines, a settings
 * button, a status tick box and a brief saved mark. SetConnection turns the configuration into
 * texts and colours, and clicks on the card or its button go out through OnCardClick. Changes to
 * the content end in LayoutCard, which places the parts for the current width, and then in
 * AdjustHeight, which fits the card to the wrapped text. FStatusBoxShown, set by SetConnection,
 * decides whether the tick box and its note can appear at all.
 */
#include "settings/screens/untPrinterConnectionCard.h"

#include <QEvent>
#include <QMouseEvent>
#include <QResizeEvent>

#include <algorithm>

#include "core/StrUtils.h"
#include "i18n/UiText.h"
#include "settings/screens/SettingsControls.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

// The font set here is also the one LayoutCard measures with, so a line has to be styled before it
// is laid out.
void StyleLine(QLabel* line, bool bold, TColor color) {
  line->setFont(MakeUiFont(10, bold));
  SetTextColorOf(line, color);
}

}  // namespace

TfraPrinterConnectionCard::TfraPrinterConnectionCard(QWidget* owner) : TAppPanel(owner) {
  setObjectName("fraPrinterConnectionCard");
  resize(420, 97);
  SetColor(0xFFFFFF);
  pnlCard = NewNamedControl<TAppRoundPanel>(this, "pnlCard");
  pnlCard->SetColor(0xE8EEF5);
  pnlCard->SetBorderColor(0xCBD5E1);
  pnlCard->SetBorderWidth(1);
  pnlCard->SetCornerRadius(14);
  pnlHeader = NewNamedPanel(pnlCard, "pnlHeader", 0xE8EEF5);
  pnlChip = NewNamedControl<TAppRoundPanel>(pnlHeader, "pnlChip");
  pnlChip->SetCornerRadius(12);
  lblChip = NewNamedControl<QLabel>(pnlChip, "lblChip");
  lblChip->setAlignment(Qt::AlignCenter);
  lblChip->setFont(MakeUiFont(11, true));
  btnAction = NewNamedControl<TAppBaseButton>(pnlHeader, "btnAction");
  btnAction->setFont(MakeUiFont(12, true));
  btnAction->SetCornerRadius(12);
  btnAction->OnClick = [this](TAppBaseButton*) { pnlCardClick(); };
  lblDetailLine1 = NewNamedControl<QLabel>(pnlCard, "lblDetailLine1");
  lblDetailLine2 = NewNamedControl<QLabel>(pnlCard, "lblDetailLine2");
  for (QLabel* line : {lblDetailLine1, lblDetailLine2}) line->setWordWrap(true);

  pnlSavedStatus = NewNamedControl<TAppRoundPanel>(pnlCard, "pnlSavedStatus");
  pnlSavedStatus->SetColor(0xECF5E7);
  pnlSavedStatus->SetBorderColor(0xECF5E7);
  pnlSavedStatus->SetCornerRadius(10);
  pnlSavedStatus->SetShadow(false);
  lblSavedStatus = NewNamedControl<QLabel>(pnlSavedStatus, "lblSavedStatus");
  lblSavedStatus->setAlignment(Qt::AlignCenter);
  lblSavedStatus->setFont(MakeUiFont(9, false));
  SetTextColorOf(lblSavedStatus, 0x216835);
  pnlSavedStatus->hide();
  // Not one of the card's click targets: ticking it opens no dialog.
  chkCannotReportStatus = NewNamedControl<QCheckBox>(pnlCard, "chkCannotReportStatus");
  chkCannotReportStatus->setFont(MakeUiFont(10, false));
  SetTextColorOf(chkCannotReportStatus, 0x1F2937);
  // The clicked signal comes from the user's click and not from setChecked, so
  // SetCannotReportStatus can load a stored value without raising OnCannotReportStatusChange.
  connect(chkCannotReportStatus, &QCheckBox::clicked, this, [this](bool cannot) {
    HideSavedMark();
    UpdateStatusNote();
    if (OnCannotReportStatusChange) OnCannotReportStatusChange(cannot);
  });
  lblSentOnlyNote = NewNamedControl<QLabel>(pnlCard, "lblSentOnlyNote");
  lblSentOnlyNote->setWordWrap(true);
  StyleLine(lblSentOnlyNote, false, 0x6B7280);
  tmrSavedStatus = new QTimer(this);
  tmrSavedStatus->setSingleShot(true);
  tmrSavedStatus->setInterval(kSavedMarkMs);
  connect(tmrSavedStatus, &QTimer::timeout, this, [this] { HideSavedMark(); });

  // The child widgets are watched too, because a click on a label or the chip should act like one
  // on the bare card. btnAction is left out, as its own OnClick already leads to pnlCardClick.
  for (QWidget* w : std::initializer_list<QWidget*>{pnlCard, pnlHeader, pnlChip, lblChip, lblDetailLine1,
                                                    lblDetailLine2, pnlSavedStatus, lblSavedStatus}) {
    w->setCursor(Qt::PointingHandCursor);
    w->installEventFilter(this);
  }
  btnAction->setCursor(Qt::PointingHandCursor);
  // Comes last because it styles and lays out the controls made above; it also gives the card a
  // complete state before the first real configuration arrives.
  SetConnection({});
}

bool TfraPrinterConnectionCard::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    pnlCardClick();
    // Returning true ends the event here. Otherwise a release on a label could travel on to its
    // parent panel, which is watched as well, and raise the click again.
    return true;
  }
  return TAppPanel::eventFilter(watched, event);
}

void TfraPrinterConnectionCard::pnlCardClick() {
  HideSavedMark();
  if (OnCardClick) OnCardClick();
}

// Can be called again at any time, as each branch sets every text, colour and visibility that the
// other may have changed. It takes down the saved mark, so ShowSavedMark has to come after it. The
// tick of chkCannotReportStatus is not touched; SetCannotReportStatus sets that.
void TfraPrinterConnectionCard::SetConnection(const TPrinterConnectionConfig& config) {
  HideSavedMark();
  const bool configured = IsPrinterConnectionConfigured(config);
  const std::string action = UiText("프린터 연결 설정", "Printer Connection Settings");
  btnAction->SetCaption(ToQ(action));
  btnAction->setToolTip(ToQ(action));
  btnAction->SetBaseColor(configured ? 0xFFFFFF : 0xEFF6FF);
  btnAction->SetHoverColor(configured ? 0xF3F4F6 : 0xDCEEFC);
  btnAction->SetPressedColor(configured ? 0xE5E7EB : 0xC1E2F9);
  btnAction->SetBorderColor(configured ? 0xCBD5E1 : 0xEFF6FF);
  btnAction->SetTextColor(configured ? 0x1F2937 : 0x3B82F6);
  pnlChip->show();
  if (configured) {
    // Trimmed and lowered so that " TCP " matches "tcp" in the comparisons below.
    const std::string type = LowerAscii(TrimText(config.ConnectionType));
    lblChip->setText(ToQ(PrinterConnectionTypeLabel(type)));
    pnlChip->SetColor(0xEFF6FF);
    pnlChip->SetBorderColor(0xEFF6FF);
    SetTextColorOf(lblChip, 0x3B82F6);
    const std::string v1 = TrimText(config.ConnectionValue1);
    const std::string v2 = TrimText(config.ConnectionValue2);
    const std::string word1 = type == "tcp"   ? UiText("주소   ", "Address   ")
                              : type == "win" ? UiText("프린터   ", "Printer   ")
                                              : UiText("포트   ", "Port   ");
    std::string line2;
    // A "com" connection with COM3 and 9600 reads "Port   COM3" above "Speed   9600 bps". Types
    // other than "tcp" and "com" leave line2 empty, which hides the second line.
    if (type == "tcp") line2 = UiText("포트   ", "Port   ") + v2;
    else if (type == "com") line2 = UiText("속도   ", "Speed   ") + v2 + " bps";
    lblDetailLine1->setText(ToQ(word1 + v1));
    StyleLine(lblDetailLine1, true, 0x1F2937);
    lblDetailLine2->setText(ToQ(line2));
    StyleLine(lblDetailLine2, false, 0x6B7280);
    lblDetailLine2->setVisible(!TrimText(line2).empty());
    // A spooler queue reports its jobs whatever its printer can tell.
    FStatusBoxShown = type != "win";
  } else {
    lblChip->setText(ToQ(UiText("미설정", "Not Set")));
    pnlChip->SetColor(0xF3F4F6);
    pnlChip->SetBorderColor(0xF3F4F6);
    SetTextColorOf(lblChip, 0x6B7280);
    lblDetailLine1->setText(ToQ(UiText("연결을 설정하세요.", "Set up the connection.")));
    StyleLine(lblDetailLine1, true, 0x6B7280);
    lblDetailLine2->clear();
    lblDetailLine2->hide();
    FStatusBoxShown = false;
  }
  chkCannotReportStatus->setText(
      ToQ(UiText("이 프린터는 상태를 알려 줄 수 없음", "This printer cannot report its status")));
  UpdateStatusNote();
  AdjustHeight();
  LayoutCard();
}

void TfraPrinterConnectionCard::SetCannotReportStatus(bool cannot) {
  chkCannotReportStatus->setChecked(cannot);
  UpdateStatusNote();
  AdjustHeight();
  LayoutCard();
}

void TfraPrinterConnectionCard::UpdateStatusNote() {
  chkCannotReportStatus->setVisible(FStatusBoxShown);
  // The box keeps its tick while hidden, so the tick alone is not enough: the note would otherwise
  // show for a connection without the box.
  const bool note = FStatusBoxShown && chkCannotReportStatus->isChecked();
  lblSentOnlyNote->setText(note ? ToQ(UiText("이 프린터의 인쇄는 보낸 것으로만 기록되고 확인되지 않습니다. 나왔는지 "
                                             "직접 확인하세요.",
                                             "Prints to this printer count as sent, never as confirmed: check that "
                                             "they came out."))
                                : QString());
  lblSentOnlyNote->setVisible(note);
  LayoutCard();
}

void TfraPrinterConnectionCard::ShowSavedMark() {
  // Stopping and restarting the timer gives a second save its full time on screen. The layout runs
  // before show(), so that the mark appears in its proper place.
  tmrSavedStatus->stop();
  lblSavedStatus->setText(ToQ(UiText("✓ 저장되었습니다", "✓ Saved")));
  LayoutCard();
  pnlSavedStatus->show();
  pnlSavedStatus->raise();
  tmrSavedStatus->start();
}

// No new layout is needed, because LayoutCard reserves the mark's place whether it is shown or
// not.
void TfraPrinterConnectionCard::HideSavedMark() {
  tmrSavedStatus->stop();
  pnlSavedStatus->hide();
}

void TfraPrinterConnectionCard::LayoutCard() {
  // The flag keeps a nested call from starting a second layout in the middle of this one.
  if (FLayingOut || !pnlCard) return;
  FLayingOut = true;
  SetControlBounds(pnlCard, 0, 0, width(), pnlCard->height());
  const int CW = pnlCard->width();
  const int headerWidth = std::max(CW - 40, 0);
  SetControlBounds(pnlHeader, 20, 12, headerWidth, 28);
  QFont buttonFont = btnAction->font();
  // The caption plus 40 pixels, held between 120 and 320, then cut to the header but never below
  // 120. In a card 420 wide the header has 380, so a caption of 200 gives a button of 240 starting
  // at 140.
  int B = std::clamp(MeasureTextWidth(&buttonFont, btnAction->Caption()) + 40, 120, 320);
  B = std::max(std::min(B, headerWidth), 120);
  SetControlBounds(btnAction, headerWidth - B, 0, B, 28);
  int chipRight = 0;
  // The test is not isVisible(), which is false for every child until the card itself is on
  // screen.
  if (!IsHiddenOnPurpose(pnlChip)) {
    QFont chipFont = lblChip->font();
    // The chip gets at least 88 pixels but must stop 12 before the button: with a header of 380
    // and a button of 240, at most 128. If no room is left the width becomes 0.
    const int chipWidth =
        std::min(std::max(MeasureTextWidth(&chipFont, lblChip->text()) + 24, 88), headerWidth - B - 12);
    SetControlBounds(pnlChip, 0, 2, std::max(chipWidth, 0), 24);
    lblChip->setGeometry(0, 0, pnlChip->width(), 24);
    chipRight = pnlChip->width();
  }
  const int Y = 12 + 28 + 8;
  int T = CW - 40;
  // The mark takes 132 pixels plus a gap of 8 before the button. With a button of 240 and a chip
  // of 88, a card 600 wide gives 20 + 320 - 140 = 200, past the limit of 116, so the mark fits in
  // the header. A card 420 wide gives only 20, so the mark moves down beside the details and their
  // width drops from 380 to 240.
  const int markX = 20 + (headerWidth - B) - 140;
  if (markX >= 20 + chipRight + 8) {
    SetControlBounds(pnlSavedStatus, markX, 14, 132, 24);
  } else {
    SetControlBounds(pnlSavedStatus, CW - 152, Y, 132, 24);
    T = std::max(T - 140, 0);
  }
  lblSavedStatus->setGeometry(0, 0, 132, 24);
  QFont f1 = lblDetailLine1->font();
  const int h1 = MeasureWrappedTextHeight(&f1, lblDetailLine1->text(), T, 17);
  SetLabelBounds(lblDetailLine1, 20, Y, T, h1);
  lblDetailLine1->setToolTip(lblDetailLine1->text().trimmed().isEmpty() ? QString() : lblDetailLine1->text());
  if (!IsHiddenOnPurpose(lblDetailLine2)) {
    QFont f2 = lblDetailLine2->font();
    const int h2 = MeasureWrappedTextHeight(&f2, lblDetailLine2->text(), T, 17);
    SetLabelBounds(lblDetailLine2, 20, Y + h1 + 4, T, h2);
    lblDetailLine2->setToolTip(lblDetailLine2->text());
  } else {
    lblDetailLine2->setToolTip(QString());
  }
  // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge: y 48 and
  // height 17 give 64 + 1 = 65.
  int bottom = IsHiddenOnPurpose(lblDetailLine2) ? lblDetailLine1->geometry().bottom() + 1
                                                 : lblDetailLine2->geometry().bottom() + 1;
  if (!IsHiddenOnPurpose(chkCannotReportStatus)) {
    SetControlBounds(chkCannotReportStatus, 20, bottom + 8, std::max(CW - 40, 0), 24);
    bottom += 8 + 24;
  }
  if (!IsHiddenOnPurpose(lblSentOnlyNote)) {
    QFont f = lblSentOnlyNote->font();
    const int h = MeasureWrappedTextHeight(&f, lblSentOnlyNote->text(), std::max(CW - 40, 0), 17);
    SetLabelBounds(lblSentOnlyNote, 20, bottom + 2, std::max(CW - 40, 0), h);
  }
  FLayingOut = false;
  // Runs after the flag is cleared, so a new height may bring LayoutCard back through resizeEvent.
  // The same width gives the same height, so that second pass asks for no further resize.
  AdjustHeight();
}

void TfraPrinterConnectionCard::AdjustHeight() {
  const bool second = !IsHiddenOnPurpose(lblDetailLine2);
  // 60 is the 48 pixels above the first line plus 12 below the content. The gaps added next repeat
  // those in LayoutCard and must change together with them. Two lines of 17 give 17 + 60 + 17 + 4
  // = 98, and the tick box makes it 130.
  int H = lblDetailLine1->height() + 60;
  if (second) H += lblDetailLine2->height() + 4;
  if (!IsHiddenOnPurpose(chkCannotReportStatus)) H += 8 + 24;
  if (!IsHiddenOnPurpose(lblSentOnlyNote)) H += 2 + lblSentOnlyNote->height();
  H = std::max(H, second ? 96 : 88);
  pnlCard->resize(pnlCard->width(), H);
  // updateGeometry() tells the parent's layout that the size hints have changed, and is called
  // only for a real change to avoid needless layout rounds.
  if (FHeight != H) {
    FHeight = H;
    updateGeometry();
  }
  if (height() != H) resize(width(), H);
}

QSize TfraPrinterConnectionCard::sizeHint() const { return {std::max(width(), 420), FHeight}; }

// A minimum width of 0 lets a parent layout make the card narrow, while the height stays what the
// content needs.
QSize TfraPrinterConnectionCard::minimumSizeHint() const { return {0, FHeight}; }

void TfraPrinterConnectionCard::resizeEvent(QResizeEvent* event) {
  TAppPanel::resizeEvent(event);
  // A new width can wrap the texts differently, so the height has to be worked out again as well.
  LayoutCard();
}

}  // namespace varnel
