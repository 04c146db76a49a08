/*
 * Runs a chat-like screen that answers a question with today's sales summary, whatever was asked.
 * Return, the send button and SubmitQuestion all lead to Send, which takes the text from the input
 * line, then appends the question and the answer to the conversation. The answer comes from the
 * analytics service through TodaySummaryText. FBusy is set while an answer is made, so a second
 * question arriving then is dropped.
 */
#include "ai/screens/untSalesAiAssistant.h"

#include <QLabel>

#include <algorithm>
#include <exception>

#include "ai/SalesAiAnalyticsService.h"
#include "core/AppLog.h"
#include "core/StrUtils.h"
#include "i18n/MoneyFormat.h"
#include "i18n/UiText.h"
#include "ui/ControlCompat.h"
#include "ui/LayoutHelpers.h"
#include "ui/TextHelpers.h"

namespace varnel {

namespace {

constexpr TColor kPage = 0xE8EEF5;
constexpr TColor kDark = 0x1F2937;
constexpr TColor kGrey = 0x6B7280;

}  // namespace

TfrmSalesAiAssistant::TfrmSalesAiAssistant(QWidget* owner) : TAppPanel(owner) {
  setObjectName("frmSalesAiAssistant");
  SetColor(kPage);
  // OnClose is looked up when the button is pressed, so the owner may set it after construction.
  CreateDialogBar(this, this, ToQ(UiText("AI 매출 비서", "AI Sales Assistant")), FTitle, FBack, FBar, [this] {
    if (OnClose) OnClose();
  });
  FTitle->setObjectName("lblTitle");
  FBack->setObjectName("btnBack");

  lblGreeting = NewScreenLabel(this, 11, false, kGrey, "lblGreeting");
  lblGreeting->setWordWrap(true);
  txtConversation = new QTextEdit(this);
  txtConversation->setObjectName("txtConversation");
  txtConversation->setReadOnly(true);
  txtConversation->setFont(MakeUiFont(11, false));
  edtQuestion = new QLineEdit(this);
  edtQuestion->setObjectName("edtQuestion");
  edtQuestion->setFont(MakeUiFont(12, false));
  connect(edtQuestion, &QLineEdit::returnPressed, this, [this] { Send(); });
  btnSend = new TAppTileButton(this);
  btnSend->setObjectName("btnSend");
  btnSend->setFont(MakeUiFont(11, true));
  btnSend->SetCornerRadius(10);
  SetButtonColors(btnSend, 0x3B82F6, 0x2578E9, 0x1261D2, 0x3B82F6, 0xFFFFFF);
  btnSend->OnClick = [this](TAppBaseButton*) { Send(); };
  // Must follow the creation of all the controls, as it writes their texts and lays them out.
  ApplyLanguageStrings();
}

void TfrmSalesAiAssistant::ApplyLanguageStrings() {
  FTitle->setText(ToQ(UiText("AI 매출 비서", "AI Sales Assistant")));
  edtQuestion->setPlaceholderText(ToQ(UiText("매장에 대해 질문하세요.", "Ask about your store...")));
  btnSend->SetCaption(ToQ(UiText("보내기", "Send")));
  lblGreeting->setText(ToQ(UiText("이 빌드에는 질문에 답하는 AI 모델이 없어, 질문마다 오늘의 매출 요약으로 답합니다.",
                                  "This build has no AI model to answer questions, so each question is answered "
                                  "with today's sales summary.")));
  LayoutScreen();
}

// Texts are set again on each showing, which picks up a language changed since the last one.
void TfrmSalesAiAssistant::Activate() {
  ApplyLanguageStrings();
  edtQuestion->setFocus();
}

// The busy test comes before setText so that a refused question doesn't overwrite what the user is
// typing.
void TfrmSalesAiAssistant::SubmitQuestion(const std::string& text) {
  if (FBusy) return;
  edtQuestion->setText(ToQ(text));
  Send();
}

// Query errors end here: the log gets the details, the conversation a plain sentence. An exception
// passing through Send would leave FBusy set and block later questions.
std::string TfrmSalesAiAssistant::TodaySummaryText() const {
  try {
    const TAiSalesSummaryResult r = TSalesAiAnalyticsService::SalesSummary(TSalesAiToolCatalog::ResolvePeriod("today"));
    return UiTextFormat("오늘 매출 %s, 주문 %d건 (할인 %s).", "Today: %s in sales from %d orders (discounts %s).",
                        {FormatMoneyWithSuffix(r.TotalAmount), r.OrderCount, FormatMoneyWithSuffix(r.DiscountAmount)});
  } catch (const std::exception& e) {
    LogLine(std::string("SalesAiAssistant: summary failed: ") + e.what());
    return UiText("매출을 읽지 못했습니다.", "The sales could not be read.");
  }
}

void TfrmSalesAiAssistant::Append(const std::string& who, const std::string& text) {
  txtConversation->append(ToQ(who + ": " + text));
}

void TfrmSalesAiAssistant::Send() {
  const std::string question = TrimText(FromQ(edtQuestion->text()));
  if (FBusy || question.empty()) return;
  FBusy = true;
  edtQuestion->clear();
  Append(UiText("나", "You"), question);
  Append(UiText("비서", "Assistant"), TodaySummaryText());
  FBusy = false;
}

void TfrmSalesAiAssistant::resizeEvent(QResizeEvent* event) {
  TAppPanel::resizeEvent(event);
  LayoutScreen();
}

void TfrmSalesAiAssistant::LayoutScreen() {
  LayoutDialogBar(FBar, FBack, FTitle, {});
  const int top = DialogBarContentTop(FBar) + 12;
  const int w = std::max(0, width() - 48);
  lblGreeting->setGeometry(24, top, w, 40);
  // The input row sits 24 above the lower edge but never less than 60 below top. With top 70 and
  // height 600 it starts at 532; the conversation runs from 118 for 402, ending 12 above it.
  const int inputTop = std::max(top + 60, height() - 24 - 44);
  txtConversation->setGeometry(24, top + 48, w, std::max(0, inputTop - top - 60));
  btnSend->setGeometry(24 + w - 120, inputTop, 120, 44);
  // The 132 taken off is the button's width of 120 and a gap of 12.
  edtQuestion->setGeometry(24, inputTop, std::max(0, w - 132), 44);
}

}  // namespace varnel
