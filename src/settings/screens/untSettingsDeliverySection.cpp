#include "settings/screens/untSettingsDeliverySection.h"

#include <QResizeEvent>

#include <algorithm>
#include <exception>

#include "ai/AiReviewDraftPolicy.h"
#include "channels/ChannelCollectRules.h"
#include "channels/ChannelReviewReplyService.h"
#include "channels/ChannelReviewRepository.h"
#include "channels/ChannelSalesRepository.h"
#include "channels/ChannelSalesSyncService.h"
#include "channels/ChannelSalesUploadService.h"
#include "channels/ChannelScraperService.h"
#include "core/AppClock.h"
#include "core/AppLog.h"
#include "core/Database.h"
#include "core/ServerSessionService.h"
#include "core/StrUtils.h"
#include "i18n/UiText.h"
#include "i18n/UserErrorText.h"
#include "settings/screens/SettingsControls.h"
#include "ui/AppForm.h"
#include "ui/ControlCompat.h"
#include "ui/TextHelpers.h"
#include "ui/TouchInputDialog.h"

namespace varnel {

namespace {

constexpr TColor kWhite = 0xFFFFFF;
constexpr TColor kTextColor = 0x1F2937;
constexpr TColor kHintColor = 0x6B7280;

struct TChannelInfo {
  const char* Code;
  const char* KoreanName;
  TUiTextPair Badge;
};
constexpr std::array<TChannelInfo, TfraSettingsDeliverySection::kCardCount> kChannels{{
    {"BAEMIN", "배달의민족", {"배민", "BM"}},
    {"YOGIYO", "요기요", {"요기요", "YY"}},
    {"COUPANG_EATS", "쿠팡이츠", {"쿠팡", "CE"}},
}};

constexpr TUiTextPair kKeepPasswordPair{"비워두면 기존 비밀번호를 유지합니다.",
                                        "Leave blank to keep the existing password."};
constexpr TUiTextPair kReviewReplyPair{"리뷰 답글", "Review reply"};

bool HasReviews(const std::string& code) { return code == "BAEMIN" || code == "COUPANG_EATS"; }

void SetLabelColors(QLabel* label, TColor background, TColor text) {
  QPalette p = label->palette();
  p.setColor(QPalette::Window, ToQColor(background));
  p.setColor(QPalette::WindowText, ToQColor(text));
  label->setAutoFillBackground(true);
  label->setPalette(p);
}

TAppTileButton* NewCardButton(QWidget* parent, const char* name, int index, bool accent) {
  auto* b = NewNamedControl<TAppTileButton>(parent, name);
  b->setCursor(Qt::PointingHandCursor);
  b->setFont(MakeUiFont(9, true));
  b->SetCornerRadius(8);
  b->setProperty("tag", index);
  StyleSectionButton(b, accent);
  return b;
}

}  // namespace

TChannelStatusLook ChannelStatusText(const std::string& authStatus) {
  const std::string s = UpperAscii(TrimText(authStatus));
  if (s == "ACTIVE" || s == "AUTHENTICATED" || s == "CONNECTED" || s == "OK")
    return {UiText("정상", "Connected"), 0xE8F4EB, 0x2F6B55};
  if (s == "AUTH_REQUIRED" || s == "REAUTH_REQUIRED" || s == "EXPIRED" || s == "NEEDS_LOGIN")
    return {UiText("인증 필요", "Authentication required"), 0xFEF3C7, 0x1F2937};
  if (s == "ERROR" || s == "FAILED") return {UiText("오류", "Error"), 0xFEF2F2, 0xEF4444};
  return {UiText("미설정", "Not Set"), 0xFAFAFA, 0x6B7280};
}

TfraSettingsDeliverySection::TfraSettingsDeliverySection(QWidget* owner) : TAppPanel(owner) {
  setObjectName("fraSettingsDeliverySection");
  resize(756, 680);
  SetColor(kWhite);
  scrollDelivery = NewNamedControl<QScrollArea>(this, "scrollDelivery");
  scrollDelivery->setFrameShape(QFrame::NoFrame);
  scrollDelivery->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scrollDelivery->setWidgetResizable(false);
  SetAlign(scrollDelivery, TAlign::Client);
  pnlDeliveryContent = NewNamedPanel(nullptr, "pnlDeliveryContent", kWhite);
  scrollDelivery->setWidget(pnlDeliveryContent);
  scrollDelivery->viewport()->setAutoFillBackground(true);
  QPalette vp = scrollDelivery->viewport()->palette();
  vp.setColor(QPalette::Window, Qt::white);
  scrollDelivery->viewport()->setPalette(vp);
  lblDeliveryTitle = NewSectionLabel(pnlDeliveryContent, "lblDeliveryTitle", 14, true, kTextColor);
  CreateChannelCards();
  tmrTaskPoll = new QTimer(this);
  tmrTaskPoll->setInterval(200);
  connect(tmrTaskPoll, &QTimer::timeout, this, [this] { HandleTaskPollTimer(); });
  tmrDeferredLoad = new QTimer(this);
  tmrDeferredLoad->setInterval(50);
  tmrDeferredLoad->setSingleShot(true);
  connect(tmrDeferredLoad, &QTimer::timeout, this, [this] {
    tmrDeferredLoad->stop();
    if (!isVisible()) return;
    try {
      ReloadChannelCards();
    } catch (const std::exception& e) {
      HandleApplicationException(e, "SettingsDelivery.ReloadChannelCards");
    }
    LayoutSection();
  });
  ApplyLanguageStrings();
}

TfraSettingsDeliverySection::~TfraSettingsDeliverySection() {
  tmrTaskPoll->stop();
  tmrDeferredLoad->stop();
}

void TfraSettingsDeliverySection::CreateChannelCards() {
  for (int i = 0; i < kCardCount; ++i) {
    TDeliveryChannelCard& card = FCards[i];
    card.ChannelCode = kChannels[i].Code;
    card.KoreanName = kChannels[i].KoreanName;
    auto* panel = NewNamedControl<TAppRoundPanel>(pnlDeliveryContent, "pnlChannelCard");
    panel->setProperty("channel", ToQ(card.ChannelCode));
    panel->SetColor(kWhite);
    panel->SetBorderColor(0xCBD5E1);
    panel->SetBorderWidth(1);
    panel->SetCornerRadius(12);
    panel->SetShadow(false);
    card.pnlChannelCard = panel;
    card.lblChannelBadge = NewSectionLabel(panel, "lblChannelBadge", 8, true, 0x3B82F6);
    card.lblChannelBadge->setWordWrap(false);
    card.lblChannelBadge->setAlignment(Qt::AlignCenter);
    SetLabelColors(card.lblChannelBadge, 0xEFF6FF, 0x3B82F6);
    card.lblChannelName = NewSectionLabel(panel, "lblChannelName", 12, true, kTextColor);
    card.lblChannelName->setWordWrap(false);
    card.lblChannelStatus = NewSectionLabel(panel, "lblChannelStatus", 9, true, kHintColor);
    card.lblChannelStatus->setWordWrap(false);
    card.lblChannelStatus->setAlignment(Qt::AlignCenter);
    card.lblLoginIdCaption = NewSectionLabel(panel, "lblLoginIdCaption", 9, false, kHintColor);
    card.edtLoginId = NewNamedControl<QLineEdit>(panel, "edtLoginId");
    card.edtLoginId->setFont(MakeUiFont(10, false));
    card.lblPasswordCaption = NewSectionLabel(panel, "lblPasswordCaption", 9, false, kHintColor);
    card.edtPassword = NewNamedControl<QLineEdit>(panel, "edtPassword");
    card.edtPassword->setFont(MakeUiFont(10, false));
    card.edtPassword->setEchoMode(QLineEdit::Password);
    card.chkAutoCollect = NewNamedControl<QCheckBox>(panel, "chkAutoCollect");
    card.chkAutoCollect->setFont(MakeUiFont(9, false));
    SetTextColorOf(card.chkAutoCollect, kTextColor);
    if (i == kBaeminCard) {
      card.chkFastCollect = NewNamedControl<QCheckBox>(panel, "chkFastCollect");
      card.chkFastCollect->setFont(MakeUiFont(9, false));
      SetTextColorOf(card.chkFastCollect, kTextColor);
    }
    card.lblLastCollection = NewSectionLabel(panel, "lblLastCollection", 9, false, kHintColor);
    card.lblLastCollection->setWordWrap(false);
    card.btnSaveAccount = NewCardButton(panel, "btnSaveAccount", i, true);
    card.btnSaveAccount->OnClick = [this, i](TAppBaseButton*) { HandleSaveAccountClick(i); };
    card.btnChannelLogin = NewCardButton(panel, "btnChannelLogin", i, false);
    card.btnChannelLogin->OnClick = [this, i](TAppBaseButton*) { HandleChannelTaskClick(i, false); };
    card.btnCollectNow = NewCardButton(panel, "btnCollectNow", i, false);
    card.btnCollectNow->OnClick = [this, i](TAppBaseButton*) { HandleChannelTaskClick(i, true); };
    card.btnReviewReply = NewCardButton(panel, "btnReviewReply", i, false);
    card.btnReviewReply->OnClick = [this, i](TAppBaseButton*) { HandleReviewReplyClick(i); };
    card.btnReviewReply->setEnabled(HasReviews(card.ChannelCode));
  }
}

TChannelCredentialRepository& TfraSettingsDeliverySection::Credentials() {
  if (!FCredentials) FCredentials = std::make_unique<TChannelCredentialRepository>();
  return *FCredentials;
}

TChannelSalesRepository& TfraSettingsDeliverySection::Sales() {
  if (!FSales) FSales = std::make_unique<TChannelSalesRepository>();
  return *FSales;
}

TChannelReviewRepository& TfraSettingsDeliverySection::Reviews() {
  if (!FReviews) FReviews = std::make_unique<TChannelReviewRepository>();
  return *FReviews;
}

void TfraSettingsDeliverySection::ApplyLanguageStrings() {
  lblDeliveryTitle->setText(ToQ(UiText("배달앱 연동", "Delivery App Integration")));
  for (int i = 0; i < kCardCount; ++i) {
    TDeliveryChannelCard& card = FCards[i];
    card.lblChannelBadge->setText(ToQ(UiText(kChannels[i].Badge)));
    card.lblChannelName->setText(ToQ(card.KoreanName + " · " + card.ChannelCode));
    card.lblLoginIdCaption->setText(ToQ(UiText("로그인 ID", "Login ID")));
    card.lblPasswordCaption->setText(ToQ(UiText("비밀번호", "Password")));
    card.chkAutoCollect->setText(ToQ(UiText("자동 수집 사용", "Enable automatic collection")));
    if (card.chkFastCollect) card.chkFastCollect->setText(ToQ(UiText("빠른 수집(실험)", "Fast collect (experimental)")));
    card.btnSaveAccount->SetCaption(ToQ(UiText("저장", "Save")));
    card.btnChannelLogin->SetCaption(ToQ(UiText("로그인/재인증", "Login/Reauthenticate")));
    card.btnCollectNow->SetCaption(ToQ(UiText("지금 수집", "Collect now")));
    ShowPasswordHint(card);
    RefreshChannelCard(i);
  }
  LayoutSection();
}

void TfraSettingsDeliverySection::LoadSection() {
  LayoutSection();
  tmrDeferredLoad->start();
}

void TfraSettingsDeliverySection::RefreshChannelCards() {
  if (isVisible()) ReloadChannelCards();
}

void TfraSettingsDeliverySection::ReadCredential(TDeliveryChannelCard& card) {
  Credentials().GetByChannel(card.ChannelCode, card.Credential);
}

void TfraSettingsDeliverySection::ShowPasswordHint(TDeliveryChannelCard& card) {
  const bool stored = !card.Credential.password.empty();
  card.edtPassword->setPlaceholderText(stored ? ToQ(UiText(kKeepPasswordPair)) : QString());
  card.edtPassword->setToolTip(stored ? ToQ(UiText(kKeepPasswordPair)) : QString());
}

void TfraSettingsDeliverySection::ReloadChannelCards() {
  for (int i = 0; i < kCardCount; ++i) {
    TDeliveryChannelCard& card = FCards[i];
    ReadCredential(card);
    card.edtLoginId->setText(ToQ(card.Credential.account_id));
    card.edtPassword->clear();
    ShowPasswordHint(card);
    card.chkAutoCollect->setChecked(card.Credential.auto_sync_enabled);
    if (card.chkFastCollect) card.chkFastCollect->setChecked(IsBaeminDirectCollectMode());
    RefreshChannelCard(i);
  }
  SetCardsEnabled(true);
}

void TfraSettingsDeliverySection::ShowStatus(TDeliveryChannelCard& card, const std::string& text) {
  card.lblChannelStatus->setText(ToQ(text));
}

void TfraSettingsDeliverySection::RefreshChannelCard(int index) {
  TDeliveryChannelCard& card = FCards[index];
  const TChannelStatusLook look = ChannelStatusText(card.Credential.auth_status);
  ShowStatus(card, look.Text);
  SetLabelColors(card.lblChannelStatus, look.Background, look.Foreground);
  const std::string& last = card.Credential.last_sync_at;
  card.lblLastCollection->setText(
      ToQ(last.empty() ? UiText("최근 수집: 없음", "Last collection: Never")
                       : UiText("최근 수집: ", "Last collection: ") +
                             TAppClock::FormatTimestampText(last, "yyyy-mm-dd hh:nn:ss")));
  card.lblLastCollection->setToolTip(ToQ(card.Credential.last_error_message));
  std::string caption = UiText(kReviewReplyPair);
  if (HasReviews(card.ChannelCode)) {
    try {
      const int n = Reviews().CountUnreplied(card.ChannelCode);
      caption = n < 1 ? UiText("리뷰 답글 (미답변 없음)", "Review reply (no unreplied)")
                      : UiTextFormat("리뷰 답글 (미답변 %d)", "Review reply (%d unreplied)", {n});
    } catch (const std::exception&) {
      // best effort: the plain caption stays
    }
  }
  card.btnReviewReply->SetCaption(ToQ(caption));
}

void TfraSettingsDeliverySection::SetCardsEnabled(bool enabled) {
  for (TDeliveryChannelCard& card : FCards) {
    for (QWidget* w : std::initializer_list<QWidget*>{card.edtLoginId, card.edtPassword, card.chkAutoCollect,
                                                      card.btnSaveAccount, card.btnChannelLogin, card.btnCollectNow})
      w->setEnabled(enabled);
    if (card.chkFastCollect) card.chkFastCollect->setEnabled(enabled);
    card.btnReviewReply->setEnabled(enabled && HasReviews(card.ChannelCode));
  }
}

void TfraSettingsDeliverySection::ShowMessageIfVisible(const std::string& text, int dialogType) {
  if (isVisible()) AppMessageDlg(text, dialogType, mbOK, 0);
}

void TfraSettingsDeliverySection::HandleSaveAccountClick(int index) {
  TDeliveryChannelCard& card = FCards[index];
  const std::string loginId = TrimText(FromQ(card.edtLoginId->text()));
  if (loginId.empty()) {
    ShowMessageIfVisible(UiText("로그인 ID를 입력해주세요.", "Enter the login ID."), mtWarning);
    card.edtLoginId->setFocus();
    return;
  }
  const std::string password = FirstNonEmpty(FromQ(card.edtPassword->text()), card.Credential.password);
  if (password.empty()) {
    ShowMessageIfVisible(UiText("비밀번호를 입력해주세요.", "Enter the password."), mtWarning);
    card.edtPassword->setFocus();
    return;
  }
  try {
    TChannelCredential credential = card.Credential;
    credential.channel_code = card.ChannelCode;
    credential.account_id = loginId;
    credential.password = password;
    credential.auto_sync_enabled = card.chkAutoCollect->isChecked();
    credential.auth_status = "AUTH_REQUIRED";
    credential.last_error_message.clear();
    // The account and its collection mode are stored together.
    DbWrite([&] {
      if (!Credentials().Save(credential))
        throw std::runtime_error(UiText("저장 결과를 확인하지 못했습니다.", "The save result could not be verified."));
      if (card.chkFastCollect) SetBaeminCollectMode(card.chkFastCollect->isChecked() ? "wv2_direct" : "spa_rewrite");
    });
    ReadCredential(card);
    card.edtPassword->clear();
    ShowPasswordHint(card);
    RefreshChannelCard(index);
    ShowMessageIfVisible(
        UiTextFormat("%s 계정 설정을 저장했습니다.", "%s account settings were saved.", {card.KoreanName}));
  } catch (const std::exception& e) {
    // The cause goes to the log; the card and the message read the program's words.
    const std::string reason = LoggedUserErrorText("SettingsDelivery.SaveAccount", e);
    card.Credential.auth_status = "ERROR";
    card.Credential.last_error_message = reason;
    RefreshChannelCard(index);
    ShowMessageIfVisible(UiText("계정 저장 중 오류 발생: ", "Error saving account: ") + reason, mtWarning);
  }
}

void TfraSettingsDeliverySection::HandleChannelTaskClick(int index, bool collect) {
  TDeliveryChannelCard& card = FCards[index];
  if (TChannelScraperService::IsBusy()) {
    ShowMessageIfVisible(
        UiText("다른 배달 채널 작업이 진행 중입니다.", "Another delivery channel task is already running."));
    return;
  }
  TChannelCredential& stored = card.Credential;
  if (TrimText(stored.account_id).empty() || stored.password.empty()) {
    ShowMessageIfVisible(UiText("계정 정보를 먼저 저장해주세요.", "Save the account settings first."));
    return;
  }
  if (TrimText(FromQ(card.edtLoginId->text())) != stored.account_id || !card.edtPassword->text().isEmpty()) {
    ShowMessageIfVisible(UiText("변경한 계정 정보를 먼저 저장해주세요.", "Save the changed account settings first."));
    return;
  }
  bool started = false;
  try {
    if (!collect) {
      started = TChannelScraperService::StartAuthenticate(card.ChannelCode, stored.account_id, stored.password);
      if (started) ShowStatus(card, UiText("인증 중", "Authenticating"));
    } else {
      std::vector<TSaleHistorySummary> orders;
      Sales().ListOrders(card.ChannelCode, "2000-01-01", "2100-01-01", orders);
      const bool hasHistory = !orders.empty();
      if (index == kCoupangCard && (stored.last_error_message.find("returned only") != std::string::npos ||
                                    stored.last_error_message.find("collect_partial") != std::string::npos)) {
        stored.last_error_message.clear();
        Credentials().Save(stored);
        ReadCredential(card);
      }
      TChannelCollectDateRange window;
      ComputeCollectWindow(stored.last_sync_at, hasHistory, false, window);
      const bool regular = !TrimText(TServerSessionService::GetAppSetting(ReviewLastSyncKey(card.ChannelCode))).empty() ||
                           Reviews().HasAnyReviews(card.ChannelCode);
      TChannelReviewDateRange reviewWindow;
      ComputeReviewWindow(regular, reviewWindow);
      started = TChannelScraperService::StartCollect(card.ChannelCode, stored.account_id, stored.password,
                                                     window.Days, window.StartDate, window.EndDate,
                                                     reviewWindow.Days);
      if (started)
        ShowStatus(card, UiText("수집 중", "Collecting") + " (" + window.StartDate + "~" + window.EndDate + ")");
    }
  } catch (const std::exception& e) {
    HandleApplicationException(e, "SettingsDelivery.CollectNow");
    return;
  }
  if (!started) {
    ShowMessageIfVisible(UiText("수집 작업을 시작하지 못했습니다.", "Could not start the scraper task."));
    return;
  }
  SetCardsEnabled(false);
  FTick = 0;
  tmrTaskPoll->start();
}

void TfraSettingsDeliverySection::HandleTaskPollTimer() {
  if (TChannelScraperService::IsBusy()) {
    static const char* const kDots[] = {" .", " ..", " ...", " ...."};
    const char* dots = kDots[FTick % 4];
    ++FTick;
    for (TDeliveryChannelCard& card : FCards)
      if (!card.btnCollectNow->isEnabled()) ShowStatus(card, UiText("수집 진행 중", "Collecting") + dots);
    return;
  }
  FTick = 0;
  TChannelScraperTaskResult result;
  if (!TChannelScraperService::TryTakeResult(result)) return;
  tmrTaskPoll->stop();
  // Every card showed the progress dots: each gets its own status back,
  // the task's card after its result is applied.
  for (int i = 0; i < kCardCount; ++i)
    if (!SameTextAscii(FCards[i].ChannelCode, result.ChannelCode)) RefreshChannelCard(i);
  try {
    ApplyTaskResult(result);
  } catch (const std::exception& e) {
    SetCardsEnabled(true);
    HandleApplicationException(e, "SettingsDelivery.ApplyTaskResult");
    return;
  }
  SetCardsEnabled(true);
}

void TfraSettingsDeliverySection::ApplyTaskResult(const TChannelScraperTaskResult& result) {
  int index = -1;
  for (int i = 0; i < kCardCount; ++i)
    if (SameTextAscii(FCards[i].ChannelCode, result.ChannelCode)) index = i;
  if (index < 0) return;
  TDeliveryChannelCard& card = FCards[index];
  const std::string& code = card.ChannelCode;
  const bool collect = result.TaskKind == TChannelScraperService::kCollectTask;
  if (result.Success) {
    bool reviewsIncluded = false;
    std::string reviewsFailure;
    if (collect) {
      TChannelSalesSyncService sync(&Sales());
      TChannelSalesImportResult imported;
      if (!sync.ImportCollectionPayload(code, result.PayloadJson, imported)) {
        Credentials().UpdateAuthStatus(code, "ERROR", imported.ErrorMessage);
        ReadCredential(card);
        RefreshChannelCard(index);
        ShowMessageIfVisible(UiText("수집 결과 저장 실패: ", "Could not save collection result: ") +
                                 imported.ErrorMessage,
                             mtWarning);
        return;
      }
      TChannelSalesUploadService::StartUpload(nullptr, 50);
      if (HasReviews(code) && !TrimText(result.ReviewsPayloadJson).empty()) {
        reviewsIncluded = true;
        int count = 0;
        std::string error;
        bool stored = false;
        try {
          stored = ImportChannelReviewsPayload(code, result.ReviewsPayloadJson, count, error);
        } catch (const std::exception& e) {
          // The sales stand; the reviews' refusal is told below, not as a
          // general error that would leave the card unstamped.
          error = LoggedUserErrorText("SettingsDelivery.ImportReviews", e);
        }
        if (!stored) {
          reviewsFailure = TrimText(error).empty() ? UiText("알 수 없는 오류", "unknown error") : error;
          LogLine("SettingsDelivery: " + code + " reviews not stored: " + reviewsFailure);
        }
      }
    }
    ReadCredential(card);
    card.Credential.auth_status = "ACTIVE";
    card.Credential.last_error_message.clear();
    (collect ? card.Credential.last_sync_at : card.Credential.last_login_at) = TAppClock::NowUtcIso();
    Credentials().Save(card.Credential);
    ReadCredential(card);
    RefreshChannelCard(index);
    if (!reviewsFailure.empty())
      ShowMessageIfVisible(
          UiText("매출은 저장됐지만 리뷰 저장에 실패했습니다: ", "Sales saved, but review import failed: ") +
              reviewsFailure,
          mtWarning);
    else if (!collect)
      ShowMessageIfVisible(UiText("채널 인증을 완료했습니다.", "Channel authentication completed."));
    else if (!HasReviews(code))
      ShowMessageIfVisible(UiText("채널 매출 수집을 완료했습니다.", "Channel sales collection completed."));
    else if (reviewsIncluded)
      ShowMessageIfVisible(
          UiText("채널 매출·리뷰 수집을 완료했습니다.", "Channel sales and review collection completed."));
    else
      ShowMessageIfVisible(UiText("채널 매출 수집을 완료했습니다. (리뷰는 이번 수집에 포함되지 않았습니다)",
                                  "Channel sales collection completed. (Reviews were not included in this run)"));
    return;
  }
  if (result.ErrorCode == TChannelScraperService::kAdapterNotInstalled) {
    RefreshChannelCard(index);
    ShowMessageIfVisible(UiText("수집기 통신은 준비되었습니다. 채널 브라우저 어댑터는 다음 단계에서 연결됩니다.",
                                "Scraper communication is ready. The channel browser adapter will be connected next."));
    return;
  }
  std::string status;
  if (result.ErrorCode == "credentials_required")
    status = "AUTH_REQUIRED";
  else if (IsChannelAuthFailureCode(result.ErrorCode))
    status = "NEEDS_LOGIN";
  else
    status = TrimText(card.Credential.auth_status).empty() ? "ERROR" : card.Credential.auth_status;
  Credentials().UpdateAuthStatus(code, status, result.Message);
  if (result.ErrorCode == "collect_partial") {
    ReadCredential(card);
    card.Credential.last_sync_at.clear();
    card.Credential.last_error_message = result.Message;
    Credentials().Save(card.Credential);
  }
  ReadCredential(card);
  RefreshChannelCard(index);
  ShowMessageIfVisible(UiText("배달 채널 작업 실패: ", "Delivery channel task failed: ") + result.Message, mtWarning);
}

void TfraSettingsDeliverySection::HandleReviewReplyClick(int index) {
  TDeliveryChannelCard& card = FCards[index];
  if (!HasReviews(card.ChannelCode)) {
    ShowMessageIfVisible(UiText("지원 채널: 배민/쿠팡이츠", "BAEMIN/COUPANG_EATS only"));
    return;
  }
  std::string countLine;
  try {
    countLine = UiTextFormat("(현재 로컬 수집 미답변 리뷰: %d건)", "(Local unreplied reviews: %d)",
                             {Reviews().CountUnreplied(card.ChannelCode)});
  } catch (const std::exception&) {
    countLine = UiText("(미답변 건수를 확인하지 못했습니다)", "(Could not read the unreplied count)");
  }
  const std::string question = UiTextFormat(
      "%s\r\n백오피스 [매출 > 배달앱 리뷰]에서 초안을 확인·수정한 뒤 등록하세요.\r\n%s\r\n\r\n이 버튼의 입력창은 "
      "개발/테스트 전용이며 배달앱에 게시되지 않습니다.\r\n테스트 입력창을 열까요?",
      "%s\r\nCheck and edit the draft in Backoffice [Sales > Delivery Reviews], then post it.\r\n%s\r\n\r\nThe "
      "dialogs on this button are for testing only and are not posted to the channel.\r\nOpen the test dialogs?",
      {TAiReviewDraftPolicy::PolicyText(), countLine});
  if (AppMessageDlg(question, mtConfirmation, mbYesNo, 0) != mrYes) return;
  const std::string title = UiText("리뷰 답글 테스트(실게시 아님)", "Local reply test (not posted)");
  std::string reviewId;
  if (!ShowTouchInputDialog(title, UiText("채널 리뷰 ID", "Channel review id"), reviewId, false)) return;
  std::string reply;
  if (!ShowTouchInputDialog(title, UiText("답글 내용", "Reply contents"), reply, false)) return;
  std::string jobId, error;
  // This button only tests: its job is a dry run, which no reply pass posts.
  if (TChannelReviewReplyService::EnqueueLocalReply(card.ChannelCode, "", jobId, error, TrimText(reply),
                                                    TrimText(reviewId), true)) {
    ShowMessageIfVisible(UiText("답글 테스트 전송을 요청했습니다 (실게시 아님). 전송 결과를 확인하세요.",
                                "Local reply test job queued (not posted).") +
                         "\r\n" + jobId);
    RefreshChannelCard(index);
  } else {
    ShowMessageIfVisible(UiText("등록 실패: ", "Failed: ") + error);
  }
}

void TfraSettingsDeliverySection::LayoutSection() {
  const int clientWidth = scrollDelivery->viewport()->width();
  const int a = clientWidth < 264 ? 240 : clientWidth - 24;
  SetControlBounds(lblDeliveryTitle, 12, 12, a, 26);
  int y = 110;
  for (int i = 0; i < kCardCount; ++i) {
    TDeliveryChannelCard& card = FCards[i];
    const bool baemin = i == kBaeminCard;
    const int height = baemin ? 360 : 332;
    SetControlBounds(card.pnlChannelCard, 12, y, a, height);
    y += height + 12;
    const int n = a < 240 ? 200 : a - 40;
    SetControlBounds(card.lblChannelBadge, 20, 20, 44, 24);
    SetControlBounds(card.lblChannelName, 72, 20, n < 222 ? 40 : n - 182, 24);
    SetControlBounds(card.lblChannelStatus, n - 100, 20, 120, 24);
    SetControlBounds(card.lblLoginIdCaption, 20, 54, n, 18);
    SetControlBounds(card.edtLoginId, 20, 74, n, 28);
    SetControlBounds(card.lblPasswordCaption, 20, 112, n, 18);
    SetControlBounds(card.edtPassword, 20, 132, n, 28);
    SetControlBounds(card.chkAutoCollect, 20, 170, n, 24);
    if (card.chkFastCollect) SetControlBounds(card.chkFastCollect, 20, 194, n, 24);
    const int lastY = baemin ? 223 : 199;
    const int buttonsY = baemin ? 254 : 230;
    const int reviewY = baemin ? 298 : 274;
    SetControlBounds(card.lblLastCollection, 20, lastY, n, 20);
    const int w = std::max((n - 16) / 3, 72);
    SetControlBounds(card.btnSaveAccount, 20, buttonsY, w, 36);
    SetControlBounds(card.btnChannelLogin, w + 28, buttonsY, w, 36);
    SetControlBounds(card.btnCollectNow, 2 * w + 36, buttonsY, n - 2 * w - 16, 36);
    SetControlBounds(card.btnReviewReply, 20, reviewY, n, 36);
  }
  pnlDeliveryContent->resize(std::max(a + 24, clientWidth), y);
}

void TfraSettingsDeliverySection::resizeEvent(QResizeEvent* event) {
  TAppPanel::resizeEvent(event);
  LayoutSection();
}

}  // namespace varnel
