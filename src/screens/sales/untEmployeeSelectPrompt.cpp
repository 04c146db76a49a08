#include "screens/sales/untEmployeeSelectPrompt.h"

#include <memory>

#include "core/MessageBoxCompat.h"
#include "i18n/UiText.h"
#include "settings/screens/untAdminPasswordPrompt.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"

namespace varnel {

TfrmEmployeeSelectPrompt::TfrmEmployeeSelectPrompt(QWidget* parent) : TAppCardDialog(parent) {
  setObjectName("frmEmployeeSelectPrompt");
  SetClientSize(420, 420);
  const int w = 420 - 56;
  FTitleLabel = AddLabel(16, true, TitleTextColor());
  FTitleLabel->setText(ToQ(UiText("사원 선택", "Select employee")));
  FTitleLabel->setGeometry(28, 24, w, 28);
  FBodyLabel = AddLabel(11, false, BodyTextColor());
  FBodyLabel->setWordWrap(true);
  FBodyLabel->setText(ToQ(UiText("이 주문을 처리할 사원을 선택하세요. 비밀번호가 있으면 이어서 입력합니다.",
                                 "Choose the employee for this order. Enter their PIN next if one is set.")));
  FBodyLabel->setGeometry(28, 56, w, 44);
  FList = new QListWidget(this);
  FList->setObjectName("lstEmployees");
  FList->setFont(MakeUiFont(12, false));
  FList->setGeometry(28, 108, w, 220);
  ListActiveEmployees(FEmployees);
  for (const TEmployee& e : FEmployees) FList->addItem(ToQ(e.Name));
  if (FList->count() > 0) FList->setCurrentRow(0);
  connect(FList, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem*) { ChooseSelected(); });
  const int half = (420 - 68) / 2;
  FCancelButton = AddButton(ToQ(UiText("취소", "Cancel")), false);
  FCancelButton->setObjectName("btnEmployeeCancel");
  FCancelButton->setGeometry(28, 344, half, 48);
  FCancelButton->OnClick = [this](TAppBaseButton*) { SetModalResult(mrCancel); };
  FSelectButton = AddButton(ToQ(UiText("선택", "Select")), true);
  FSelectButton->setObjectName("btnEmployeeSelect");
  FSelectButton->setGeometry(28 + half + 12, 344, half, 48);
  FSelectButton->OnClick = [this](TAppBaseButton*) { ChooseSelected(); };
}

void TfrmEmployeeSelectPrompt::ChooseSelected() {
  const int row = FList->currentRow();
  if (row < 0 || row >= static_cast<int>(FEmployees.size())) {
    AppMessageDlg(UiText("사원을 선택하세요.", "Select an employee."), mtWarning, mbOK, 0);
    return;
  }
  const TEmployee& e = FEmployees[static_cast<size_t>(row)];
  if (e.HasPassword) {
    std::string pin;
    if (!PromptPasswordDigits(UiText("사원 비밀번호", "Employee PIN"),
                              UiTextFormat("%s 비밀번호를 입력하세요.", "Enter the PIN for %s.", {e.Name}), pin))
      return;
    const bool right = VerifyEmployeePassword(e.Id, pin);
    pin.assign(pin.size(), '\0');
    if (!right) {
      AppMessageDlg(UiText("비밀번호가 맞지 않습니다.", "The PIN is not correct."), mtWarning, mbOK, 0);
      return;
    }
  }
  FChosenId = e.Id;
  FChosenName = e.Name;
  SetModalResult(mrOk);
}

bool PromptEmployeeSelection(std::string& employeeId, std::string& employeeName) {
  employeeId.clear();
  employeeName.clear();
  std::vector<TEmployee> active;
  ListActiveEmployees(active);
  if (active.empty()) return false;
  auto dialog = std::make_unique<TfrmEmployeeSelectPrompt>(nullptr);
  if (dialog->ShowCardModal() != mrOk) return false;
  employeeId = dialog->ChosenId();
  employeeName = dialog->ChosenName();
  return true;
}

}  // namespace varnel
