// The review-reply policy line follows the screen language.
#include <gtest/gtest.h>

#include "ai/AiReviewDraftPolicy.h"
#include "i18n/AppLanguage.h"

namespace varnel {
namespace {

// Switches the app language to Korean and then to English and expects PolicyText to give the
// matching sentence on each call.
TEST(AiReviewDraftPolicyTest, ThePolicyLineFollowsTheScreenLanguage) {
  SetAppLang(TAppLang::Korean);
  EXPECT_EQ(TAiReviewDraftPolicy::PolicyText(),
            "리뷰 답글은 AI 초안만 만듭니다. 확인·수정 후 점주가 직접 게시하거나 복사합니다.");
  SetAppLang(TAppLang::English);
  EXPECT_EQ(TAiReviewDraftPolicy::PolicyText(),
            "Review replies are AI drafts only. After you check and edit, you post or copy them yourself.");
  // Leaves Korean set, so the English setting does not carry over into later tests.
  SetAppLang(TAppLang::Korean);
}

}  // namespace
}  // namespace varnel
