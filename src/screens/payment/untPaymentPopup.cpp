#include "screens/payment/untPaymentPopup.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QShowEvent>

#include <algorithm>

#include "core/AppLog.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "screens/display/CustomerDisplayService.h"
#include "ui/AppTheme.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"
#include "ui/TouchInputDialog.h"
#include "ui/UiAssets.h"

namespace varnel {

namespace {

template <typename T>
T* Named(QWidget* parent, const char* name) {
  return NewNamed<T>(parent, name);
}

TAppPanel* NewPanel(QWidget* parent, const char* name, TColor color) { return NewNamedPanel(parent, name, color); }

QLabel* NewLabel(QWidget* parent, const char* name, int points, bool bold, Qt::Alignment align) {
  auto* l = Named<QLabel>(parent, name);
  l->setFont(MakeUiFont(points, bold));
  l->setTextFormat(Qt::PlainText);
  l->setAlignment(align);
  l->setAttribute(Qt::WA_TranslucentBackground);
  return l;
}

TAppTileButton* NewButton(QWidget* parent, const char* name, int points, bool bold, int radius = 8) {
  auto* b = Named<TAppTileButton>(parent, name);
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(MakeUiFont(points, bold));
  b->SetCornerRadius(radius);
  return b;
}

}  // namespace

template <typename F>
void TfrmPaymentPopup::Guarded(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    HandleApplicationException(e, "PaymentPopup");
  }
}

// ---- construction ----

TfrmPaymentPopup::TfrmPaymentPopup(QWidget* owner, int64_t total, const TDutchPayContext& dutchPay,
                                   const TPaymentPopupOptions& options, const TPaymentPopupCallbacks& callbacks)
    : TAppForm(owner), FOwner(owner) {
  setObjectName("frmPaymentPopup");
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  SetCaption(ToQ(UiText("결제", "Payment")));
  SetColor(0xFFFFFF);
  setFont(MakeUiFont(10, false));
  // The model first: the tender buttons follow its custom tenders.
  FModel = std::make_unique<TPaymentPopupModel>(total, dutchPay, options, callbacks, nullptr);
  BuildControls();
  FModel->SetHost(this);
  ApplyLanguage();
  ApplyTheme();
  FBuilt = true;
  SetClientSize(kDesignWidth, kDesignHeight);
  LayoutAll();
  RefreshAll();
  DisableAccelCharsRecursive(this);
  FCardPollTimer = new QTimer(this);
  FCardPollTimer->setInterval(50);
  connect(FCardPollTimer, &QTimer::timeout, this, [this] {
    if (FModel && FModel->AwaitingCardResponse()) Guarded([&] { FModel->PollCardResponse(); });
  });
  FCardPollTimer->start();
}

TfrmPaymentPopup::~TfrmPaymentPopup() {
  if (FCardPollTimer) FCardPollTimer->stop();
  // An answer still under way reaches the model while the window still stands.
  if (FModel) FModel->WaitForCardResponse();
  FModel->SetHost(nullptr);
  FModel.reset();
}

void TfrmPaymentPopup::BuildControls() {
  TdmUiAssets& assets = UiAssets();
  FHeaderPanel = NewPanel(this, "pnlHeader", 0xFAFAFA);
  pnlHeaderDivider = NewPanel(FHeaderPanel, "pnlHeaderDivider", 0xE5E7EB);
  FTitleLabel = NewLabel(FHeaderPanel, "lblTitle", 18, true, Qt::AlignLeft | Qt::AlignVCenter);
  FCloseButton = NewButton(FHeaderPanel, "btnClose", 10, false);
  FCloseButton->SetImages(assets.DarkIcons);
  FCloseButton->SetImageIndex(kIconClose);
  FCloseButton->OnClick = [this](TAppBaseButton*) { Guarded([&] { FModel->CloseButtonClick(); }); };

  FLeftPanel = NewPanel(this, "pnlLeft", 0xFFFFFF);
  FSummaryPanel = NewPanel(FLeftPanel, "pnlSummary", 0xFAFAFA);
  pnlSummaryDivider = NewPanel(FSummaryPanel, "pnlSummaryDivider", 0xE5E7EB);
  for (int i = 0; i < 4; ++i) {
    FSummaryTitleLabels[static_cast<size_t>(i)] =
        NewLabel(FSummaryPanel, ("lblSummaryTitle" + std::to_string(i + 1)).c_str(), 9, false, Qt::AlignCenter);
    FSummaryValueLabels[static_cast<size_t>(i)] =
        NewLabel(FSummaryPanel, ("lblSummaryValue" + std::to_string(i + 1)).c_str(), 14, true, Qt::AlignCenter);
    // An amount (or a split share's text) wider than its column is drawn
    // smaller, then ended with "…": centred and clipped it would lose its start.
    SetLabelFitted(FSummaryValueLabels[static_cast<size_t>(i)], 8);
  }
  if (FModel->ReceiptChoiceOffered()) {
    FBtnReceiptIssue = NewButton(FLeftPanel, "btnReceiptIssue", 11, true);
    FBtnReceiptIssue->OnClick = [this](TAppBaseButton*) { Guarded([&] { FModel->SetIssueReceipt(true); }); };
    FBtnReceiptOmit = NewButton(FLeftPanel, "btnReceiptOmit", 11, true);
    FBtnReceiptOmit->OnClick = [this](TAppBaseButton*) { Guarded([&] { FModel->SetIssueReceipt(false); }); };
  }
  FHistoryTitleLabel = NewLabel(FLeftPanel, "lblHistoryTitle", 11, true, Qt::AlignLeft | Qt::AlignVCenter);
  FHistoryGrid = Named<QTableWidget>(FLeftPanel, "grdHistory");
  FHistoryGrid->setColumnCount(2);
  FHistoryGrid->setFrameShape(QFrame::NoFrame);
  FHistoryGrid->setShowGrid(false);
  FHistoryGrid->setSelectionMode(QAbstractItemView::NoSelection);
  FHistoryGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FHistoryGrid->setFocusPolicy(Qt::NoFocus);
  FHistoryGrid->verticalHeader()->hide();
  FHistoryGrid->verticalHeader()->setDefaultSectionSize(32);
  FHistoryGrid->horizontalHeader()->setFixedHeight(36);
  FHistoryGrid->horizontalHeader()->setHighlightSections(false);
  FHistoryGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  FHistoryGrid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FHistoryGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  FHistoryGrid->setFont(MakeUiFont(10, false));
  SetItemViewColumnFitted(FHistoryGrid, 1, 7);
  FHistoryEmptyLabel = NewLabel(FLeftPanel, "lblHistoryEmpty", 10, false, Qt::AlignCenter);

  FBottomPanel = NewPanel(FLeftPanel, "pnlBottom", 0xFFFFFF);
  pnlBottomDivider = NewPanel(FBottomPanel, "pnlBottomDivider", 0xE5E7EB);
  FCashButton = NewButton(FBottomPanel, "btnCash", 12, true);
  FCashButton->OnClick = [this](TAppBaseButton*) { Guarded([&] { FModel->CashClick(); }); };
  FCardButton = NewButton(FBottomPanel, "btnCard", 12, true);
  FCardButton->OnClick = [this](TAppBaseButton*) { Guarded([&] { FModel->CardClick(); }); };
  FPointsButton = NewButton(FBottomPanel, "btnPoints", 12, true);
  FPointsButton->OnClick = [this](TAppBaseButton*) { Guarded([&] { FModel->PointsClick(); }); };
  BuildCustomTenderButtons();

  FPanelDivider = NewPanel(this, "pnlDivider", 0xE5E7EB);
  FRightPanel = NewPanel(this, "pnlRight", 0xFFFFFF);
  FWorkHeaderPanel = NewPanel(FRightPanel, "pnlWorkHeader", 0xFFFFFF);
  FWorkHeaderPanel->SetParentBackground(true);
  FPaymentMethodChipPanel = Named<TAppRoundPanel>(FWorkHeaderPanel, "pnlMethodChip");
  FPaymentMethodChipPanel->SetCornerRadius(14);
  FPaymentMethodChipPanel->SetBorderWidth(0);
  FPaymentMethodChipLabel = NewLabel(FPaymentMethodChipPanel, "lblMethodChip", 9, true, Qt::AlignCenter);
  FAddUsdButton = NewButton(FWorkHeaderPanel, "btnAddUsd", 8, true);
  FAddUsdButton->SetCaption("+ USD (T.C.)");
  FAddUsdButton->OnClick = [this](TAppBaseButton*) { Guarded([&] { FModel->AddUsdRateClick(); }); };

  FCashWorkPanel = NewPanel(FRightPanel, "pnlCashWork", 0xFFFFFF);
  FCardWorkPanel = NewPanel(FRightPanel, "pnlCardWork", 0xFFFFFF);
  FCompleteWorkPanel = NewPanel(FRightPanel, "pnlCompleteWork", 0xFFFFFF);
  FInputPanel = Named<TAppRoundPanel>(FCashWorkPanel, "pnlInput");
  FInputPanel->SetCornerRadius(12);
  FInputAmountLabel = NewLabel(FInputPanel, "lblInputAmount", 24, true, Qt::AlignRight | Qt::AlignVCenter);
  SetLabelFitted(FInputAmountLabel, 10);
  FInputWonLabel = NewLabel(FInputPanel, "lblInputWon", 9, false, Qt::AlignLeft | Qt::AlignVCenter);
  FRateLabel = NewLabel(FInputPanel, "lblExchangeRate", 9, false, Qt::AlignLeft | Qt::AlignVCenter);
  FRateLabel->setCursor(Qt::PointingHandCursor);
  FRateLabel->installEventFilter(this);
  static const char* const kCaptions[12] = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "C", "0", ""};
  for (int i = 0; i < 12; ++i) {
    TAppTileButton* key = NewButton(FCashWorkPanel, ("btnKey" + std::to_string(i)).c_str(), 16, false);
    key->SetTag(i);
    key->SetCaption(kCaptions[i]);
    key->SetFireClickOnPress(true);
    key->OnClick = [this, i](TAppBaseButton*) { Guarded([&] { FModel->KeypadPress(i); }); };
    FKeypadButtons[static_cast<size_t>(i)] = key;
  }
  FKeypadButtons[11]->SetImages(assets.DarkIcons);
  FKeypadButtons[11]->SetImageIndex(kIconBackspace);
  for (int j = 0; j < 6; ++j) {
    TAppTileButton* b = NewButton(FCashWorkPanel, ("btnSmartCash" + std::to_string(j)).c_str(), 12, true);
    b->SetFittedMinPoints(7);
    b->OnClick = [this, j](TAppBaseButton*) { Guarded([&] { FModel->SmartCashPress(j); }); };
    FSmartCashButtons[static_cast<size_t>(j)] = b;
  }
  FKeypadPage = FCashWorkPanel;
  // The status line goes with the keypad to the page that shows.
  FCardStatusLabel = NewLabel(FKeypadPage, "lblCardStatus", 10, false, Qt::AlignLeft | Qt::AlignTop);
  FCardStatusLabel->setWordWrap(true);

  FCompleteTitleLabel = NewLabel(FCompleteWorkPanel, "lblCompleteTitle", 20, true, Qt::AlignLeft | Qt::AlignVCenter);
  FCompleteMessageLabel =
      NewLabel(FCompleteWorkPanel, "lblCompleteMessage", 11, false, Qt::AlignLeft | Qt::AlignVCenter);
  for (int i = 0; i < 4; ++i) {
    FCompleteRowTitles[static_cast<size_t>(i)] = NewLabel(
        FCompleteWorkPanel, ("lblCompleteRow" + std::to_string(i)).c_str(), 11, false, Qt::AlignLeft | Qt::AlignVCenter);
    FCompleteRowValues[static_cast<size_t>(i)] =
        NewLabel(FCompleteWorkPanel, ("lblCompleteValue" + std::to_string(i)).c_str(), 12, true,
                 Qt::AlignRight | Qt::AlignVCenter);
    SetLabelFitted(FCompleteRowValues[static_cast<size_t>(i)], 7);
  }
  FCompleteConfirmButton = NewButton(FCompleteWorkPanel, "btnCompleteConfirm", 12, true);
  FCompleteConfirmButton->OnClick = [this](TAppBaseButton*) { Guarded([&] { FModel->CompleteConfirmClick(); }); };
  FWorkActionButton = NewButton(FRightPanel, "btnWorkAction", 12, true);
  FWorkActionButton->OnClick = [this](TAppBaseButton*) { Guarded([&] { FModel->ActionButtonClick(); }); };
}

void TfrmPaymentPopup::BuildCustomTenderButtons() {
  const auto& tenders = FModel->CustomTenders();
  for (size_t i = 0; i < tenders.size(); ++i) {
    TAppTileButton* b = NewButton(FBottomPanel, ("btnCustomTender" + std::to_string(i)).c_str(), 12, true, 12);
    b->SetTag(static_cast<intptr_t>(i));
    b->SetCaption(ToQ(tenders[i].Name));
    const int tag = static_cast<int>(i);
    b->OnClick = [this, tag](TAppBaseButton*) { Guarded([&] { FModel->CustomTenderClick(tag); }); };
    FCustomTenderButtons.push_back(b);
  }
}

void TfrmPaymentPopup::RebuildCurrencyChips() {
  const std::vector<TPopupCurrencyChip> chips = FModel->CurrencyChips();
  if (chips.size() != FCurrencyChips.size()) {
    for (TAppTileButton* b : FCurrencyChips) b->deleteLater();
    FCurrencyChips.clear();
    for (size_t i = 0; i < chips.size(); ++i) {
      TAppTileButton* b = NewButton(FWorkHeaderPanel, ("btnCurrency" + std::to_string(i)).c_str(), 9, true);
      const int tag = chips[i].Tag;
      b->SetTag(tag);
      b->OnClick = [this, tag](TAppBaseButton*) { Guarded([&] { FModel->CurrencyChipClick(tag); }); };
      b->show();
      FCurrencyChips.push_back(b);
    }
  }
  for (size_t i = 0; i < chips.size(); ++i) FCurrencyChips[i]->SetCaption(ToQ(chips[i].Code));
}

// ---- the entry point ----

bool TfrmPaymentPopup::Execute(QWidget* owner, int64_t total, std::string& method,
                               std::vector<TOrderPaymentEntry>& payments, const TDutchPayContext& dutchPay,
                               const TPaymentPopupOptions& options, const TPaymentPopupCallbacks& callbacks) {
  method.clear();
  payments.clear();
  TPaymentPopupCallbacks attempts = callbacks;
  attempts.OnReceiptModeChanged = nullptr;
  auto form = std::make_unique<TfrmPaymentPopup>(owner, total, dutchPay, options, attempts);
  // Only now: the refreshes of the construction never reach the caller.
  form->Model().SetReceiptModeChanged(callbacks.OnReceiptModeChanged);
  form->Model().NotifyReceiptMode();
  TCustomerDisplayService::ClearPendingPaymentComplete();
  form->ApplyPopupSize();
  int result = mrCancel;
  try {
    result = form->ShowModal();
  } catch (...) {
    TCustomerDisplayService::HidePaymentQr();
    throw;
  }
  TCustomerDisplayService::HidePaymentQr();
  // A stored sale is paid however its completion page closed.
  const bool ok = form->Model().Completed() && (result == mrOk || form->Model().SaleStored());
  if (ok) {
    method = form->Model().ResultMethod();
    payments = form->Model().Payments();
    TCustomerDisplayService::SetPendingPaymentComplete(form->Model().ReceivedAmount(), form->Model().ChangeAmount());
  }
  form.reset();
  return ok;
}

// ---- the host side ----

void TfrmPaymentPopup::ShowPaymentQr(const std::string& paymentMethodId, const std::string& title, int64_t amount) {
  TCustomerDisplayService::ShowPaymentQr(paymentMethodId, title, amount);
}

void TfrmPaymentPopup::HidePaymentQr() { TCustomerDisplayService::HidePaymentQr(); }

bool TfrmPaymentPopup::QueryText(const std::string& title, const std::string& prompt, std::string& text) {
  return ShowTouchInputDialog(title, prompt, text, true);
}

void TfrmPaymentPopup::PopupChanged() {
  if (FBuilt) RefreshAll();
}

void TfrmPaymentPopup::ClosePopup(bool ok) { SetModalResult(ok ? mrOk : mrCancel); }

bool TfrmPaymentPopup::CloseQuery() {
  if (!FModel->CanClose(ModalResult() == mrOk)) return false;
  return TAppForm::CloseQuery();
}

// ---- events ----

void TfrmPaymentPopup::showEvent(QShowEvent* event) {
  TAppForm::showEvent(event);
  LayoutAll();
}

void TfrmPaymentPopup::resizeEvent(QResizeEvent* event) {
  TAppForm::resizeEvent(event);
  if (FBuilt) LayoutAll();
}

bool TfrmPaymentPopup::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FRateLabel && event->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
    Guarded([&] { FModel->ExchangeRateLabelClick(); });
    return true;
  }
  return TAppForm::eventFilter(watched, event);
}

// ---- the controls from the model ----

void TfrmPaymentPopup::RefreshAll() {
  RebuildCurrencyChips();
  RefreshSummary();
  RefreshHistory();
  RefreshCompletePage();
  RefreshMethodPage();
  RefreshInput();
  RefreshEnabledStates();
  StyleTenderButtons();
  StyleCurrencyChips();
  StyleMethodChip();
  StyleActionButtons();
  StyleReceiptButtons();
  StyleSummaryValues();
  StyleStatusLine();
  LayoutAll();
}

void TfrmPaymentPopup::RefreshSummary() {
  const auto columns = FModel->Summary();
  for (size_t i = 0; i < 4; ++i) {
    FSummaryTitleLabels[i]->setText(ToQ(columns[i].Title));
    FSummaryValueLabels[i]->setText(ToQ(columns[i].Value));
  }
}

void TfrmPaymentPopup::RefreshHistory() {
  const std::vector<TPopupHistoryRow> rows = FModel->HistoryRows();
  FHistoryGrid->setHorizontalHeaderLabels(
      {ToQ(UiText("결제 수단", "Payment Method")), ToQ(UiText("금액", "Amount"))});
  FHistoryGrid->clearContents();
  FHistoryGrid->setRowCount(std::max<int>(1, static_cast<int>(rows.size())));
  for (size_t r = 0; r < rows.size(); ++r) {
    auto* method = new QTableWidgetItem(ToQ(rows[r].Method));
    auto* amount = new QTableWidgetItem(ToQ(rows[r].Amount));
    amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FHistoryGrid->setItem(static_cast<int>(r), 0, method);
    FHistoryGrid->setItem(static_cast<int>(r), 1, amount);
  }
  FHistoryEmptyLabel->setVisible(FModel->HistoryEmpty());
}

void TfrmPaymentPopup::RefreshCompletePage() {
  FCompleteTitleLabel->setText(ToQ(FModel->CompleteTitle()));
  FCompleteMessageLabel->setText(ToQ(FModel->CompleteMessage()));
  const std::vector<TPopupLabelValue> rows = FModel->CompleteRows();
  for (size_t i = 0; i < 4; ++i) {
    FCompleteRowTitles[i]->setText(i < rows.size() ? ToQ(rows[i].Title) : QString());
    FCompleteRowValues[i]->setText(i < rows.size() ? ToQ(rows[i].Value) : QString());
  }
}

void TfrmPaymentPopup::RefreshMethodPage() {
  const TPopupPage page = FModel->Page();
  FCashWorkPanel->setVisible(page == TPopupPage::Cash);
  FCardWorkPanel->setVisible(page == TPopupPage::Card);
  FCompleteWorkPanel->setVisible(page == TPopupPage::Complete);
  if (page == TPopupPage::Card)
    MoveKeypadTo(FCardWorkPanel);
  else if (page == TPopupPage::Cash)
    MoveKeypadTo(FCashWorkPanel);
  FPaymentMethodChipLabel->setText(ToQ(FModel->MethodChipText()));
  FCardStatusLabel->setText(ToQ(FModel->StatusLineText()));
}

void TfrmPaymentPopup::RefreshInput() {
  FInputAmountLabel->setText(ToQ(FModel->InputAmountText()));
  FInputWonLabel->setText(ToQ(FModel->CurrencyLabelText()));
  FRateLabel->setText(ToQ(FModel->RateLineText()));
  FKeypadButtons[9]->SetCaption(ToQ(FModel->ClearKeyCaption()));
  const auto& tags = FModel->SuggestionTags();
  for (size_t j = 0; j < 6; ++j) {
    FSmartCashButtons[j]->SetTag(static_cast<intptr_t>(tags[j]));
    FSmartCashButtons[j]->SetCaption(tags[j] > 0 ? ToQ(FormatMoney(tags[j])) : QString());
  }
}

void TfrmPaymentPopup::RefreshEnabledStates() {
  const TPopupControlStates s = FModel->ControlStates();
  const bool completed = FModel->Completed();
  for (TAppTileButton* key : FKeypadButtons) {
    key->setVisible(!completed);
    key->setEnabled(s.Keypad);
  }
  for (size_t j = 0; j < 6; ++j) {
    FSmartCashButtons[j]->setVisible(s.SuggestionVisible[j]);
    FSmartCashButtons[j]->setEnabled(s.SuggestionEnabled[j]);
  }
  FCashButton->setEnabled(s.CashButton);
  FCardButton->setEnabled(s.CardButton);
  FPointsButton->setVisible(s.PointsVisible);
  FPointsButton->setEnabled(s.PointsButton);
  for (TAppTileButton* b : FCustomTenderButtons) b->setEnabled(s.CustomButtons);
  FCompleteConfirmButton->setEnabled(s.CompleteConfirm);
  if (FBtnReceiptIssue) {
    FBtnReceiptIssue->setVisible(s.ReceiptButtonsVisible);
    FBtnReceiptOmit->setVisible(s.ReceiptButtonsVisible);
    FBtnReceiptIssue->setEnabled(s.ReceiptButtonsEnabled);
    FBtnReceiptOmit->setEnabled(s.ReceiptButtonsEnabled);
  }
  FWorkActionButton->setVisible(s.ActionVisible);
  FWorkActionButton->setEnabled(s.ActionEnabled);
  FWorkActionButton->SetCaption(ToQ(FModel->ActionCaption()));
  for (TAppTileButton* chip : FCurrencyChips) {
    chip->setVisible(s.CurrencyChipsVisible);
    chip->setEnabled(!FModel->AwaitingCardResponse() && !FModel->CardLocked());
  }
  FAddUsdButton->setVisible(s.AddUsdVisible);
  FRateLabel->setVisible(s.RateLineVisible);
  FInputPanel->setVisible(!completed);
  FCardStatusLabel->setVisible(s.StatusLineVisible);
  FPaymentMethodChipPanel->setVisible(s.MethodChipVisible);
}

}  // namespace varnel
