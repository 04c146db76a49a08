/*
 * Shows a message box as a card and returns the identifier of the tapped button. Execute sets the
 * icon and texts, adds the buttons the flags ask for, lays everything out, runs the card modally
 * and reads the result. The order matters: the layout measures the title, message and buttons
 * already in place. CardMessageBoxHook is the way in once installed, and it opens a box on the UI
 * thread only.
 */
#include "ui/AppMessageDialog.h"

#include <QApplication>
#include <QImage>
#include <QThread>
#include <QPainter>

#include <algorithm>

#include "core/AppLog.h"
#include "i18n/AppUiText.h"
#include "i18n/UiText.h"
#include "ui/AppTheme.h"
#include "ui/TextHelpers.h"

namespace varnel {

TfrmAppMessageDialog::TfrmAppMessageDialog(QWidget* parent) : TAppCardDialog(parent) {
  FIcon = new TAppPaintBox(this);
  FIcon->OnPaint = [this](QPainter& canvas, TAppPaintBox* box) { PaintIcon(canvas, box); };
  AttachDragHandlers(FIcon);
  FTitleLabel = AddLabel(15, true, TitleTextColor());
  FTitleLabel->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  FMessageLabel = AddLabel(12, false, BodyTextColor());
  FMessageLabel->setWordWrap(true);
  // The box has no keyboard shortcuts: an answer is always a tap.
  SetEscapeByCaption(false);
}

// The numbers index the tables in PaintIcon: 0 information, 1 warning, 2 error, 3 question. Flags
// without a known icon give 0.
int TfrmAppMessageDialog::IconKindOfFlags(unsigned flags) {
  switch (flags & MB_ICONMASK) {
    case MB_ICONERROR: return 2;
    case MB_ICONQUESTION: return 3;
    case MB_ICONWARNING: return 1;
    default: return 0;
  }
}

void TfrmAppMessageDialog::AddResultButton(const QString& caption, int identifier, bool primary) {
  TAppTileButton* b = AddButton(caption, primary);
  b->SetTag(identifier);
  // The answer travels in FResult, taken from the button's tag. It is set before SetModalResult,
  // where mrOk only serves to end the modal run, whichever button was tapped.
  b->OnClick = [this](TAppBaseButton* sender) {
    FResult = static_cast<int>(sender->Tag());
    SetModalResult(mrOk);
  };
  FButtons.push_back(b);
}

// Buttons are added from left to right with the primary one last. The FResult set here is the
// answer if the box closes without a tap, for example IDNO for a yes/no box.
void TfrmAppMessageDialog::AddButtonsFor(unsigned flags) {
  const QString cancel = ToQ(UiTextCancel());
  switch (flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
      AddResultButton(cancel, IDCANCEL, false);
      AddResultButton(ToQ(UiTextOk()), IDOK, true);
      FResult = IDCANCEL;
      break;
    case MB_ABORTRETRYIGNORE:
      AddResultButton(ToQ(UiText(kUiPairDialogButtonIgnore)), IDIGNORE, false);
      AddResultButton(ToQ(UiText(kUiPairDialogButtonRetry)), IDRETRY, false);
      AddResultButton(ToQ(UiText(kUiPairDialogButtonAbort)), IDABORT, true);
      FResult = IDABORT;
      break;
    case MB_YESNOCANCEL:
      AddResultButton(cancel, IDCANCEL, false);
      AddResultButton(ToQ(UiTextNo()), IDNO, false);
      AddResultButton(ToQ(UiTextYes()), IDYES, true);
      FResult = IDCANCEL;
      break;
    case MB_YESNO:
      AddResultButton(ToQ(UiTextNo()), IDNO, false);
      AddResultButton(ToQ(UiTextYes()), IDYES, true);
      FResult = IDNO;
      break;
    // Covers the plain OK box and any type not listed above, so there is always a button to tap.
    default:
      AddResultButton(ToQ(UiTextOk()), IDOK, true);
      FResult = IDOK;
      break;
  }
}

void TfrmAppMessageDialog::SetTexts(const QString& caption, const QString& text) {
  FTitleLabel->setText(caption);
  FMessageLabel->setText(text);
}

int TfrmAppMessageDialog::MeasureMessageHeight(int width) {
  SetAnchors(FMessageLabel, akTop | akLeft | akRight);
  FMessageLabel->resize(width, FMessageLabel->height());
  int h = FMessageLabel->heightForWidth(width);
  // Qt gives a negative height when the label's height does not depend on its width; the size hint
  // stands in then.
  if (h < 0) h = FMessageLabel->sizeHint().height();
  SetAnchors(FMessageLabel, akTop | akLeft);
  return std::max(1, h);
}

// Call after SetTexts and AddButtonsFor, since the title decides the height and the buttons the
// width.
void TfrmAppMessageDialog::LayoutMessage(const QString& text, int iconKind) {
  FIconKind = iconKind;
  // At least 1, because the button width below is divided by n.
  const int n = std::max<int>(1, static_cast<int>(FButtons.size()));
  int wc = 344;
  int h = MeasureMessageHeight(344);
  // Text higher than 120 at the narrow width is measured again at 584, which makes the card 640
  // wide, the cap applied below.
  if (h > 120) {
    wc = 584;
    h = MeasureMessageHeight(584);
  }
  int W = wc + 56;
  // All buttons get room for the widest: three that prefer 150 need 3 * 150 + 2 * 12 + 56 = 530.
  // The message area never ends up narrower than wc, so the measured height is kept.
  for (TAppTileButton* b : FButtons) W = std::max(W, b->PreferredWidth(0, 24) * n + 12 * (n - 1) + 56);
  W = std::min(W, 640);
  const int wi = W - 56;
  const int T = FTitleLabel->text().trimmed().isEmpty() ? 0 : 38;
  FTitleLabel->setVisible(T > 0);
  // The 208 is 100 above the title or message, 28 between message and buttons, and the 80 from the
  // buttons' top to the card's edge.
  const int H = T + h + 208;
  resize(W, H);

  SetControlBounds(FIcon, (W - 56) / 2, 28, 56, 56);
  FIcon->show();
  int y = 100;
  if (T > 0) {
    SetControlBounds(FTitleLabel, 28, y, wi, 30);
    y += 38;
  }
  // Short text without line breaks is centred; anything longer reads better from the left.
  const bool oneLine = h <= 48 && !text.contains(QChar('\n')) && !text.contains(QChar('\r'));
  FMessageLabel->setAlignment((oneLine ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignTop);
  SetControlBounds(FMessageLabel, 28, y, wi, h);
  FMessageLabel->show();

  const int bw = (wi - 12 * (n - 1)) / n;
  int x = 28;
  for (size_t i = 0; i < FButtons.size(); ++i) {
    TAppTileButton* b = FButtons[i];
    // The last button takes the pixels lost to division. With W = 400 and three buttons, bw is
    // 106, the last one starts at 264 and gets 108, ending exactly at the right margin, 372.
    const int width = (i + 1 == FButtons.size()) ? wi + 28 - x : bw;
    SetControlBounds(b, x, H - 80, width, 56);
    x += width + 12;
  }
}

void TfrmAppMessageDialog::PaintIcon(QPainter& canvas, TAppPaintBox* box) {
  struct TIconColours {
    TColor Circle, Glyph;
  };
  static const TIconColours classic[4] = {{0xEFF6FF, 0x3B82F6}, {0xFEF3C7, 0xB45309}, {0xFEF2F2, 0xEF4444}, {0xEFF6FF, 0x3B82F6}};
  static const TIconColours scoreboard[4] = {{0x464CC4, 0xFFFFFF}, {0x464CC4, 0xFFA630}, {0xD63A30, 0xFFFFFF}, {0x464CC4, 0xFFFFFF}};
  static const TIconColours storybook[4] = {{0x9CCBEB, 0x1C1714}, {0xFFAE33, 0x1C1714}, {0xFA847D, 0x1C1714}, {0x9CCBEB, 0x1C1714}};
  static const char* const glyphs[4] = {"i", "!", "\u00D7", "?"};
  // Keeps the index inside the four-entry tables whatever kind was set.
  const int kind = std::clamp(FIconKind, 0, 3);
  const TIconColours& c = ByTheme(classic, scoreboard, storybook)[kind];
  const int w = box->width(), h = box->height();
  // A QImage with a zero side is null and cannot be painted on, hence the minimum of 1.
  QImage img(std::max(1, w), std::max(1, h), QImage::Format_ARGB32_Premultiplied);
  img.fill(ToQColor(BackgroundColor()));
  {
    // For the 56 x 56 icon the centre is (28, 28) and the radius 27.5, so the smoothed edge stays
    // inside the image.
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing, true);
    g.setPen(Qt::NoPen);
    g.setBrush(ToQColor(c.Circle));
    // Centre and radii in pixel-centre terms; Qt's pixel centres sit at +0.5.
    g.drawEllipse(QPointF((w - 1) * 0.5 + 0.5, (h - 1) * 0.5 + 0.5), w * 0.5 - 0.5, h * 0.5 - 0.5);
  }
  // The image is opaque, so the glyph has to be drawn after it.
  canvas.drawImage(0, 0, img);
  canvas.setBrush(Qt::NoBrush);
  canvas.setFont(MakeUiFont(20, true));
  canvas.setPen(ToQColor(c.Glyph));
  QRect r(0, 0, w, h);
  CanvasDrawText(canvas, QString::fromUtf8(glyphs[kind]), r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

int TfrmAppMessageDialog::Execute(TAppWindowHandle, const std::string& text, const std::string& caption,
                                  unsigned flags) {
  TfrmAppMessageDialog box;
  const int kind = IconKindOfFlags(flags);
  box.SetIconKind(kind);
  box.SetTexts(ToQ(caption), ToQ(text));
  box.AddButtonsFor(flags);
  box.LayoutMessage(ToQ(text), kind);
  box.ShowCardModal();
  return box.Result();
}

// Without a QApplication object there is no box either, and the same closed answer is given.
int CardMessageBoxHook(TAppWindowHandle ownerWindow, const std::string& text, const std::string& caption,
                       unsigned flags) {
  // Widgets live on the UI thread only; a box asked for elsewhere would
  // bring the program down, so it is logged and answered as closed.
  if (!qApp || QThread::currentThread() != qApp->thread()) {
    LogLine("AppMessageBox: called off the UI thread, answered as closed: " + caption);
    return MessageBoxClosedResult(flags);
  }
  return TfrmAppMessageDialog::Execute(ownerWindow, text, caption, flags);
}

void InstallCardMessageBox() { SetAppMessageBoxHook(&CardMessageBoxHook); }

void UninstallCardMessageBox() { SetAppMessageBoxHook(nullptr); }

}  // namespace varnel
