/*
 * Picks one fixed sentence by UI language; the returning overload fills a local string through the
 * out-parameter one, so the wording stands in one place.
 */
#include "ai/AiReviewDraftPolicy.h"

#include "i18n/UiText.h"

namespace varnel {

void TAiReviewDraftPolicy::PolicyText(std::string& text) {
  text = UiText("리뷰 답글은 AI 초안만 만듭니다. 확인·수정 후 점주가 직접 게시하거나 복사합니다.",
                "Review replies are AI drafts only. After you check and edit, you post or copy them yourself.");
}

std::string TAiReviewDraftPolicy::PolicyText() {
  std::string text;
  PolicyText(text);
  return text;
}

}  // namespace varnel
