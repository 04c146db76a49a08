/*
 * Builds a modal window for one value and hands the text back only on confirmation.
 * ShowTouchInputDialog converts strings around Execute, which creates the dialog, has BuildDialog
 * make the controls, and reads the edit after ShowModal. In numeric mode, pad clicks rewrite the
 * edit's text directly, while eventFilter screens typed keys before the edit gets them.
 * FReplaceOnFirstKey links the two: it is set while a pad key should still overwrite the initial
 * value. BuildDialog has to run before anything touches FEdit, because the constructor makes no
 * controls.
 */
#include "ui/TouchInputDialog.h"

#include <QKeyEvent>

#include "i18n/UiText.h"
#include "ui/AppTheme.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"
#include "ui/UiAssets.h"

namespace varnel {

namespace {

// The tables in Colours() fill these fields by position, so adding or moving one means changing
// all three tables.
struct TTouchColours {
  TColor Background, CardBorder, Title, Prompt, EditBack, EditText;
  TColor KeyBase, KeyHover, KeyPressed, KeyText, KeyBorder;
  TColor OkBase, OkHover, OkPressed, OkText, OkBorder;
};

const TTouchColours& Colours() {
  static const TTouchColours classic{0xFFFFFF, 0xCBD5E1, 0x1F2937, 0x6B7280, 0xFFFFFF, 0x1F2937, 0xFAFAFA, 0xF3F4F6,
                                     0xE5E7EB, 0x1F2937, 0xCBD5E1, 0x3B82F6, 0x2578E9, 0x1261D2, 0xFFFFFF, 0x3B82F6};
  static const TTouchColours scoreboard{0x363CB0, 0x5A60CA, 0xFFFFFF, 0xD4D6F6, 0x464CC4, 0xFFFFFF, 0x464CC4, 0x5A60CA,
                                        0x363CB0, 0xFFFFFF, 0x5A60CA, 0xFFFFFF, 0xE6E8FA, 0xCDD0F2, 0x23287F, 0xFFFFFF};
  static const TTouchColours storybook{0xFFFDF8, 0x2E2620, 0x1C1714, 0x5E554D, 0xFFFDF8, 0x1C1714, 0xEDE6D8, 0xE2D9C8,
                                       0x97897B, 0x1C1714, 0x2E2620, 0x7FCC8B, 0x6DBE7A, 0x5BAE69, 0x1C1714, 0x2E2620};
  return ByTheme(classic, scoreboard, storybook);
}

void SetTextColour(QWidget* w, TColor c) {
  QPalette pal = w->palette();
  pal.setColor(QPalette::WindowText, ToQColor(c));
  w->setPalette(pal);
}

// Removes one code point, not one UTF-16 unit. For "a" plus an emoji the size is 3: cut starts at
// 2 on a low surrogate, steps back to 1, and "a" remains.
QString DropLastCharacter(const QString& s) {
  if (s.isEmpty()) return s;
  int cut = s.size() - 1;
  if (cut > 0 && s[cut].isLowSurrogate() && s[cut - 1].isHighSurrogate()) --cut;
  return s.left(cut);
}

}  // namespace

TfrmTouchInputDialog::TfrmTouchInputDialog(QWidget* parent) : TAppForm(parent) {}

// S(24) is 24 at 96 pixels per inch and 30 at 120.
int TfrmTouchInputDialog::S(int value) const { return CompatMulDiv(value, PixelsPerInch(), 96); }

void TfrmTouchInputDialog::StyleKey(TAppBaseButton* key) const {
  const TTouchColours& c = Colours();
  key->SetBaseColor(c.KeyBase);
  key->SetHoverColor(c.KeyHover);
  key->SetPressedColor(c.KeyPressed);
  key->SetTextColor(c.KeyText);
  key->SetBorderColor(c.KeyBorder);
}

void TfrmTouchInputDialog::BuildDialog(const QString& caption, const QString& prompt, const QString& initialText,
                                       bool numeric) {
  const TTouchColours& c = Colours();
  // At 96 pixels per inch the pad ends at 152 + 232 = 384 and the buttons start at 470 - 46 - 22 =
  // 402. Without a pad the edit ends at 138 and the buttons start at 172.
  const int pad = S(24), W = S(420), H = numeric ? S(470) : S(240);
  FNumeric = numeric;
  // A blank initial value leaves nothing to overwrite, so pad keys then append from the start.
  FReplaceOnFirstKey = numeric && !initialText.trimmed().isEmpty();

  SetBorderless(true);
  SetPosition(TFormPosition::MainFormCenter);
  SetKeyPreview(true);
  // Enter and Escape give the same results as Confirm and Cancel. Any other key ends the overwrite
  // state, so pad keys pressed after keyboard editing append to what was typed.
  OnKeyDown = [this](TAppForm*, int& key, Qt::KeyboardModifiers) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      key = 0;
      SetModalResult(mrOk);
    } else if (key == Qt::Key_Escape) {
      key = 0;
      SetModalResult(mrCancel);
    } else {
      FReplaceOnFirstKey = false;
    }
  };
  SetColor(c.Background);
  SetClientSize(W, H);

  FCard = new TAppRoundPanel(this);
  FCard->SetColor(c.Background);
  FCard->SetBorderColor(c.CardBorder);
  FCard->SetBorderWidth(IsStorybookTheme() ? 2 : 1);
  FCard->SetCornerRadius(0);
  SetAlign(FCard, TAlign::Client);

  FTitleLabel = new QLabel(caption, FCard);
  DisableLabelAccelChar(FTitleLabel);
  SetLabelEndEllipsis(FTitleLabel);
  FTitleLabel->setFont(MakeUiFont(15, true));
  SetTextColour(FTitleLabel, c.Title);
  SetControlBounds(FTitleLabel, pad, S(20), W - 2 * pad, S(30));

  FPromptLabel = new QLabel(prompt, FCard);
  DisableLabelAccelChar(FPromptLabel);
  FPromptLabel->setWordWrap(true);
  FPromptLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  FPromptLabel->setFont(MakeUiFont(11, false));
  SetTextColour(FPromptLabel, c.Prompt);
  SetControlBounds(FPromptLabel, pad, S(54), W - 2 * pad, S(36));

  FEdit = new QLineEdit(FCard);
  FEdit->setFont(MakeUiFont(numeric ? 18 : 13, false));
  QPalette pal = FEdit->palette();
  pal.setColor(QPalette::Base, ToQColor(c.EditBack));
  pal.setColor(QPalette::Text, ToQColor(c.EditText));
  FEdit->setPalette(pal);
  FEdit->setAlignment(numeric ? Qt::AlignRight | Qt::AlignVCenter : Qt::AlignLeft | Qt::AlignVCenter);
  FEdit->setText(initialText);
  FEdit->installEventFilter(this);
  SetControlBounds(FEdit, pad, S(96), W - 2 * pad, S(42));

  if (numeric) BuildKeypad(pad, W);

  // The buttons are placed up from the bottom edge, so the same sums serve both window heights.
  const int g2 = S(12), bw = (W - 2 * pad - g2) / 2, bh = S(46), top = H - bh - S(22);
  FCancelButton = new TAppBaseButton(FCard);
  FCancelButton->SetCaption(ToQ(UiText("취소", "Cancel")));
  StyleKey(FCancelButton);
  FCancelButton->OnClick = [this](TAppBaseButton*) { SetModalResult(mrCancel); };
  SetControlBounds(FCancelButton, pad, top, bw, bh);

  FOkButton = new TAppBaseButton(FCard);
  FOkButton->SetCaption(ToQ(UiText("확인", "Confirm")));
  FOkButton->SetBaseColor(c.OkBase);
  FOkButton->SetHoverColor(c.OkHover);
  FOkButton->SetPressedColor(c.OkPressed);
  FOkButton->SetTextColor(c.OkText);
  FOkButton->SetBorderColor(c.OkBorder);
  FOkButton->OnClick = [this](TAppBaseButton*) { SetModalResult(mrOk); };
  SetControlBounds(FOkButton, pad + bw + g2, top, bw, bh);

  SetActiveControl(FEdit);
  OnShow = [this](TAppForm*) {
    // The edit takes the focus with its text selected, as the toolkit's edits do.
    FEdit->setFocus();
    // A typed key replaces only selected text, so this lets the first typed digit overwrite the
    // initial value, as FReplaceOnFirstKey does for the pad.
    FEdit->selectAll();
  };
}

// Three rows of three digits stand over a row of four keys. At 96 pixels per inch the panel is 372
// wide, so digits are (372 - 16) / 3 = 118 and the last row's keys (372 - 24) / 4 = 87. Four rows
// of 52 and three gaps of 8 fill the height of 232 exactly; a change to kh or g must change that
// height too.
void TfrmTouchInputDialog::BuildKeypad(int pad, int width) {
  const TTouchColours& c = Colours();
  FKeypadPanel = new TAppPanel(FCard);
  FKeypadPanel->SetColor(c.Background);
  FKeypadPanel->SetParentBackground(false);
  const int pw = width - 2 * pad;
  SetControlBounds(FKeypadPanel, pad, S(152), pw, S(232));
  const int g = S(8), kh = S(52), kw = (pw - 2 * g) / 3, kw4 = (pw - 3 * g) / 4;
  auto key = [this](const QString& caption) {
    auto* k = new TAppBaseButton(FKeypadPanel);
    k->SetCaption(caption);
    k->setFont(MakeUiFont(15, true));
    StyleKey(k);
    k->show();
    FPadKeys[caption] = k;
    return k;
  };
  for (int i = 0; i < 9; ++i) {
    const QString d = QString::number(i + 1);
    TAppBaseButton* k = key(d);
    // The tag carries the character's code, which the click handler turns back into the character
    // to enter.
    k->SetTag(d.at(0).unicode());
    k->OnClick = [this](TAppBaseButton* sender) { PadKeyClick(QChar(static_cast<char16_t>(sender->Tag()))); };
    // For "5", i is 4: column 1, row 1.
    SetControlBounds(k, (i % 3) * (kw + g), (i / 3) * (kh + g), kw, kh);
  }
  const int y = 3 * (kh + g);
  TAppBaseButton* clear = key("C");
  clear->OnClick = [this](TAppBaseButton*) { ClearClick(); };
  SetControlBounds(clear, 0, y, kw4, kh);
  // j is the slot in the four-key row; C has slot 0 and backspace slot 3.
  for (int j : {1, 2}) {
    const QString ch = j == 1 ? "0" : ".";
    TAppBaseButton* k = key(ch);
    k->SetTag(ch.at(0).unicode());
    k->OnClick = [this](TAppBaseButton* sender) { PadKeyClick(QChar(static_cast<char16_t>(sender->Tag()))); };
    SetControlBounds(k, j * (kw4 + g), y, kw4, kh);
  }
  auto* back = new TAppTileButton(FKeypadPanel);
  back->SetCaption(QString());
  TdmUiAssets& assets = UiAssets();
  // Both lists are built from GeneralIconSet, so the same index finds the same picture in either.
  back->SetImages(IsScoreboardTheme() ? assets.GetDarkIconsWhite() : assets.DarkIcons);
  back->SetImageIndex(kIconBackspace);
  StyleKey(back);
  back->OnClick = [this](TAppBaseButton*) { BackspaceClick(); };
  back->show();
  SetControlBounds(back, 3 * (kw4 + g), y, kw4, kh);
  FPadKeys["<"] = back;
}

// Gives nullptr for an unknown caption, and for every caption in text mode, where no pad is built.
TAppBaseButton* TfrmTouchInputDialog::PadKey(const QString& caption) const {
  auto it = FPadKeys.find(caption);
  return it == FPadKeys.end() ? nullptr : it->second;
}

void TfrmTouchInputDialog::CaretToEnd() { FEdit->setCursorPosition(FEdit->text().size()); }

// With "12" waiting to be overwritten, 5 gives "5" and the point gives "0."; after that, keys
// append. A second point is ignored, so "1.5" stays "1.5".
void TfrmTouchInputDialog::PadKeyClick(QChar ch) {
  if (FReplaceOnFirstKey) {
    FEdit->setText(ch == '.' ? QString("0.") : QString(ch));
    FReplaceOnFirstKey = false;
  } else if (!(ch == '.' && FEdit->text().contains('.'))) {
    FEdit->setText(FEdit->text() + ch);
  }
  CaretToEnd();
}

// Ending the overwrite state first keeps the shortened value: "125" becomes "12", and a following
// 3 makes "123".
void TfrmTouchInputDialog::BackspaceClick() {
  FReplaceOnFirstKey = false;
  if (!FEdit->text().isEmpty()) FEdit->setText(DropLastCharacter(FEdit->text()));
  CaretToEnd();
}

void TfrmTouchInputDialog::ClearClick() {
  FReplaceOnFirstKey = false;
  FEdit->clear();
}

// Returning true swallows the key. Keys without text, such as the arrows, and control characters
// below 32, such as Backspace and Enter, pass on to the base class.
bool TfrmTouchInputDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FEdit && FNumeric && event->type() == QEvent::KeyPress) {
    const QString text = static_cast<QKeyEvent*>(event)->text();
    if (!text.isEmpty()) {
      const QChar ch = text.at(0);
      const bool control = ch.unicode() < 32;
      const bool digit = ch >= '0' && ch <= '9';
      // A second point is let through while text is selected, because typing it may replace the
      // one already there.
      const bool point = ch == '.' && (!FEdit->text().contains('.') || FEdit->hasSelectedText() || FReplaceOnFirstKey);
      if (!(control || digit || point)) return true;  // discarded
    }
  }
  return TAppForm::eventFilter(watched, event);
}

// The text is copied out while the dialog still exists; it is destroyed on return.
bool TfrmTouchInputDialog::Execute(const QString& caption, const QString& prompt, QString& value, bool numeric) {
  TfrmTouchInputDialog dialog;
  dialog.BuildDialog(caption, prompt, value, numeric);
  if (dialog.ShowModal() != mrOk) return false;
  value = dialog.Edit()->text();
  return true;
}

bool ShowTouchInputDialog(const std::string& caption, const std::string& prompt, std::string& value, bool numeric) {
  QString v = ToQ(value);
  if (!TfrmTouchInputDialog::Execute(ToQ(caption), ToQ(prompt), v, numeric)) return false;
  value = FromQ(v);
  return true;
}

}  // namespace varnel
