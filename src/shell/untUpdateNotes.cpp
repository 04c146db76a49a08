/*
 * Builds and shows a modal card with release notes, sizing the card to the text. ShowNotes runs
 * the whole sequence: construct, ApplyTexts, LayoutControls, ShowCardModal. The order matters
 * because LayoutControls measures the text that ApplyTexts put into the notes box. LayoutControls
 * also records the frame rectangle, which paintEvent later draws behind the box; an empty
 * rectangle means no notes and no frame.
 */
#include "shell/untUpdateNotes.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetrics>
#include <QPainter>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "core/StrUtils.h"
#include "i18n/UiText.h"
#include "ui/AppTheme.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

// The box sits 14 pixels inside the frame on both sides: 28 + 14 = 42 and 424 - 2 * 14 = 396.
// Change these together.
constexpr int kMarginLeft = 28;
constexpr int kInnerWidth = 424;
constexpr int kNotesLeft = 42;
constexpr int kNotesWidth = 396;
constexpr const char* kBullet = "•";

TColor VersionColor() { return ByTheme<TColor>(0x6B7280, 0xD4D6F6, 0x5E554D); }
TColor FrameFill() { return ByTheme<TColor>(0xFAFAFA, 0x2A2F9A, 0xF7F4EB); }
TColor FrameBorder() { return ByTheme<TColor>(0xCBD5E1, 0x2A2F9A, 0x97897B); }
TColor NotesText() { return ByTheme<TColor>(0x1F2937, 0xFFFFFF, 0x1C1714); }
TColor IconCircle() { return ByTheme<TColor>(0xE8F4EB, 0x464CC4, 0x7FCC8B); }
TColor IconCheck() { return ByTheme<TColor>(0x2F6B55, 0x7ED321, 0x1C1714); }

}  // namespace

TfrmUpdateNotes::TfrmUpdateNotes(QWidget* owner) : TAppCardDialog(owner) {
  setObjectName("frmUpdateNotes");
  FIcon = new TAppPaintBox(this);
  FIcon->setObjectName("pbxUpdateIcon");
  FIcon->OnPaint = [this](QPainter& canvas, TAppPaintBox* box) { PaintIcon(canvas, box); };
  AttachDragHandlers(FIcon);
  FTitleLabel = AddLabel(15, true, TitleTextColor());
  FTitleLabel->setAlignment(Qt::AlignCenter);
  FVersionLabel = AddLabel(10, false, VersionColor());
  FVersionLabel->setAlignment(Qt::AlignCenter);

  FNotes = new QTextEdit(this);
  FNotes->setObjectName("memNotes");
  FNotes->setFrameShape(QFrame::NoFrame);
  QFont font(kUiFontFamily);
  font.setPointSize(11);
  FNotes->setFont(font);
  FNotes->setReadOnly(true);
  FNotes->setLineWrapMode(QTextEdit::WidgetWidth);
  FNotes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FNotes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // It reads as static text: no caret, no focus, no tab stop.
  FNotes->setTextInteractionFlags(Qt::NoTextInteraction);
  FNotes->setFocusPolicy(Qt::NoFocus);
  FNotes->viewport()->setCursor(Qt::ArrowCursor);
  // LayoutControls derives the height from the line count alone, so a document margin would take
  // room it does not reckon with.
  FNotes->document()->setDocumentMargin(0);
  QPalette pal = FNotes->palette();
  // The box has the same fill as the rounded frame around it, so the two look like one surface.
  pal.setColor(QPalette::Base, ToQColor(FrameFill()));
  pal.setColor(QPalette::Text, ToQColor(NotesText()));
  FNotes->setPalette(pal);

  FOkButton = AddButton(ToQ(UiText("확인", "OK")), true);
  FOkButton->setObjectName("btnOk");
  FOkButton->OnClick = [this](TAppBaseButton*) { SetModalResult(mrOk); };
  SetKeyPreview(true);
  // Enter and Escape give the same result as the button; this handler has no separate cancel
  // outcome.
  OnKeyDown = [this](TAppForm*, int& key, Qt::KeyboardModifiers) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
      key = 0;
      SetModalResult(mrOk);
    }
  };
}

void TfrmUpdateNotes::ShowNotes(QWidget* owner, const std::string& version, const std::string& notes) {
  // The dialog has a Qt parent but is freed here on return; a QObject leaves its parent when
  // destroyed, so the owner does not delete it again.
  std::unique_ptr<TfrmUpdateNotes> dialog(new TfrmUpdateNotes(owner));
  dialog->ApplyTexts(version, notes);
  dialog->LayoutControls();
  dialog->ShowCardModal();
}

void TfrmUpdateNotes::ApplyTexts(const std::string& version, const std::string& notes) {
  const QString title = ToQ(UiText("업데이트되었습니다", "The update is installed"));
  SetCaption(title);
  FTitleLabel->setText(title);
  FVersionLabel->setText(ToQ(UiTextFormat("버전 %s", "Version %s", {version})));
  FOkButton->SetCaption(ToQ(UiText("확인", "OK")));
  FNotes->setPlainText(ToQ(ExtractReleaseNotes(version, notes)));
}

// For version "2.4.1-beta" the headings recognised are "2.4.1-beta", "2.4.1" and "v2.4.1",
// compared without regard to ASCII case. The whole trimmed line must match, so "2.4.1 changes"
// stays in the notes.
std::string TfrmUpdateNotes::ExtractReleaseNotes(const std::string& version, const std::string& notes) {
  const size_t dash = version.find('-');
  const std::string shortVersion = dash == std::string::npos ? version : version.substr(0, dash);
  const std::string headings[] = {LowerAscii(version), LowerAscii(shortVersion), LowerAscii("v" + shortVersion)};
  std::vector<std::string> out;
  bool seen = false;
  for (const std::string& raw : SplitLines(notes)) {
    const std::string line = TrimText(raw);
    if (line.empty()) {
      // A blank line is kept only after some text and never after another blank, so a gap below a
      // dropped heading disappears too.
      if (seen && !out.empty() && !out.back().empty()) out.emplace_back();
      continue;
    }
    // The first line with text is the one candidate for the heading; a later line holding just the
    // version stays.
    if (!seen) {
      seen = true;
      const std::string lower = LowerAscii(line);
      if (std::find(std::begin(headings), std::end(headings), lower) != std::end(headings)) continue;
    }
    // "- Fix", "* Fix" and "•Fix" all become the bullet, two spaces and "Fix". "-Fix" without the
    // space is ordinary text. The bullet takes several bytes in UTF-8, hence strlen for its
    // length.
    if (StartsWith(line, "- ") || StartsWith(line, "* "))
      out.push_back(std::string(kBullet) + "  " + TrimText(std::string_view(line).substr(2)));
    else if (StartsWith(line, kBullet))
      out.push_back(std::string(kBullet) + "  " + TrimText(std::string_view(line).substr(std::strlen(kBullet))));
    else
      out.push_back(line);
  }
  while (!out.empty() && out.back().empty()) out.pop_back();
  std::string text;
  // The trim after the join compares bytes as unsigned; where char is signed, the bytes of Korean
  // text would be negative and be cut off as blanks.
  for (size_t i = 0; i < out.size(); ++i) text += (i ? "\n" : "") + out[i];
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.pop_back();
  return text;
}

// Stacks the controls downwards with y as the running top edge. With three text lines of 20 pixels
// the box is 66 high, the button starts at 168 + 66 + 28 + 24 = 286 and the card is 366 high.
// Without notes the button moves up to 168 and the card is 248 high.
void TfrmUpdateNotes::LayoutControls() {
  FIcon->setGeometry(212, 28, 56, 56);
  int y = 28 + 70;
  FTitleLabel->setGeometry(kMarginLeft, y, kInnerWidth, 30);
  y = 128;
  FVersionLabel->setGeometry(kMarginLeft, y, kInnerWidth, 20);
  y = 168;
  if (!FNotes->toPlainText().trimmed().isEmpty()) {
    FNotes->show();
    // Placed at its final width first, so that it wraps as it will be shown.
    FNotes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FNotes->setGeometry(kNotesLeft, y + 14, kNotesWidth, kMaxNotesHeight);
    QTextDocument* doc = FNotes->document();
    doc->setTextWidth(FNotes->viewport()->width());
    // Called for its effect: asking for the size makes Qt finish the layout, without which the
    // line counts below could be incomplete.
    doc->documentLayout()->documentSize();
    // Counts lines as wrapped, not paragraphs, so a long bullet folded in two adds two.
    int lines = 0;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
      if (b.layout()) lines += b.layout()->lineCount();
    lines = std::max(lines, 1);
    const int lineHeight = QFontMetrics(FNotes->font()).boundingRect(QString::fromUtf8("Ag가")).height();
    const int needed = lines * lineHeight + 6;
    // At 20 pixels a line, 11 lines need 226 and get no bar, while 12 need 246 and do. The bar
    // narrows the text and may add lines, but the height is already at its maximum then.
    FNotes->setVerticalScrollBarPolicy(needed > kMaxNotesHeight ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int height = std::clamp(needed, kMinNotesHeight, kMaxNotesHeight);
    FNotes->setGeometry(kNotesLeft, y + 14, kNotesWidth, height);
    // QRect's two corners are both inclusive, hence the -1: 28 to 451 is 424 pixels wide.
    FNotesFrame = QRect(QPoint(kMarginLeft, y), QPoint(452 - 1, y + height + 28 - 1));
    y = y + height + 28 + 24;
  } else {
    FNotes->hide();
    FNotesFrame = QRect();
  }
  FOkButton->setGeometry(kMarginLeft, y, kInnerWidth, 56);
  y += 80;
  SetClientSize(kClientWidth, y);
}

void TfrmUpdateNotes::paintEvent(QPaintEvent* event) {
  TAppCardDialog::paintEvent(event);
  if (FNotesFrame.width() <= 0 || FNotesFrame.height() <= 0) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing, true);
  // A one-pixel pen is centred on its path; the half-pixel shift makes it cover whole pixels
  // instead of blurring over two.
  const QRectF r(FNotesFrame.left() + 0.5, FNotesFrame.top() + 0.5, FNotesFrame.width() - 1.0,
                 FNotesFrame.height() - 1.0);
  p.setPen(QPen(ToQColor(FrameBorder()), 1));
  p.setBrush(ToQColor(FrameFill()));
  p.drawRoundedRect(r, 12, 12);
}

void TfrmUpdateNotes::PaintIcon(QPainter& canvas, TAppPaintBox* box) {
  const int w = box->width(), h = box->height();
  canvas.fillRect(0, 0, w, h, ToQColor(BackgroundColor()));
  canvas.setRenderHint(QPainter::Antialiasing, true);
  canvas.setPen(Qt::NoPen);
  canvas.setBrush(ToQColor(IconCircle()));
  canvas.drawEllipse(QPointF(w / 2.0 - 0.5, h / 2.0 - 0.5), (w - 1) / 2.0, (h - 1) / 2.0);
  QPen pen(ToQColor(IconCheck()), 4);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  canvas.setPen(pen);
  canvas.setBrush(Qt::NoBrush);
  // The check mark's points are fractions of the box, so it scales with it; at 56 pixels the
  // middle point is about (24.6, 37.0).
  const QPointF points[] = {{0.30 * w, 0.52 * h}, {0.44 * w, 0.66 * h}, {0.71 * w, 0.38 * h}};
  canvas.drawPolyline(points, 3);
}

}  // namespace varnel
