// Receipt copies: one print per copy, stopping at the first that fails, and
// the message that tells the cashier how far printing got.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "i18n/AppLanguage.h"
#include "printing/ReceiptPrintService.h"

namespace varnel {
namespace {

// Copies the characters one to one, so an empty text gives an empty print job.
TPrintBytes Bytes(const std::string& text) { return TPrintBytes(text.begin(), text.end()); }

TEST(ReceiptCopiesTest, CopiesStopAtTheFirstFailureAndSayHowFarPrintingGot) {
  // With 9 copies failing at the 9th, the callback runs nine times, 8 copies count as sent and the
  // stop is at 9. Empty data never reaches the callback, yet it reports a stop at copy 1, so it
  // cannot pass for a complete print.
  struct TCase {
    int Copies;
    int FailAt;  // 0: none fails
    std::string Data;
    int Calls, Sent, StoppedAt;
  };
  const TCase cases[] = {
      {3, 2, "r", 2, 1, 2}, {3, 0, "r", 3, 3, 0}, {1, 1, "r", 1, 0, 1}, {9, 9, "r", 9, 8, 9}, {2, 0, "", 0, 0, 1},
  };
  for (const TCase& c : cases) {
    // Starts at zero for each case; the callback raises it before comparing, so FailAt counts from
    // 1 and 0 can never match.
    int calls = 0;
    TReceiptCopiesResult r;
    TReceiptPrintService::PrintReceiptCopiesWith(
        TPrinterProfile(), Bytes(c.Data), c.Copies,
        [&](const TPrinterProfile&, const TPrintBytes&) { return ++calls != c.FailAt; }, r);
    const std::string label = std::to_string(c.Copies) + "/" + std::to_string(c.FailAt) + "/" + c.Data;
    EXPECT_EQ(calls, c.Calls) << label;
    EXPECT_EQ(r.Requested, c.Copies) << label;
    EXPECT_EQ(r.Sent, c.Sent) << label;
    EXPECT_EQ(r.StoppedAt, c.StoppedAt) << label;
    EXPECT_EQ(IsReceiptCopiesComplete(r), c.StoppedAt == 0) << label;
  }
}

TEST(ReceiptCopiesTest, TheMessageIsEmptyWhenCompleteAndNamesTheCopiesOtherwise) {
  std::string text;
  ReceiptCopiesMessage({3, 3, 0}, text);
  EXPECT_EQ(text, "");
  {
    // The language holds only until this block closes, which keeps the English and Korean checks
    // apart.
    TThreadAppLangScope english(TAppLang::English);
    ReceiptCopiesMessage({3, 1, 2}, text);
    EXPECT_EQ(text,
              "Receipt copies: 3 requested, 1 sent; stopped at copy 2. Check the printed receipts before reprinting "
              "only the copies needed.");
  }
  {
    TThreadAppLangScope korean(TAppLang::Korean);
    ReceiptCopiesMessage({3, 1, 2}, text);
    EXPECT_EQ(text,
              "영수증 매수: 3매 요청, 1매 출력; 2번째 매수에서 중단됨. 출력된 영수증을 확인한 후 부족한 매수만 "
              "재인쇄하세요.");
  }
  // Nothing requested is never complete.
  EXPECT_FALSE(IsReceiptCopiesComplete({0, 0, 0}));
}

TEST(ReceiptCopiesTest, CopiesOutOfRangeAndAMissingPrintStepRaiseBeforePrinting) {
  int calls = 0;
  // Returns true on every call, so a copy printed by mistake would succeed and show up in the
  // count checked at the end.
  auto count = [&](const TPrinterProfile&, const TPrintBytes&) { return ++calls > 0; };
  TReceiptCopiesResult r;
  // 0 and 10 lie just outside the allowed range of 1 to 9.
  for (int copies : {0, 10, -1}) {
    try {
      TReceiptPrintService::PrintReceiptCopiesWith(TPrinterProfile(), Bytes("r"), copies, count, r);
      ADD_FAILURE() << copies;
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Receipt copies must be between 1 and 9");
    }
  }
  try {
    // The copy count is valid here, so only the missing callback can raise.
    TReceiptPrintService::PrintReceiptCopiesWith(TPrinterProfile(), Bytes("r"), 1, nullptr, r);
    ADD_FAILURE();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Receipt dispatch callback is required");
  }
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace varnel
