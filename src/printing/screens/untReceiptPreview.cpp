/*
 * Draws a receipt's text as a sheet of fixed-pitch paper in a scrollable window and prints the
 * matching printer bytes. A Setup method stores the mode, the bytes and the target, then calls
 * SetContent, which splits the text into lines, reads the bytes back to learn which lines print
 * enlarged, measures everything and sizes the window. PaintPaper later draws from those stored
 * measurements, in arrays that run parallel to FLines. The Print button branches on the mode:
 * close with mrOk, print to a given profile, or reprint and write an audit record. Whatever
 * affects layout must be set before SetContent runs.
 */
#include "printing/screens/untReceiptPreview.h"

#include <QFontMetrics>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/AppLog.h"
#include "core/SafeFormat.h"
#include "core/StrUtils.h"
#include "data/OrderRepository.h"
#include "i18n/UiText.h"
#include "printing/AppEscPosBuilder.h"
#include "printing/AppPrinterManager.h"
#include "printing/PrinterEncoding.h"
#include "printing/PrinterProfileRepository.h"
#include "printing/ReceiptPrintService.h"
#include "ui/AppTheme.h"
#include "ui/ControlCompat.h"
#include "ui/DisplayMode.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel {

namespace {

// What a receipt printer's fixed-pitch face is here: Latin on one column,
// Hangul and other wide characters on two.
constexpr const char* kPaperFontFamily = "Noto Sans Mono CJK KR";
constexpr int kPaperFontPoints = 10;
constexpr TColor kPaperColor = 0xFFFFFF;
constexpr TColor kPaperBorder = 0xC8C8C8;
constexpr TColor kInk = 0x1E1E1E;
constexpr int kScrollButtonSize = 38;
constexpr int kPrintButtonWidth = 104;
constexpr int kPrintButtonHeight = 44;
// DrawBarcode paints bars 52 high starting 4 down, which leaves 4 below them. Changing this height
// means changing those numbers too.
constexpr int kBarcodeHeight = 60;

// Korean first, then English, in the order UiText takes its arguments.
const char* const kSent[2] = {"프린터로 보냈습니다.", "Sent to the printer."};

struct TPreviewButton {
  TButtonColors Colors;
  int BorderWidth;
};

struct TPreviewPalette {
  TColor Frame;
  int FrameWidth;
  TColor Panel;
  TColor Content;
  TColor Title;
  TColor PrinterText;
  TColor Divider;
  TPreviewButton Close;
  TPreviewButton Print;
};

// The tables are static because the function hands out a reference. In each button entry the last
// number is the border width and the values before it fill Colors, so their order matters.
const TPreviewPalette& Palette() {
  static const TPreviewPalette classic{0xCBD5E1, 1, 0xFFFFFF, 0xE8EEF5, 0x1F2937, 0x6B7280, 0xCBD5E1,
                                       {0xFFFFFF, 0xF0F0F0, 0xDCDCDC, 0xCBD5E1, 0x1F2937, 1},
                                       {0x3B82F6, 0x2578E9, 0x1261D2, 0x3B82F6, 0xFFFFFF, 1}};
  static const TPreviewPalette scoreboard{0x5A60CA, 1, 0x363CB0, 0x2A2F9A, 0xFFFFFF, 0xD4D6F6, 0x5A60CA,
                                          {0x464CC4, 0x5A60CA, 0x363CB0, 0x464CC4, 0xFFFFFF, 1},
                                          {0xFFFFFF, 0xE6E8FA, 0xCDD0F2, 0xFFFFFF, 0x23287F, 1}};
  static const TPreviewPalette storybook{0x2E2620, 2, 0xEDE6D8, 0xF7F4EB, 0x1C1714, 0x5E554D, 0x97897B,
                                         {0xFFFDF8, 0xE2D9C8, 0xEDE6D8, 0x2E2620, 0x1C1714, 2},
                                         {0x7FCC8B, 0x6DBE7A, 0x5BAE69, 0x2E2620, 0x1C1714, 2}};
  return ByTheme(classic, scoreboard, storybook);
}

void Style(TAppTileButton* b, const TPreviewButton& c) {
  SetButtonColors(b, c.Colors);
  b->SetStrokeWidth(c.BorderWidth);
}

// SetContent measures with this font and PaintPaper draws with it. Both must use the same one, or
// characters would leave their columns.
QFont PaperFont() {
  QFont f(kPaperFontFamily);
  f.setPointSize(kPaperFontPoints);
  f.setStyleHint(QFont::Monospace);
  // Unhinted advances stay the font's fractional ones, so a wide character
  // is exactly two columns.
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

// An enabled profile without a connection target counts as unusable, which is how a profile that
// was never filled in gets rejected.
bool IsUsable(const TPrinterProfile& p) { return p.IsEnabled && !IsBlank(p.ConnectionValue1); }

// One copy through the receipt copies, as every print of this window goes.
// A print that did not happen: the warning look, never the information one.
void ShowPrintFailure(const std::string& text) { AppMessageDlg(text, mtWarning, mbOK, 0); }

// On false the failure text is filled in, with a general sentence when the result offers none, so
// callers can show it without checking.
bool PrintOneCopy(const TPrinterProfile& profile, const TPrintBytes& bytes, std::string& failure) {
  failure.clear();
  TReceiptCopiesResult result;
  TReceiptPrintService::PrintReceiptCopies(profile, bytes, 1, result);
  if (IsReceiptCopiesComplete(result)) return true;
  ReceiptCopiesMessage(result, failure);
  if (IsBlank(failure))
    failure = UiText("인쇄에 실패했습니다. 프린터 설정과 연결 상태를 확인해 주세요.",
                     "Printing failed. Check the printer settings and connection.");
  return false;
}

// What a receipt's bytes put on paper, read with the commands the document
// builder sends: each line's text bytes and size, and the raster bands.
struct TPrintedLine {
  std::string Bytes;
  bool DoubleWidth = false;
  bool DoubleHeight = false;
};

struct TPrintedDocument {
  std::vector<TPrintedLine> Lines;
  QImage Raster;  // every band, one under the other
  // One printable byte is enough to set this. SetContent then drops the bands and draws the text
  // lines, so a receipt that mixes a picture with text is previewed from its text.
  bool HasText = false;
};

// The result is as wide as the widest band and as high as all of them together: bands of 576x24
// and 384x10 give 576x34, with the narrower one at the left. No bands give a null image, which
// SetContent takes as "no picture". The fill is needed because a new QImage holds undefined
// pixels.
QImage StackBands(const std::vector<QImage>& bands) {
  int width = 0, height = 0;
  for (const QImage& b : bands) {
    width = std::max(width, b.width());
    height += b.height();
  }
  if (width == 0 || height == 0) return QImage();
  QImage all(width, height, QImage::Format_RGB32);
  all.fill(Qt::white);
  QPainter p(&all);
  int top = 0;
  for (const QImage& b : bands) {
    p.drawImage(0, top, b);
    top += b.height();
  }
  return all;
}

// Walks the bytes once, skipping commands by their length and collecting the rest as text.
// Character size is kept outside the current line because a size command stays in force across
// line feeds until the next one.
TPrintedDocument ReadPrintedDocument(const TPrintBytes& b) {
  TPrintedDocument doc;
  std::vector<QImage> bands;
  TPrintedLine line;
  bool doubleWidth = false, doubleHeight = false;
  size_t i = 0;
  // True when n bytes remain from position i, so each command is read only when its header is
  // complete.
  auto has = [&](size_t n) { return i + n <= b.size(); };
  auto endLine = [&] {
    doc.Lines.push_back(line);
    line = TPrintedLine();
  };
  while (i < b.size()) {
    const uint8_t c = b[i];
    if (c == 0x1B && has(2)) {
      const uint8_t k = b[i + 1];
      // The whole command has to be stepped over, arguments included, or an argument byte would be
      // taken for text or a line feed. For example, 0x1B 0x61 0x01 is three bytes long. A jump
      // past the end simply ends the loop.
      i += k == 0x70 ? 5 : (k == 0x74 || k == 0x61 || k == 0x45 || k == 0x64) ? 3 : 2;
      continue;
    }
    if (c == 0x1D && has(2)) {
      const uint8_t k = b[i + 1];
      if (k == 0x21 && has(3)) {
        // Width and height are separate bits: 0x11 sets both, 0x10 sets width alone and 0x00
        // returns to normal size.
        doubleWidth = (b[i + 2] & 0x10) != 0;
        doubleHeight = (b[i + 2] & 0x01) != 0;
        i += 3;
      } else if (k == 0x28 && has(5)) {
        // The length of the data is in two bytes, low byte first. With 3 and 0 the command takes 5
        // + 3 = 8 bytes, and skipping them keeps its data out of the text.
        i += 5 + static_cast<size_t>(b[i + 3]) + 256u * b[i + 4];
      } else if (k == 0x76 && has(8)) {
        // The header gives the width in bytes and the height in rows, low byte first. A header of
        // 48, 0, 24, 0 means 384 dots by 24 rows, followed by 48 * 24 = 1152 data bytes.
        const int xBytes = b[i + 4] + 256 * b[i + 5];
        const int rows = b[i + 6] + 256 * b[i + 7];
        const size_t n = static_cast<size_t>(xBytes) * static_cast<size_t>(rows);
        // A picture cut short ends the whole reading; the lines and bands found so far are kept.
        if (!has(8 + n)) break;
        QImage band(std::max(1, xBytes * 8), std::max(1, rows), QImage::Format_RGB32);
        band.fill(Qt::white);
        // One bit is one dot, with the highest bit leftmost: x = 10 is in byte 1 under mask 0x80
        // >> 2 = 0x20. Set bits become ink and the others stay white.
        for (int y = 0; y < rows; ++y)
          for (int x = 0; x < xBytes * 8; ++x)
            if (b[i + 8 + static_cast<size_t>(y) * xBytes + x / 8] & (0x80 >> (x % 8)))
              band.setPixel(x, y, ToQColor(kInk).rgb());
        bands.push_back(band);
        i += 8 + n;
      } else {
        i += 2;
      }
      continue;
    }
    // Control bytes other than the line feed are dropped here, and so is a command byte that
    // stands last in the data. Bytes from 0x20 up are kept raw, in the printer's encoding.
    ++i;
    if (c == 0x0A) {
      endLine();
    } else if (c >= 0x20) {
      line.Bytes += static_cast<char>(c);
      // One enlarged character is enough to mark its whole line.
      line.DoubleWidth = line.DoubleWidth || doubleWidth;
      line.DoubleHeight = line.DoubleHeight || doubleHeight;
      doc.HasText = true;
    }
  }
  // Text after the last line feed still counts as a line.
  if (!line.Bytes.empty()) endLine();
  doc.Raster = StackBands(bands);
  return doc;
}

// Whether the printer printed this preview line's text in double width (and
// height): some encoding of its text is the bytes of such a printed line.
void PrintedSize(const std::vector<TPrintedLine>& printed, const std::string& previewLine, bool& doubleWidth,
                 bool& doubleHeight) {
  // The bytes do not say which encoding was used, so the text is encoded in every known one and
  // compared with each double-width line. Encodings that throw are passed over. Both sides are
  // trimmed, so "   TOTAL" in the preview matches a printed "TOTAL" whose position came from an
  // alignment command. A line printed in double height alone is reported as normal size.
  doubleWidth = doubleHeight = false;
  const std::string text = TrimText(previewLine);
  if (text.empty()) return;
  std::vector<std::string> forms;
  for (int e = 0; e < PrinterEncodingCount(); ++e) {
    const TPrinterEncodingInfo info = GetPrinterEncoding(e);
    try {
      const TPrintBytes bytes = EncodeTextForCodePage(info, FoldTextForCodePage(info, text));
      forms.emplace_back(bytes.begin(), bytes.end());
    } catch (...) {
    }
  }
  forms.push_back(text);
  for (const TPrintedLine& p : printed) {
    if (!p.DoubleWidth) continue;
    const std::string bytes = TrimText(p.Bytes);
    for (const std::string& f : forms)
      if (f == bytes) {
        doubleWidth = true;
        doubleHeight = p.DoubleHeight;
        return;
      }
  }
}

// Gives for example "Bar · 80mm". The connection target stands in for a blank name, and the width
// is left out when it is not positive.
std::string PrinterCaption(const TPrinterProfile& p) {
  const std::string name = TrimText(p.DisplayName).empty() ? p.ConnectionValue1 : p.DisplayName;
  return p.PaperWidthMm > 0 ? FormatSafe("%s · %dmm", {name, p.PaperWidthMm}) : name;
}

}  // namespace

void TReceiptPaperBox::paintEvent(QPaintEvent*) {
  QPainter canvas(this);
  if (OnPaint) OnPaint(canvas);
}

void TReceiptPaperBox::wheelEvent(QWheelEvent* event) {
  // Qt reports 120 for one wheel notch, so 240 gives 2, and a smaller movement such as 40 gives 0
  // and does not scroll.
  const int notches = event->angleDelta().y() / 120;
  if (notches != 0 && OnWheel) OnWheel(notches);
  event->accept();
}

TfrmReceiptPreview::TfrmReceiptPreview(QWidget* parent) : TAppForm(parent) { BuildControls(); }

TfrmReceiptPreview::~TfrmReceiptPreview() = default;

void TfrmReceiptPreview::BuildControls() {
  SetBorderless(true);
  SetPosition(TFormPosition::MainFormCenter);
  SetCaption(ToQ(UiText("영수증 미리보기", "Receipt Preview")));
  setFont(MakeUiFont(10, false));

  pnlBackground = new TAppPanel(this);
  pnlBackground->setObjectName("pnlBackground");
  pnlHeader = new TAppPanel(pnlBackground);
  pnlHeader->setObjectName("pnlHeader");
  lblTitle = new QLabel(pnlHeader);
  lblTitle->setObjectName("lblTitle");
  lblTitle->setFont(MakeUiFont(12, true));
  lblTitle->setText(windowTitle());
  lblTitle->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  DisableLabelAccelChar(lblTitle);
  FPrinterLabel = new QLabel(pnlHeader);
  FPrinterLabel->setObjectName("lblPrinter");
  FPrinterLabel->setFont(MakeUiFont(9, false));
  FPrinterLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  DisableLabelAccelChar(FPrinterLabel);
  // Right-aligned, a caption too wide would lose its start: drawn smaller,
  // then ended with "…".
  SetLabelFitted(FPrinterLabel, 7);
  FDivider = new QWidget(pnlHeader);
  FDivider->setAutoFillBackground(true);

  pnlContent = new TAppPanel(pnlBackground);
  pnlContent->setObjectName("pnlContent");
  // Stays hidden, since the visible paper is painted by hand. SetContent puts the unmodified text
  // in here.
  memPreview = new QPlainTextEdit(pnlContent);
  memPreview->setObjectName("memPreview");
  memPreview->setReadOnly(true);
  memPreview->hide();
  FNoteLabel = new QLabel(pnlContent);
  FNoteLabel->setObjectName("lblNote");
  FNoteLabel->setFont(MakeUiFont(10, true));
  FNoteLabel->setAlignment(Qt::AlignCenter);
  FNoteLabel->setWordWrap(true);
  DisableLabelAccelChar(FNoteLabel);
  FNoteLabel->hide();
  FPaper = new TReceiptPaperBox(pnlContent);
  FPaper->setObjectName("pbPaper");
  FPaper->OnPaint = [this](QPainter& canvas) { PaintPaper(canvas); };
  // Turning the wheel away from the user is positive in Qt and must lower the offset, hence the
  // minus sign. One notch moves three lines.
  FPaper->OnWheel = [this](int notches) { ScrollBy(-notches * 3 * FLineHeight); };

  auto scrollButton = [this](const char* name, int icon) {
    auto* b = new TAppTileButton(pnlContent);
    b->setObjectName(name);
    b->resize(kScrollButtonSize, kScrollButtonSize);
    b->SetCornerRadius(kScrollButtonSize / 2);
    b->SetImages(UiAssets().DarkIcons);
    b->SetImageIndex(icon);
    b->setCursor(Qt::PointingHandCursor);
    return b;
  };
  FScrollUp = scrollButton("btnScrollUp", 17);
  // Moves by four fifths of the view, so some lines stay visible for orientation: a view 500 high
  // moves by 400.
  FScrollUp->OnClick = [this](TAppBaseButton*) { ScrollBy(-(FPaper->height() * 4 / 5)); };
  FScrollDown = scrollButton("btnScrollDown", 18);
  FScrollDown->OnClick = [this](TAppBaseButton*) { ScrollBy(FPaper->height() * 4 / 5); };

  pnlBottom = new TAppPanel(pnlBackground);
  pnlBottom->setObjectName("pnlBottom");
  auto bottomButton = [this](const char* name, const char* korean, const char* english) {
    auto* b = new TAppTileButton(pnlBottom);
    b->setObjectName(name);
    b->setFont(MakeUiFont(11, true));
    b->SetCaption(ToQ(UiText(korean, english)));
    b->SetCornerRadius(8);
    b->setCursor(Qt::PointingHandCursor);
    b->resize(kPrintButtonWidth, kPrintButtonHeight);
    return b;
  };
  btnClose = bottomButton("btnClose", "닫기", "Close");
  btnClose->OnClick = [this](TAppBaseButton*) { SetModalResult(mrClose); };
  btnPrint = bottomButton("btnPrint", "인쇄", "Print");
  btnPrint->OnClick = [this](TAppBaseButton*) { PrintClicked(); };
  SetCancelControl(btnClose);

  // The labels cover most of the header and would receive the mouse themselves, so they are
  // filtered as well. Dragging the header is how this borderless window is moved.
  for (QWidget* w : {static_cast<QWidget*>(pnlHeader), static_cast<QWidget*>(lblTitle),
                     static_cast<QWidget*>(FPrinterLabel)})
    w->installEventFilter(this);
  // The theme comes first because SetContent sizes the window with FFrameWidth, which ApplyTheme
  // sets. The empty content gives every layout field a value before a Setup method runs.
  ApplyTheme();
  SetContent("");
}

void TfrmReceiptPreview::ApplyTheme() {
  const TPreviewPalette& p = Palette();
  FFrameWidth = p.FrameWidth;
  FContentColor = p.Content;
  // The form's own colour shows as the frame, because PlaceFrame insets the background panel by
  // FFrameWidth on each side.
  SetColor(p.Frame);
  for (TAppPanel* panel : {pnlBackground, pnlHeader, pnlBottom}) panel->SetColor(p.Panel);
  pnlContent->SetColor(p.Content);
  SetLabelColor(lblTitle, p.Title);
  SetLabelColor(FNoteLabel, p.Title);
  SetLabelColor(FPrinterLabel, p.PrinterText);
  QPalette divider = FDivider->palette();
  divider.setColor(QPalette::Window, ToQColor(p.Divider));
  FDivider->setPalette(divider);
  Style(btnClose, p.Close);
  Style(btnPrint, p.Print);
  for (TAppTileButton* b : {FScrollUp, FScrollDown}) {
    if (IsScoreboardTheme()) {
      ApplyScoreboardPrimaryStyle(b);
      ApplyScoreboardIconLists(b);
    } else if (IsStorybookTheme()) {
      ApplyStorybookNormalStyle(b);
    } else {
      Style(b, p.Close);
    }
  }
}

// A blank scope means the receipt printer. For the kitchen the first listed printer is tried, then
// the receipt printer, and resolvedScope turns to "receipt" even if that one is unusable too,
// which the audit text relies on. Any other scope leaves the profile empty and gives false.
bool TfrmReceiptPreview::ResolvePrinter(const std::string& scope, TPrinterProfile& profile,
                                        std::string& resolvedScope) {
  profile = TPrinterProfile{};
  resolvedScope = scope;
  const std::string s = TrimText(scope);
  const bool kitchen = SameTextAscii(s, "kitchen");
  if (s.empty() || SameTextAscii(s, "receipt")) {
    TPrinterProfileRepository::GetReceiptPrinter(profile);
  } else if (kitchen) {
    const std::vector<TPrinterProfile> list = TPrinterProfileRepository::ListKitchenPrinters();
    if (!list.empty()) profile = list.front();
  }
  if (IsUsable(profile)) return true;
  if (!kitchen) return false;
  TPrinterProfileRepository::GetReceiptPrinter(profile);
  resolvedScope = "receipt";
  return IsUsable(profile);
}

// ---- entry points ----------------------------------------------------------------

void TfrmReceiptPreview::SetupPrintReturns(const std::string& previewText, const TPrintBytes& bytes) {
  // In this mode Print just closes the window with mrOk and the caller does the printing. The
  // bytes serve the preview, and have to be stored before SetContent reads them.
  FMode = TMode::PrintReturns;
  FBytes = bytes;
  FPrinterLabel->clear();
  SetContent(previewText);
}

// The type and id arguments are kept for the audit record alone. The bytes are used for the
// preview and, when there is no handler, for the print itself.
void TfrmReceiptPreview::SetupReprint(const std::string& previewText, const TReceiptPreviewPrintHandler& handler,
                                      const std::string& printerScope, const std::string& reprintType,
                                      const std::string& tableOrderId, const std::string& orderId,
                                      const std::string& targetType, const TPrintBytes& bytes) {
  FMode = TMode::Reprint;
  FBytes = bytes;
  FPrintHandler = handler;
  FPrinterScope = printerScope;
  FReprintType = reprintType;
  FTableOrderId = tableOrderId;
  FOrderId = orderId;
  FTargetType = targetType;
  std::string label;
  // With a handler the window does not know which printer will be used, so the label stays empty.
  if (!handler) {
    TPrinterProfile printer;
    std::string resolved;
    if (ResolvePrinter(printerScope, printer, resolved)) {
      label = PrinterCaption(printer);
      // Tells the user before printing that a kitchen ticket will come out of the receipt printer.
      if (SameTextAscii(TrimText(printerScope), "kitchen") && resolved == "receipt")
        label = UiTextFormat("영수증 프린터로 대신 인쇄: %s", "Receipt printer instead: %s", {label});
    } else {
      label = UiText("사용 가능한 프린터 없음", "No printer available");
    }
  }
  FPrinterLabel->setText(ToQ(label));
  SetContent(previewText);
}

void TfrmReceiptPreview::SetupProfile(const std::string& previewText, const std::string& note,
                                      const TPrinterProfile& profile, bool printAllowed, const std::string& title,
                                      const TPrintBytes& bytes) {
  FMode = TMode::Profile;
  FBytes = bytes;
  FProfile = profile;
  const std::string t = TrimText(title);
  if (!t.empty()) {
    SetCaption(ToQ(t));
    lblTitle->setText(ToQ(t));
  }
  // The button's and the note's visibility must be settled before SetContent: the window height
  // includes the note, and Close moves into Print's place when that is hidden.
  btnPrint->setVisible(printAllowed);
  const std::string n = TrimText(note);
  FNoteLabel->setText(ToQ(n));
  FNoteLabel->setVisible(!n.empty());
  SetContent(previewText);
}

// True means that Print was pressed, not that anything has been printed.
bool TfrmReceiptPreview::ShowPreview(QWidget* owner, const std::string& previewText, const TPrintBytes& bytes) {
  auto form = std::make_unique<TfrmReceiptPreview>(owner);
  form->SetupPrintReturns(previewText, bytes);
  return form->ShowModal() == mrOk;
}

void TfrmReceiptPreview::ShowPreviewWithReprint(QWidget* owner, const std::string& previewText,
                                                const TReceiptPreviewPrintHandler& handler,
                                                const std::string& printerScope, const std::string& reprintType,
                                                const std::string& tableOrderId, const std::string& orderId,
                                                const std::string& targetType, const TPrintBytes& bytes) {
  auto form = std::make_unique<TfrmReceiptPreview>(owner);
  form->SetupReprint(previewText, handler, printerScope, reprintType, tableOrderId, orderId, targetType, bytes);
  form->ShowModal();
}

void TfrmReceiptPreview::ShowPreviewForProfile(QWidget* owner, const std::string& previewText,
                                               const std::string& note, const TPrinterProfile& profile,
                                               bool printAllowed, const std::string& title, const TPrintBytes& bytes) {
  auto form = std::make_unique<TfrmReceiptPreview>(owner);
  form->SetupProfile(previewText, note, profile, printAllowed, title, bytes);
  form->ShowModal();
}

// ---- printing ---------------------------------------------------------------------

void TfrmReceiptPreview::PrintClicked() {
  switch (FMode) {
    case TMode::PrintReturns: SetModalResult(mrOk); return;
    case TMode::Profile: PrintForProfile(); return;
    case TMode::Reprint: PrintForReprint(); return;
    case TMode::None:
      AppShowMessage(UiText("재인쇄 감사 로그가 없는 미리보기입니다.", "This preview has no reprint audit log."));
      return;
  }
}

// The window stays open after success or failure, so the user can print again.
void TfrmReceiptPreview::PrintForProfile() {
  std::string failure;
  if (PrintOneCopy(FProfile, FBytes, failure))
    AppShowMessage(UiText(kSent[0], kSent[1]));
  else
    ShowPrintFailure(failure);
}

// By now the print has already succeeded or failed, so an audit record that cannot be written is
// logged and does not change what the user is told.
void TfrmReceiptPreview::WriteAudit(const std::string& result, const std::string& comment) {
  try {
    TOrderRepository().InsertReprint(FTargetType, FOrderId, FTableOrderId, FReprintType, result, comment);
  } catch (const std::exception& e) {
    LogLine(std::string("ReceiptPreview: reprint audit failed: ") + e.what());
  }
}

void TfrmReceiptPreview::PrintForReprint() {
  if (FPrintHandler) {
    std::string error;
    // The handler does the printing and may fill in an error text, which goes into the audit
    // record on either outcome. The record is written before the message box, which waits for the
    // user.
    const bool ok = FPrintHandler(error);
    WriteAudit(ok ? "success" : "failure", error);
    if (ok)
      AppShowMessage(UiText(kSent[0], kSent[1]));
    else if (!IsBlank(error))
      ShowPrintFailure(TrimText(error));
    else
      ShowPrintFailure(UiText("인쇄에 실패했습니다. 프린터 설정과 연결 상태를 확인해 주세요.",
                              "Printing failed. Please check the printer settings and connection."));
    return;
  }
  TPrinterProfile printer;
  std::string resolved;
  // The printer is looked up again at each print rather than kept from SetupReprint, so settings
  // changed in between take effect. A failed lookup gets an audit record too.
  if (!ResolvePrinter(FPrinterScope, printer, resolved)) {
    const std::string scope = FPrinterScope;
    WriteAudit("failure", scope == "kitchen" && resolved == "receipt"
                              ? "kitchen printer unavailable, fallback receipt printer unavailable"
                          : IsBlank(scope) ? "no enabled printer setting found"
                                           : FormatSafe("no enabled printer setting found for scope %s", {scope}));
    ShowPrintFailure(UiText("사용 가능한 프린터 설정이 없습니다. 설정 화면을 확인해 주세요.",
                            "No available printer configuration was found. Please check Settings."));
    return;
  }
  // Printed here and now, so that the audit row says what really happened.
  const bool fellBack = SameTextAscii(TrimText(FPrinterScope), "kitchen") && resolved == "receipt";
  std::string failure;
  const bool ok = PrintOneCopy(printer, FBytes, failure);
  // A successful fallback leaves a note as well, so the record shows that another printer was
  // used. If the fallback fails with "offline", the comment ends in "receipt fallback failed:
  // offline".
  std::string comment = fellBack ? "kitchen printer unavailable, printed via receipt fallback" : "";
  if (!ok) comment = fellBack ? "kitchen printer unavailable, receipt fallback failed: " + failure : failure;
  WriteAudit(ok ? "success" : "failure", comment);
  if (ok)
    AppShowMessage(UiText(kSent[0], kSent[1]));
  else
    ShowPrintFailure(failure);
}

// ---- layout -----------------------------------------------------------------------

void TfrmReceiptPreview::SetContent(const std::string& text) {
  FLines.clear();
  for (std::string line : SplitString(text, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    FLines.push_back(line);
  }
  // At least one line must remain, so the layout has a line to measure even for empty text. Blank
  // lines at the end are then dropped to avoid a tail of empty paper.
  if (FLines.empty()) FLines.emplace_back();
  while (FLines.size() >= 2 && IsBlank(FLines.back())) FLines.pop_back();
  memPreview->setPlainText(ToQ(text));

  FQr.clear();
  FQrModule.clear();
  // Holds the line's index into FQr and FQrModule, or -1 for a line without a QR code. This array
  // and the ones for barcodes, sizes and tops must keep the length of FLines, because PaintPaper
  // indexes them together.
  FLineQr.assign(FLines.size(), -1);
  FLineBarcode.assign(FLines.size(), std::string());
  FColumns = kMinColumns;
  // Takes the payload from between the opening mark and the closing bracket: "[QR: abc]" is 9 long
  // with a mark of 5, so 9 - 5 - 1 = 3 characters are kept.
  auto between = [](const std::string& line, const char* open) {
    const size_t n = std::char_traits<char>::length(open);
    return line.substr(n, line.size() - n - 1);
  };
  // The minimum length is mark, one payload character and bracket, so 5 + 1 + 1 = 7 for the QR
  // mark and 9 + 1 + 1 = 11 for the barcode. An empty payload is shown as plain text. Checking the
  // length first also keeps back() off an empty line.
  auto marked = [](const std::string& line, const char* open, size_t minLength) {
    const size_t n = std::char_traits<char>::length(open);
    return line.size() >= minLength && line.compare(0, n, open) == 0 && line.back() == ']';
  };
  for (size_t i = 0; i < FLines.size(); ++i) {
    const std::string& line = FLines[i];
    if (marked(line, "[QR: ", 7)) {
      TAppQrCode qr;
      // If encoding fails the line falls through and is drawn as ordinary text. On success the
      // continue keeps the mark's length from widening the paper.
      if (EncodeQrText(between(line, "[QR: "), qr, -1)) {
        FLineQr[i] = static_cast<int>(FQr.size());
        FQr.push_back(qr);
        continue;
      }
    }
    if (marked(line, "[BARCODE:", 11)) {
      FLineBarcode[i] = between(line, "[BARCODE:");
      continue;
    }
    FColumns = std::max(FColumns, TAppEscPosBuilder::DisplayWidth(line));
  }

  // Without bytes this yields no lines and no picture, and every text line is drawn in normal
  // size.
  const TPrintedDocument printed = ReadPrintedDocument(FBytes);
  FLineDoubleWidth.assign(FLines.size(), 0);
  FLineDoubleHeight.assign(FLines.size(), 0);
  for (size_t i = 0; i < FLines.size(); ++i) {
    bool wide = false, tall = false;
    if (FLineQr[i] < 0 && FLineBarcode[i].empty()) PrintedSize(printed.Lines, FLines[i], wide, tall);
    FLineDoubleWidth[i] = wide;
    FLineDoubleHeight[i] = tall;
    // A double-width line takes its pad and twice its text's columns on paper.
    if (wide) {
      const std::string& line = FLines[i];
      // A wide line is never blank, since PrintedSize reports blank text as normal, so a first
      // character is found. "    TOTAL" takes 4 + 2 * 5 = 14 columns.
      const int pad = static_cast<int>(line.find_first_not_of(' '));
      FColumns = std::max(FColumns, pad + 2 * TAppEscPosBuilder::DisplayWidth(TrimText(line)));
    }
  }
  // Printed as one picture (raster receipts): the picture is the paper.
  FRaster = printed.HasText ? QImage() : printed.Raster;

  const QFontMetrics fm(PaperFont());
  // The cell width stays fractional, because rounding it would add up to a visible shift across a
  // full line.
  FCharWidth = std::max(1.0, QFontMetricsF(PaperFont()).horizontalAdvance(QLatin1Char('0')));
  FLineHeight = fm.boundingRect(QStringLiteral("Ag가")).height() + 2;
  FLineHeight = std::max(FLineHeight, fm.height() + 2);
  const int contentWidth = ContentWidth();
  // The codes are sized only now, as the content width depends on the final column count. A module
  // is the whole number that fits the code into 45 percent of that width, held between 3 and 7:
  // width 336 and size 29 give 151 / 29 = 5.
  for (const TAppQrCode& qr : FQr)
    FQrModule.push_back(std::clamp(contentWidth * 45 / 100 / std::max(qr.Size, 1), 3, 7));

  FLineTop.assign(FLines.size(), 0);
  int top = 0;
  for (size_t i = 0; i < FLines.size(); ++i) {
    FLineTop[i] = top;
    if (FLineQr[i] >= 0) {
      const int q = FLineQr[i];
      // Two empty modules are left on each side, so size 29 at 5 pixels takes (29 + 4) * 5 = 165.
      // PaintPaper must use the same margin.
      top += (FQr[static_cast<size_t>(q)].Size + 4) * FQrModule[static_cast<size_t>(q)];
    } else if (!FLineBarcode[i].empty()) {
      top += kBarcodeHeight;
    } else {
      top += FLineDoubleHeight[i] ? 2 * FLineHeight : FLineHeight;
    }
  }
  // The 24 is a margin of 12 on each side, matching the 12 that PaintPaper adds before drawing.
  FPaperWidth = contentWidth + 24;
  FPaperHeight = std::max(top, FLineHeight) + 24;
  // A picture receipt takes its paper size from the picture. The line positions computed above go
  // unused, because PaintPaper returns after drawing it.
  if (!FRaster.isNull()) {
    FPaperWidth = FRaster.width() + 24;
    FPaperHeight = FRaster.height() + 24;
  }
  FScrollOffset = 0;
  SizeWindow();
}

// Fits the window to the paper, limited by the monitor's work area and, when it is visible, by the
// main form. With a work area 1280 wide and a main form of 1000, the limit is min(1248, 968) =
// 968. The limits never fall below 380 by 320, which std::clamp needs since its lower bound must
// not exceed the upper.
void TfrmReceiptPreview::SizeWindow() {
  TRect work;
  TMonitorInfo monitor;
  QWidget* main = ApplicationMainForm();
  if (MonitorOf(main ? main : this, monitor))
    work = monitor.WorkArea;
  else
    work = MonitorWorkArea(nullptr);
  const bool mainShown = main && main != this && main->isVisible();
  int maxWidth = std::max(380, work.Width() - 32);
  int maxHeight = std::max(320, work.Height() - 32);
  if (mainShown) {
    maxWidth = std::min(maxWidth, std::max(380, main->width() - 32));
    maxHeight = std::min(maxHeight, std::max(320, main->height() - 32));
  }
  // The 82 is the 58 that LayoutControls reserves for the scroll buttons plus 12 of space on each
  // side of the paper.
  const int width = std::clamp(FPaperWidth + 82 + 2 * FFrameWidth, 380, maxWidth);
  // isHidden reports an explicit hide. isVisible would be false for every child until the window
  // is shown, and this runs before that.
  const int height = std::clamp(
      FPaperHeight + 108 + 2 * FFrameWidth + (FNoteLabel->isHidden() ? 0 : kNoteHeight) + 24, 320, maxHeight);
  SetClientSize(width, height);
  // Called directly because setting an unchanged size sends no resize event, although the content
  // may be new.
  PlaceFrame();
}

void TfrmReceiptPreview::resizeEvent(QResizeEvent* event) {
  TAppForm::resizeEvent(event);
  PlaceFrame();
}

void TfrmReceiptPreview::PlaceFrame() {
  // A resize that comes before the panels are created has nothing to place.
  if (!pnlBackground) return;
  const int f = FFrameWidth;
  const int w = width() - 2 * f;
  const int h = height() - 2 * f;
  pnlBackground->setGeometry(f, f, w, h);
  pnlHeader->setGeometry(0, 0, w, kHeaderHeight);
  pnlBottom->setGeometry(0, h - kBottomHeight, w, kBottomHeight);
  pnlContent->setGeometry(0, kHeaderHeight, w, std::max(0, h - kHeaderHeight - kBottomHeight));
  LayoutControls();
}

void TfrmReceiptPreview::LayoutControls() {
  const int headerWidth = pnlHeader->width();
  const int titleWidth = std::clamp(QFontMetrics(lblTitle->font()).horizontalAdvance(lblTitle->text()) + 12, 200,
                                    std::max(200, headerWidth - 32));
  lblTitle->setGeometry(16, 0, titleWidth, kHeaderHeight - 1);
  const int printerLeft = 16 + titleWidth;
  FPrinterLabel->setGeometry(printerLeft, 0, std::max(0, headerWidth - 16 - printerLeft), kHeaderHeight - 1);
  FDivider->setGeometry(0, kHeaderHeight - 1, headerWidth, 1);

  const int cw = pnlContent->width();
  const int ch = pnlContent->height();
  int areaTop = 0;
  if (!FNoteLabel->isHidden()) {
    FNoteLabel->setGeometry(16, 0, std::max(0, cw - 32), kNoteHeight);
    areaTop = kNoteHeight;
  }
  const int areaHeight = std::max(0, ch - areaTop);
  const bool taller = FPaperHeight > areaHeight;
  // The 58 are a gap of 10, the button of 38 and another 10 at the right edge.
  FPaper->setGeometry(0, areaTop, std::max(0, cw - (taller ? 58 : 0)), areaHeight);
  // Must follow the line that sizes FPaper, as MaxScroll reads its height. It pulls the offset
  // back when a larger window leaves less to scroll.
  FScrollOffset = std::clamp(FScrollOffset, 0, std::max(0, MaxScroll()));
  const int buttonsLeft = FPaper->x() + FPaper->width() + 10;
  const int centre = areaTop + areaHeight / 2;
  // The buttons are 48 apart, so the pair is 48 + 38 = 86 high, and starting half of that above
  // the centre puts it in the middle.
  FScrollUp->move(buttonsLeft, centre - (48 + kScrollButtonSize) / 2);
  FScrollDown->move(buttonsLeft, FScrollUp->y() + 48);
  UpdateScrollButtons();

  const int bw = pnlBottom->width();
  btnPrint->setGeometry(bw - 120, 8, kPrintButtonWidth, kPrintButtonHeight);
  // The distance of 114 is the button width of 104 plus a gap of 10. With Print hidden, Close
  // takes its place at the right.
  btnClose->setGeometry(btnPrint->isHidden() ? btnPrint->x() : btnPrint->x() - 114, 8, kPrintButtonWidth,
                        kPrintButtonHeight);
  FPaper->update();
}

int TfrmReceiptPreview::ContentWidth() const { return static_cast<int>(std::ceil(FColumns * FCharWidth)); }

// The extra 24 keeps 12 of space above and below the paper: 1000 of paper in a view of 600 gives
// 424. The value is negative when everything fits, so callers limit it to zero before clamping an
// offset.
int TfrmReceiptPreview::MaxScroll() const { return FPaperHeight - FPaper->height() + 24; }

void TfrmReceiptPreview::UpdateScrollButtons() {
  const int max = MaxScroll();
  const bool visible = max > 0;
  FScrollUp->setVisible(visible);
  FScrollDown->setVisible(visible);
  FScrollUp->setEnabled(FScrollOffset > 0);
  FScrollDown->setEnabled(FScrollOffset < max);
}

void TfrmReceiptPreview::ScrollBy(int delta) {
  const int next = std::clamp(FScrollOffset + delta, 0, std::max(0, MaxScroll()));
  // At either end nothing changes, so no repaint is requested.
  if (next == FScrollOffset) return;
  FScrollOffset = next;
  UpdateScrollButtons();
  FPaper->update();
}

bool TfrmReceiptPreview::eventFilter(QObject* watched, QEvent* event) {
  if (watched == pnlHeader || watched == lblTitle || watched == FPrinterLabel) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* e = static_cast<QMouseEvent*>(event);
      if (e->button() == Qt::LeftButton) {
        FDragging = true;
        // Screen coordinates are needed because the window moves under the pointer, and positions
        // relative to it would shift with every step. Each move is computed from the start of the
        // drag, so errors do not add up.
        FDragStart = e->globalPosition().toPoint();
        FDragWindowStart = pos();
        return true;
      }
    } else if (event->type() == QEvent::MouseMove && FDragging) {
      auto* e = static_cast<QMouseEvent*>(event);
      move(FDragWindowStart + e->globalPosition().toPoint() - FDragStart);
      return true;
    } else if (event->type() == QEvent::MouseButtonRelease && FDragging) {
      FDragging = false;
      return true;
    }
  }
  return TAppForm::eventFilter(watched, event);
}

// ---- painting ---------------------------------------------------------------------

bool TfrmReceiptPreview::Code39Pattern(char c, bool (&wide)[9]) {
  // The position of a character here is its index into kPatterns, so the two tables must keep the
  // same order and length.
  static const char* const kChars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. *$/+%";
  static const uint16_t kPatterns[] = {
      0x034, 0x121, 0x061, 0x160, 0x031, 0x130, 0x070, 0x025, 0x124, 0x064,  // 0-9
      0x109, 0x049, 0x148, 0x019, 0x118, 0x058, 0x00D, 0x10C, 0x04C, 0x01C,  // A-J
      0x103, 0x043, 0x142, 0x013, 0x112, 0x052, 0x007, 0x106, 0x046, 0x016,  // K-T
      0x181, 0x0C1, 0x1C0, 0x091, 0x190, 0x0D0,                              // U-Z
      0x085, 0x184, 0x0C4, 0x094, 0x0A8, 0x0A2, 0x08A, 0x02A};               // - . space * $ / + %
  // strchr also finds the terminating zero, which would give index 44, one past the last pattern,
  // so a zero character is ruled out first.
  const char* at = c ? std::strchr(kChars, c) : nullptr;
  if (!at) return false;
  const uint16_t bits = kPatterns[at - kChars];
  // Bit 8 is the first element and bit 0 the last. For "0" the value 0x034 has bits 5, 4 and 2
  // set, which makes elements 3, 4 and 6 wide.
  for (int i = 0; i < 9; ++i) wide[i] = (bits >> (8 - i)) & 1;
  return true;
}

void TfrmReceiptPreview::DrawBarcode(QPainter& canvas, const std::string& payload, int left, int top) {
  // Code 39 begins and ends with an asterisk, and the table has capital letters only.
  const std::string text = "*" + UpperAscii(TrimText(payload)) + "*";
  const int count = static_cast<int>(text.size());
  const int contentWidth = ContentWidth();
  // A character has six narrow and three wide elements plus a narrow gap, so 6 + 3 * 2 + 1 = 13
  // narrow widths, or 26 pixels at the larger size. A payload of 10 makes 12 characters and 312
  // pixels; at a content width of 300 that is too much, and the smaller size brings it to 156.
  const bool small = 26 * count > contentWidth - 8;
  const int narrow = small ? 1 : 2;
  const int wideWidth = small ? 2 : 4;
  int x = left + std::max((contentWidth - 13 * narrow * count) / 2, 0);
  for (char c : text) {
    bool wide[9];
    if (!Code39Pattern(c, wide)) continue;
    for (int i = 0; i < 9; ++i) {
      const int w = wide[i] ? wideWidth : narrow;
      // Even elements are bars and odd ones are spaces, which only advance x.
      if (i % 2 == 0) canvas.fillRect(x, top + 4, w, 52, ToQColor(kInk));
      x += w;
    }
    x += narrow;
  }
}

void TfrmReceiptPreview::PaintPaper(QPainter& canvas) {
  const int areaWidth = FPaper->width();
  const int areaHeight = FPaper->height();
  canvas.fillRect(0, 0, areaWidth, areaHeight, ToQColor(FContentColor));
  // Centres the paper, but never closer than 12 to the left edge, so a sheet wider than the view
  // loses its right side and not its start.
  const int x0 = std::max((areaWidth - FPaperWidth) / 2, 12);
  const int y0 = 12 - FScrollOffset;
  canvas.fillRect(x0, y0, FPaperWidth, FPaperHeight, ToQColor(kPaperColor));
  canvas.setPen(ToQColor(kPaperBorder));
  // With a one-pixel pen drawRect covers one pixel more than the size given, hence the -1 to keep
  // the border on the paper.
  canvas.drawRect(x0, y0, FPaperWidth - 1, FPaperHeight - 1);

  if (!FRaster.isNull()) {
    canvas.drawImage(x0 + 12, y0 + 12, FRaster);
    return;
  }
  const QFont font = PaperFont();
  canvas.setFont(font);
  canvas.setPen(ToQColor(kInk));
  const int ascent = QFontMetrics(font).ascent();
  const int contentWidth = ContentWidth();
  const int left = x0 + 12;
  for (size_t i = 0; i < FLines.size(); ++i) {
    const int top = y0 + FLineTop[i] + 12;
    // The next line's top serves as this line's bottom, and the last line uses the paper's lower
    // margin. Lines wholly outside the view are skipped, so scrolling a long receipt draws little
    // more than what shows.
    const int next = i + 1 < FLines.size() ? y0 + FLineTop[i + 1] + 12 : y0 + FPaperHeight - 12;
    if (next < 0 || top > areaHeight) continue;
    if (FLineQr[i] >= 0) {
      const TAppQrCode& qr = FQr[static_cast<size_t>(FLineQr[i])];
      const int s = FQrModule[static_cast<size_t>(FLineQr[i])];
      // Centres the code with its margin included, then steps in by the two empty modules that
      // SetContent counted into the height.
      const int qx = left + std::max((contentWidth - (qr.Size + 4) * s) / 2, 0) + 2 * s;
      const int qy = top + 2 * s;
      for (int y = 0; y < qr.Size; ++y)
        for (int x = 0; x < qr.Size; ++x)
          if (QrModuleDark(qr, x, y)) canvas.fillRect(qx + x * s, qy + y * s, s, s, ToQColor(kInk));
      continue;
    }
    if (!FLineBarcode[i].empty()) {
      DrawBarcode(canvas, FLineBarcode[i], left, top);
      continue;
    }
    // Each character at its own column, placed by the fractional cell, so
    // lines of one column count end at one x whatever their spaces and
    // wide characters. A double-width line keeps its leading pad and draws
    // every character over twice its columns, as the printer does.
    const bool wide = FLineDoubleWidth[i] != 0;
    const bool tall = FLineDoubleHeight[i] != 0;
    int column = 0;
    bool pad = true;  // the leading spaces the builder put before the text
    for (char32_t cp : Utf8ToCodePoints(FLines[i])) {
      std::string ch;
      AppendUtf8CodePoint(ch, static_cast<uint32_t>(cp));
      const int w = TAppEscPosBuilder::DisplayWidth(ch);
      // Once a character other than a space is met this stays false, so spaces inside the text
      // count as text and are doubled on a wide line.
      pad = pad && cp == U' ';
      // Spaces and characters of zero width need no drawing; the column count below still takes
      // them in.
      if (cp != U' ' && w > 0) {
        // drawText places the baseline, not the top. A tall character is scaled about its baseline
        // and reaches twice as far up, so the baseline moves down by a second ascent.
        const QPointF at(left + column * FCharWidth, top + 1 + ascent * (tall ? 2 : 1));
        if (wide) {
          // Saving and restoring keeps the shift and scale from piling up on the characters that
          // follow.
          canvas.save();
          canvas.translate(at);
          canvas.scale(2.0, tall ? 2.0 : 1.0);
          canvas.drawText(QPointF(0, 0), ToQ(ch));
          canvas.restore();
        } else {
          canvas.drawText(at, ToQ(ch));
        }
      }
      // On a wide line "  AB" the two spaces take columns 0 and 1, A starts at 2, B at 4, and the
      // line ends at 6. That equals the pad + 2 * width by which SetContent widened the paper.
      column += wide && !pad ? 2 * w : w;
    }
  }
}

}  // namespace varnel
