/*
 * Lets the user pick one of the given addresses or type another, and hands back the result only
 * after OK has checked it. The choice lives in two places, FSelected for the rows and FEdit for
 * typed text, and Chosen decides between them with typed text first. ChooseClick and TypedChanged
 * each make the other source give way, then call ShowChoice to bring the radio marks and the
 * warning into line. OkClick refuses an empty or unusable address and otherwise closes the card,
 * after which Execute reads Chosen once more.
 */
#include "settings/screens/untMainAddressDialog.h"

#include <QSignalBlocker>

#include <algorithm>
#include <memory>

#include "core/StrUtils.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/UiText.h"
#include "ui/ControlCompat.h"
#include "ui/FormKit.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

using TKind = TMultiPosSettingsService::TMainAddressKind;

constexpr int kMargin = 24;
constexpr int kChoiceWidth = 300;
constexpr int kRowHeight = 40;
// Rows of 40 pixels placed every 48 leave a gap of 8.
constexpr int kRowStep = 48;
constexpr int kTop = 108;
constexpr TColor kWarningColor = 0xB45309;

// The pad column starts at 24 + 300 + 24 = 348. Its width comes from the keypad's metrics, so the
// card's width follows them as well.
int PadLeft() { return kMargin + kChoiceWidth + kMargin; }
int PadWidth() { return KeypadNumericWidth(DefaultKeypadMetrics()); }
int ClientWidth() { return PadLeft() + PadWidth() + kMargin; }

}  // namespace

std::string MainAddressWarning(const std::string& address) {
  const std::string a = TrimText(address);
  switch (TMultiPosSettingsService::ClassifyMainAddress(a)) {
    case TKind::VirtualAdapter:
      return UiTextFormat("이 주소(%s)는 보통 가상 머신(VirtualBox 등)의 네트워크입니다. 서브 POS가 이 주소로 "
                          "메인에 연결할 수 있는지 확인하세요.",
                          "%s is usually a virtual machine's network (VirtualBox and the like). Make sure the sub "
                          "POS terminals can reach the main at it.",
                          {a});
    case TKind::NotPrivate:
      return UiTextFormat("이 주소(%s)는 사설 LAN 주소가 아닙니다. 서브 POS가 이 주소로 메인에 연결할 수 있는지 "
                          "확인하세요.",
                          "%s is not a private LAN address. Make sure the sub POS terminals can reach the main at it.",
                          {a});
    // Unusable also ends here without a warning, because OkClick refuses such an address outright.
    default:
      return std::string();
  }
}

TfrmMainAddressDialog::TfrmMainAddressDialog(const std::vector<std::string>& choices, const std::string& preselected,
                                             QWidget* parent)
    : TAppCardDialog(parent), FAddresses(choices) {
  setObjectName("frmMainAddressDialog");
  const int W = ClientWidth() - 2 * kMargin;
  const TCardHeading heading =
      AddCardHeading(this, UiText("메인 주소", "Main address"),
                     UiText("서브 POS가 이 주소로 메인에 연결합니다. 매장 네트워크의 주소를 고르거나 직접 입력하세요.",
                            "The sub POS terminals reach the main at this address. Choose the address on the "
                            "store's network, or type one."));
  FTitle = heading.Title;
  FTitle->setObjectName("lblMainAddressTitle");
  FTitle->setGeometry(kMargin, 24, W, 28);
  FHint = heading.Hint;
  FHint->setObjectName("lblMainAddressHint");
  FHint->setGeometry(kMargin, 58, W, 44);
  SetCaption(FTitle->text());

  for (size_t i = 0; i < FAddresses.size(); ++i) {
    auto* o = new TAppOptionItem(this);
    o->setObjectName(QString("optMainAddress%1").arg(i));
    o->SetMarkKind(TAppOptionMarkKind::omkRadio);
    // The tag is the row's index in both FAddresses and FChoices, so the two lists must keep the
    // same order.
    o->SetTag(static_cast<intptr_t>(i));
    o->setFont(MakeUiFont(11, false));
    o->setCursor(Qt::PointingHandCursor);
    const TKind kind = TMultiPosSettingsService::ClassifyMainAddress(FAddresses[i]);
    // Only the caption carries the added mark; FAddresses keeps the plain address, which is what
    // Chosen returns.
    std::string caption = FAddresses[i];
    if (kind == TKind::VirtualAdapter) caption += " · " + UiText("가상 네트워크", "Virtual net");
    if (kind == TKind::NotPrivate) caption += " · " + UiText("사설 아님", "Not private");
    o->SetCaption(ToQ(caption));
    o->OnClick = [this](TAppBaseButton* b) { ChooseClick(static_cast<int>(b->Tag())); };
    o->setGeometry(kMargin, kTop + static_cast<int>(i) * kRowStep, kChoiceWidth, kRowHeight);
    FChoices.push_back(o);
  }
  FEmpty = AddLabel(11, false, BodyTextColor());
  FEmpty->setObjectName("lblMainAddressEmpty");
  FEmpty->setWordWrap(true);
  FEmpty->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  FEmpty->setText(ToQ(UiText("이 PC에서 IPv4 주소를 찾지 못했습니다. 오른쪽에 직접 입력하세요.",
                             "No IPv4 address was found on this PC. Type one on the right.")));
  FEmpty->setGeometry(kMargin, kTop, kChoiceWidth, 80);
  FEmpty->setVisible(FAddresses.empty());

  const int x = PadLeft();
  FTypeLabel = AddFieldLabel(this, "직접 입력", "Type an address");
  FTypeLabel->setGeometry(x, kTop, PadWidth(), 20);
  FEdit = new QLineEdit(this);
  FEdit->setObjectName("edtMainAddress");
  FEdit->setFont(MakeUiFont(14, true));
  FEdit->setMaxLength(15);
  FEdit->setPlaceholderText(ToQ(UiText("예: 192.168.0.10", "e.g. 192.168.0.10")));
  FEdit->setGeometry(x, kTop + 24, PadWidth(), kRowHeight);
  // Also fires for setText in code, so the preselection at the end of this constructor runs
  // TypedChanged and needs FWarning to exist by then.
  connect(FEdit, &QLineEdit::textChanged, this, [this] { TypedChanged(); });
  connect(FEdit, &QLineEdit::returnPressed, this, [this] { OkClick(); });
  const TAppKeypadMetrics metrics = DefaultKeypadMetrics();
  FKeypad = new TAppOnScreenKeypad(this, this);
  FKeypad->SetTargetEdit(FEdit);
  FKeypad->LayoutNumeric(x, kTop + 72, metrics);
  const int dotTop = kTop + 72 + KeypadNumericHeight(metrics) + metrics.Gap;
  FDotKey = AddNamedButton(this, "btnMainAddressDot", ".", false, [this] {
    // Replace mode is switched off before the dot is added, as a dot has to join the digits typed
    // so far and not take their place.
    FKeypad->SetReplaceOnNextKey(false);
    FKeypad->AppendKey(".");
  });
  FDotKey->setFont(MakeUiFont(metrics.DigitFontSize, true));
  FDotKey->setGeometry(x, dotTop, PadWidth(), metrics.KeyHeight);

  const int left = kTop + std::max<int>(1, static_cast<int>(FAddresses.size())) * kRowStep;
  // The warning starts 12 pixels below the taller column. With five addresses the left one ends at
  // 108 + 5 * 48 = 348, and the right one ends with the dot key.
  int y = std::max(left, dotTop + metrics.KeyHeight) + 12;
  FWarning = AddLabel(10, false, kWarningColor);
  FWarning->setObjectName("lblMainAddressWarning");
  FWarning->setWordWrap(true);
  FWarning->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  FWarning->setGeometry(kMargin, y, W, 44);
  FWarning->hide();
  // The warning's 44 pixels and a gap of 8 are kept free even while it is hidden, so the buttons
  // do not move when it appears.
  y += 52;
  const int half = (W - 12) / 2;
  FCancel = AddNamedButton(this, "btnMainAddressCancel", UiText("취소", "Cancel"), false,
                           [this] { SetModalResult(mrCancel); });
  FCancel->setGeometry(kMargin, y, half, 52);
  FOk = AddNamedButton(this, "btnMainAddressOk", UiText("확인", "OK"), true, [this] { OkClick(); });
  FOk->setGeometry(kMargin + half + 12, y, half, 52);
  SetClientSize(ClientWidth(), y + 52 + 24);

  // A preselected address found in the list selects its row, the first one if it occurs twice. One
  // not in the list goes into the field and leaves no row selected. With none given the first row
  // is taken, and with no rows either nothing is chosen and OK will refuse.
  const std::string wanted = TrimText(preselected);
  const auto found = std::find(FAddresses.begin(), FAddresses.end(), wanted);
  if (found != FAddresses.end())
    FSelected = static_cast<int>(found - FAddresses.begin());
  else if (!wanted.empty())
    FEdit->setText(ToQ(wanted));
  else if (!FAddresses.empty())
    FSelected = 0;
  // Needed for the cases that only set FSelected, since no signal updates the marks and the
  // warning for them.
  ShowChoice();
}

void TfrmMainAddressDialog::ChooseClick(int index) {
  if (index < 0 || index >= static_cast<int>(FAddresses.size())) return;
  FSelected = index;
  // A row tapped after typing wins: the field gives way.
  const QSignalBlocker quiet(FEdit);
  // With the field's signals blocked, TypedChanged stays out and ShowChoice runs just once, below.
  // The field has to be emptied, because Chosen would otherwise still return the typed text.
  FEdit->clear();
  FKeypad->SetReplaceOnNextKey(true);
  ShowChoice();
}

void TfrmMainAddressDialog::TypedChanged() {
  // Typing drops the row, and emptying the field again does not bring it back: FSelected stays -1
  // until a row is tapped, so OK then asks for an address. Blanks alone count as empty and leave
  // the row selected.
  if (!TrimText(FromQ(FEdit->text())).empty()) FSelected = -1;
  ShowChoice();
}

std::string TfrmMainAddressDialog::Chosen() const {
  const std::string typed = TrimText(FromQ(FEdit->text()));
  if (!typed.empty()) return typed;
  return FSelected >= 0 && FSelected < static_cast<int>(FAddresses.size()) ? FAddresses[static_cast<size_t>(FSelected)]
                                                                           : std::string();
}

// Rebuilds marks and warning from the current state, so it must run after each change to FSelected
// or the field.
void TfrmMainAddressDialog::ShowChoice() {
  for (size_t i = 0; i < FChoices.size(); ++i) FChoices[i]->SetChecked(static_cast<int>(i) == FSelected);
  const std::string warning = MainAddressWarning(Chosen());
  FWarning->setText(ToQ(warning));
  FWarning->setVisible(!warning.empty());
}

void TfrmMainAddressDialog::OkClick() {
  const std::string chosen = Chosen();
  if (chosen.empty()) {
    RefuseField("주소를 고르거나 직접 입력하세요.", "Choose an address or type one.", FEdit);
    return;
  }
  // Only Unusable stops here. Addresses that merely carry a warning pass, as the user has already
  // seen it under the columns.
  if (TMultiPosSettingsService::ClassifyMainAddress(chosen) == TKind::Unusable) {
    RefuseField("서브 POS가 연결할 수 있는 IPv4 주소를 점으로 나눈 네 개의 숫자로 입력하세요. 예: 192.168.0.10",
                "Type an IPv4 address the sub POS terminals can reach, as four numbers with dots, e.g. "
                "192.168.0.10.",
                FEdit);
    return;
  }
  SetModalResult(mrOk);
}

bool TfrmMainAddressDialog::Execute(const std::vector<std::string>& choices, const std::string& preselected,
                                    std::string& chosen) {
  // Cleared first, so the caller gets an empty string together with false on Cancel.
  chosen.clear();
  auto dialog = std::make_unique<TfrmMainAddressDialog>(choices, preselected, nullptr);
  if (dialog->ShowCardModal() != mrOk) return false;
  chosen = dialog->Chosen();
  return !chosen.empty();
}

}  // namespace varnel
