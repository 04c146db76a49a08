#pragma once
// What the program promises about review replies: the assistant only drafts.
#include <string>

namespace varnel {

class TAiReviewDraftPolicy {
 public:
  // The policy line in the UI language.
  static void PolicyText(std::string& text);
  static std::string PolicyText();
};

}  // namespace varnel
