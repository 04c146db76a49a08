#include "customers/screens/untCustomerLookupDialog.h"

#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <memory>

#include "core/MessageBoxCompat.h"
#include "core/StrUtils.h"
#include "customers/screens/untCustomerRegisterDialog.h"
#include "hub/MultiPosSettingsService.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "ui/AppTheme.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

constexpr int kColumnX = TCustomerPhoneCard::ColumnX;
constexpr int kColumnWidth = TCustomerPhoneCard::ColumnWidth;
constexpr int kRowPitch = 44;
constexpr int kVisibleRows = 4;

TColor ResultsBackground() {
  return ByTheme<TColor>(0xFFFFFF, 0x464CC4, 0xF7F4EB);
}

}  // namespace

TfrmCustomerLookupDialog::TfrmCustomerLookupDialog(QWidget* parent) : TAppCardDialog(parent) {
  setObjectName("frmCustomerLookupDialog");
  FCanRegister = TMultiPosSettingsService::GetRole() != TMultiPosRole::Sub;

  FPhoneCard = TCustomerPhoneCard::Add(this, UiText("회원 조회", "Customer Lookup"),
                                       UiText("뒷자리로 찾을 수 있습니다. 새 회원은 [새 회원 등록]을 누르세요.",
                                              "Search by last digits. Tap Register new member to add someone."));
  edtPhone = FPhoneCard.Phone;
  FKeypad = FPhoneCard.Keypad;
  connect(edtPhone, &QLineEdit::returnPressed, this, [this] { FindClick(); });

  btnFind = AddNamedButton(this, "btnFind", UiText("회원 찾기", "Find customer"), true, [this] { FindClick(); });
  btnRegister =
      AddNamedButton(this, "btnRegister", UiText("새 회원 등록", "Register new member"), false, [this] { RegisterClick(); });
  btnRegister->setVisible(FCanRegister);

  lblResults = AddFieldLabel(this, UiText("검색 결과", "Search results"));
  sbxResults = new QScrollArea(this);
  sbxResults->setObjectName("sbxResults");
  sbxResults->setFrameShape(QFrame::NoFrame);
  sbxResults->setWidgetResizable(false);
  sbxResults->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QPalette palette = sbxResults->palette();
  palette.setColor(QPalette::Window, ToQColor(ResultsBackground()));
  sbxResults->setPalette(palette);
  sbxResults->setAutoFillBackground(true);
  FResultsContent = new QWidget();
  FResultsContent->setPalette(palette);
  FResultsContent->setAutoFillBackground(true);
  sbxResults->setWidget(FResultsContent);

  lblNameCaption = AddFieldLabel(this, UiText("이름", "Name"));
  lblNameValue = AddLabel(12, false, BodyTextColor());
  lblPointsCaption = AddFieldLabel(this, UiText("포인트", "Points"));
  lblPointsValue = AddLabel(12, false, BodyTextColor());
  btnCancel = AddNamedButton(this, "btnCancel", UiText("취소", "Cancel"), false, [this] { SetModalResult(mrCancel); });
  btnSelect = AddNamedButton(this, "btnSelect", UiText("이 회원 선택", "Select customer"), true, [this] { SelectClick(); });

  SetClientSize(TCustomerPhoneCard::ClientWidth(DefaultKeypadMetrics()), 480);
  ResetSelection();
  LayoutControls();
  OnShow = [this](TAppForm*) {
    QTimer::singleShot(0, this, [this] {
      edtPhone->setFocus();
      edtPhone->selectAll();
    });
  };
}

std::string TfrmCustomerLookupDialog::ShownName(const std::string& name) {
  const std::string trimmed = TrimText(name);
  return trimmed.empty() ? UiText("(이름 없음)", "(No name)") : trimmed;
}

std::vector<TAppTileButton*> TfrmCustomerLookupDialog::ResultButtons() const {
  std::vector<TAppTileButton*> shown;
  for (size_t i = 0; i < FResults.size() && i < FResultPool.size(); ++i) shown.push_back(FResultPool[i]);
  return shown;
}

void TfrmCustomerLookupDialog::ResetSelection() {
  lblNameValue->setText("-");
  lblPointsValue->setText("-");
  FHasSelection = false;
  FSelected = TCustomerSummary();
  ClearResults();
  btnSelect->setEnabled(false);
}

void TfrmCustomerLookupDialog::ClearResults() {
  FResults.clear();
  for (TAppTileButton* b : FResultPool) {
    b->hide();
    b->OnClick = nullptr;
  }
  lblResults->hide();
  sbxResults->hide();
}

void TfrmCustomerLookupDialog::ShowResults(const std::vector<TCustomerSummary>& results) {
  ClearResults();
  FResults = results;
  while (FResultPool.size() < FResults.size()) {
    TAppTileButton* b = AddButton(QString(), false);
    b->setParent(FResultsContent);
    b->SetCenterText(false);
    FResultPool.push_back(b);
  }
  for (size_t i = 0; i < FResults.size(); ++i) {
    TAppTileButton* b = FResultPool[i];
    b->SetCaption(ToQ(ShownName(FResults[i].Name) + " · " + TCustomerLookupService::MaskPhone(FResults[i].Phone)));
    b->SetTag(static_cast<intptr_t>(i));
    b->OnClick = [this](TAppBaseButton* sender) { ResultClick(static_cast<int>(sender->Tag())); };
    b->show();
  }
  lblResults->show();
  sbxResults->show();
}

void TfrmCustomerLookupDialog::SelectMember(const TCustomerSummary& member) {
  FSelected = member;
  FHasSelection = true;
  edtPhone->setText(ToQ(member.Phone));
  lblNameValue->setText(ToQ(ShownName(member.Name)));
  lblPointsValue->setText(ToQ(FormatPoints(member.PointBalance, true)));
  FKeypad->SetReplaceOnNextKey(true);
  btnSelect->setEnabled(true);
}

void TfrmCustomerLookupDialog::FindClick() {
  const QString typed = edtPhone->text();
  ResetSelection();
  edtPhone->setText(typed);
  const std::string text = TrimText(FromQ(typed));
  if (text.empty()) {
    AppShowMessage(UiText("전화번호를 입력하세요.", "Enter a phone number."));
  } else if (!TCustomerLookupService::CanSearch(text)) {
    AppShowMessage(UiText("조회하려면 숫자 4자리 이상 입력하세요.", "Enter at least 4 digits to search."));
  } else {
    const std::vector<TCustomerSummary> found = FLookup.Search(text);
    if (found.size() == 1) {
      SelectMember(found.front());
    } else if (found.size() > 1) {
      ShowResults(found);
      AppShowMessage(UiText("여러 명이 검색되었습니다. 손님에게 확인한 뒤 목록에서 선택하세요.",
                            "Several customers matched. Confirm with the guest, then pick from the list."));
    } else if (FCanRegister) {
      AppShowMessage(UiText("일치하는 회원이 없습니다. [새 회원 등록]으로 추가하세요.",
                            "No matching customer. Tap Register new member to add one."));
    } else {
      AppShowMessage(UiText("일치하는 회원이 없습니다.", "No matching customer."));
    }
  }
  LayoutControls();
}

void TfrmCustomerLookupDialog::ResultClick(int index) {
  if (index < 0 || index >= static_cast<int>(FResults.size())) return;
  const TCustomerSummary member = FResults[static_cast<size_t>(index)];
  SelectMember(member);
  ClearResults();
  LayoutControls();
}

void TfrmCustomerLookupDialog::RegisterClick() {
  if (!FCanRegister) return;
  TCustomerSummary saved;
  if (!TfrmCustomerRegisterDialog::Execute(this, FromQ(edtPhone->text()), saved)) return;
  SelectMember(saved);
  SetModalResult(mrOk);
}

void TfrmCustomerLookupDialog::SelectClick() {
  if (FHasSelection) {
    SetModalResult(mrOk);
    return;
  }
  AppShowMessage(UiText("먼저 회원을 찾거나 [새 회원 등록]을 누르세요.",
                        "Find a customer first, or tap Register new member."));
}

void TfrmCustomerLookupDialog::LayoutControls() {
  const TAppKeypadMetrics metrics = DefaultKeypadMetrics();
  const int clientWidth = TCustomerPhoneCard::ClientWidth(metrics);
  const int w = clientWidth - 48;
  FPhoneCard.Layout(metrics);
  if (!btnRegister->isHidden()) {
    btnFind->setGeometry(kColumnX, 178, 135, 44);
    btnRegister->setGeometry(169, 178, 135, 44);
  } else {
    btnFind->setGeometry(kColumnX, 178, kColumnWidth, 44);
  }
  int y = 234;
  if (!sbxResults->isHidden()) {
    lblResults->setGeometry(kColumnX, 234, kColumnWidth, 20);
    const int count = static_cast<int>(FResults.size());
    const int listHeight = std::max(40, kRowPitch * std::min(count, kVisibleRows));
    const bool scrolls = kRowPitch * count > listHeight;
    sbxResults->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    sbxResults->setGeometry(kColumnX, 258, kColumnWidth, listHeight);
    for (int i = 0; i < count; ++i) FResultPool[static_cast<size_t>(i)]->setGeometry(0, kRowPitch * i, 272, 40);
    FResultsContent->resize(272, std::max(listHeight, kRowPitch * count));
    y = 258 + listHeight + 12;
  }
  lblNameCaption->setGeometry(kColumnX, y, kColumnWidth, 20);
  lblNameValue->setGeometry(kColumnX, y + 24, kColumnWidth, 20);
  lblPointsCaption->setGeometry(kColumnX, y + 54, kColumnWidth, 20);
  lblPointsValue->setGeometry(kColumnX, y + 78, kColumnWidth, 20);
  y += 110;
  const int bottom = std::max(TCustomerPhoneCard::KeypadTop + KeypadNumericHeight(metrics) + 16, y);
  const int half = (w - 10) / 2;
  btnCancel->setGeometry(kColumnX, bottom, half, 44);
  btnSelect->setGeometry(half + 34, bottom, half, 44);
  SetClientSize(clientWidth, bottom + 64);
  // The list changes the card's height: keep it centred and on the screen.
  if (isVisible()) CentreOnHost();
}

bool TfrmCustomerLookupDialog::Execute(QWidget* owner, TCustomerSummary& summary) {
  summary = TCustomerSummary();
  auto dialog = std::make_unique<TfrmCustomerLookupDialog>(owner);
  if (dialog->ShowCardModal() != mrOk || !dialog->HasSelection()) return false;
  summary = dialog->Selected();
  return true;
}

}  // namespace varnel
