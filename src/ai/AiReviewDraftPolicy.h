#pragma once
// What the assistant promises about review replies: it drafts them, the
// owner checks and posts them. Shown wherever replies are drafted.
#include <string>

namespace varnel {

class TAiReviewDraftPolicy {
 public:
  // The policy line in the screen language.
  static std::string PolicyText();
};

}  // namespace varnel
