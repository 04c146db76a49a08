// The Daou agent's frames: requests byte for byte, replies read at their
// offsets, and CP949 texts decoded after the cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/StrUtils.h"
#include "payments/DaouWireCodec.h"
#include "payments/VanLocalTerminal.h"
#include "support/DaouAgentDouble.h"
#include "support/ExternalTools.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

using O = TVanOperation;

// A value written into a field of the given width, as the frame should hold it.
std::string F(const std::string& value, size_t width) { return value + std::string(width - value.size(), ' '); }
// Builds the blank tail of a frame. Spaces(62) stands for the date (8), approval number (12) and
// closing filler (42) of a card frame that has no original approval.
std::string Spaces(size_t n) { return std::string(n, ' '); }

// The other request builders start from this one, so whatever they do not set keeps a tax of 0, no
// installments and the defaults of TVanApprovalRequest.
TVanApprovalRequest Request(O op, int64_t amount, int64_t tax = 0, int32_t months = 0) {
  TVanApprovalRequest r;
  r.Operation = op;
  r.Amount = amount;
  r.TaxAmount = tax;
  r.InstallmentMonths = months;
  return r;
}

// Goes through Request with no tax, so frames built from it carry "0" in the tax field. The table
// also pairs it with voCreditApprove, to show that an approval leaves the date and number blank
// even when the request has them.
TVanApprovalRequest Cancel(O op, int64_t amount, const std::string& date, const std::string& no) {
  TVanApprovalRequest r = Request(op, amount);
  r.OriginalApprovalDate = date;
  r.OriginalApprovalNo = no;
  return r;
}

// The tax is the whole-number eleventh of the amount: 11000 / 11 = 1000, the "1000" that the
// receipt approvals in the table expect.
TVanApprovalRequest CashReceipt(O op, int64_t amount, int32_t purpose) {
  TVanApprovalRequest r = Request(op, amount, amount / 11);
  r.CashReceiptPurpose = purpose;
  return r;
}

// 18 constant bytes after the type (6) and the TID (8), so they fill offsets 14 to 31 and the
// two-byte installment or purpose field starts at 32.
const std::string kHead = "0000" + F("0", 14);
// A zero amount is the digit 0 followed by eleven blanks. Amounts are left-aligned text, not
// zero-filled numbers, and a field of twelve zeros would fail the comparison.
const std::string kZero = F("0", 12);

// Each case gives a TID and a request, and spells out the whole frame it must become. The
// comparison covers padding and filler as well as values, so moving or resizing any field breaks
// the cases after it.
TEST(DaouWireCodec, RequestFramesAreLaidOutByteForByte) {
  // Offsets add up as type 0, TID 6, constant head 14, installments or purpose 32, amount 34, "0"
  // 46, tax 58, "0" 70, date 82, approval number 90, then 42 blanks to 144. A receipt frame has
  // "11" at 102 and 72 blanks to 176. Values too long for their field are cut on the right: 123
  // installments give "12", and "20250602143015" gives "20250602". Receipt purposes 0 and 1 are
  // sent as "1" and "2", and the other values tried (2, 7 and -1) as "3".
  const struct {
    const char* name;
    std::string tid;
    TVanApprovalRequest request;
    std::string expected;
  } cases[] = {
      {"approval of 15000 with 1364 VAT", "1234567", Request(O::voCreditApprove, 15000, 1364),
       "010010" + F("1234567", 8) + kHead + "0 " + F("15000", 12) + kZero + F("1364", 12) + kZero + Spaces(8) +
           Spaces(12) + Spaces(42)},
      {"approval with signature, 12 months, long TID cut", "123456789012",
       Request(O::voCreditApproveSign, 990000, 90000, 12),
       "010010" + F("12345678", 8) + kHead + "12" + F("990000", 12) + kZero + F("90000", 12) + kZero + Spaces(62)},
      {"three-digit installments keep two digits", "T1", Request(O::voCreditApprove, 1, 0, 123),
       "010010" + F("T1", 8) + kHead + "12" + F("1", 12) + kZero + kZero + kZero + Spaces(62)},
      {"negative installments", "T1", Request(O::voCreditApprove, 1, 0, -3),
       "010010" + F("T1", 8) + kHead + "-3" + F("1", 12) + kZero + kZero + kZero + Spaces(62)},
      {"negative amount keeps its sign", "T1", Request(O::voCreditApprove, -500),
       "010010" + F("T1", 8) + kHead + "0 " + F("-500", 12) + kZero + kZero + kZero + Spaces(62)},
      {"an amount past 32 bits goes as its low 32 bits", "T1", Request(O::voCreditApprove, 4294967296LL + 15000),
       "010010" + F("T1", 8) + kHead + "0 " + F("15000", 12) + kZero + kZero + kZero + Spaces(62)},
      {"the largest 32-bit amount", "T1", Request(O::voCreditApprove, 2147483647LL, -2147483648LL),
       "010010" + F("T1", 8) + kHead + "0 " + F("2147483647", 12) + kZero + F("-2147483648", 12) + kZero + Spaces(62)},
      {"blanks and control characters around the TID", "\t 77 \r\n", Request(O::voCreditApprove, 10),
       "010010" + F("77", 8) + kHead + "0 " + F("10", 12) + kZero + kZero + kZero + Spaces(62)},
      {"a void with the original approval", "1234567", Cancel(O::voCreditVoid, 15000, "20250602", "30012345"),
       "040010" + F("1234567", 8) + kHead + "0 " + F("15000", 12) + kZero + kZero + kZero + "20250602" +
           F("30012345", 12) + Spaces(42)},
      {"a network cancel whose date carries a time", "1234567",
       Cancel(O::voCreditNetworkCancel, 8000, " 20250602143015", " 123456789012345 "),
       "040010" + F("1234567", 8) + kHead + "0 " + F("8000", 12) + kZero + kZero + kZero + "20250602" + "123456789012" +
           Spaces(42)},
      {"an approval never carries an original approval", "1234567",
       Cancel(O::voCreditApprove, 100, "20250602", "30012345"),
       "010010" + F("1234567", 8) + kHead + "0 " + F("100", 12) + kZero + kZero + kZero + Spaces(62)},
      {"cash receipt for income deduction", "1234567", CashReceipt(O::voCashReceiptApprove, 11000, 0),
       "020040" + F("1234567", 8) + kHead + "1 " + F("11000", 12) + kZero + F("1000", 12) + kZero + Spaces(20) + "11" +
           Spaces(72)},
      {"cash receipt as expense proof", "1234567", CashReceipt(O::voCashReceiptApprove, 11000, 1),
       "020040" + F("1234567", 8) + kHead + "2 " + F("11000", 12) + kZero + F("1000", 12) + kZero + Spaces(20) + "11" +
           Spaces(72)},
      {"self-issued cash receipt", "1234567", CashReceipt(O::voCashReceiptApprove, 11000, 2),
       "020040" + F("1234567", 8) + kHead + "3 " + F("11000", 12) + kZero + F("1000", 12) + kZero + Spaces(20) + "11" +
           Spaces(72)},
      {"purpose 7", "1234567", CashReceipt(O::voCashReceiptApprove, 11000, 7),
       "020040" + F("1234567", 8) + kHead + "3 " + F("11000", 12) + kZero + F("1000", 12) + kZero + Spaces(20) + "11" +
           Spaces(72)},
      {"negative purpose", "1234567", CashReceipt(O::voCashReceiptApprove, 11000, -1),
       "020040" + F("1234567", 8) + kHead + "3 " + F("11000", 12) + kZero + F("1000", 12) + kZero + Spaces(20) + "11" +
           Spaces(72)},
      {"cash receipt void", "1234567",
       [] {
         // Built in a lambda called on the spot, because this case needs fields that Cancel does
         // not take.
         TVanApprovalRequest r = Cancel(O::voCashReceiptVoid, 11000, "20250601", "CR0001");
         r.CashReceiptPurpose = 1;
         // The customer's identity must not reach the frame: the expected text has only 72 blanks
         // after "11".
         r.CustomerIdentity = "01012345678";
         return r;
       }(),
       "042040" + F("1234567", 8) + kHead + "2 " + F("11000", 12) + kZero + kZero + kZero + "20250601" +
           F("CR0001", 12) + "11" + Spaces(72)},
      {"cash receipt network cancel", "1234567", Cancel(O::voCashReceiptNetworkCancel, 11000, "20250601", "CR0002"),
       "042040" + F("1234567", 8) + kHead + "1 " + F("11000", 12) + kZero + kZero + kZero + "20250601" +
           F("CR0002", 12) + "11" + Spaces(72)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string frame = TDaouWireCodec::BuildRequest(c.tid, c.request);
    EXPECT_EQ(frame, c.expected);
    // The first six bytes of the expected frame decide its length, so the size check does not
    // depend on what the codec produced.
    const std::string type = c.expected.substr(0, 6);
    // Receipt frames end at 102 + 2 + 72 = 176 bytes, card frames at 102 + 42 = 144.
    EXPECT_EQ(frame.size(), type == "020040" || type == "042040" ? 176u : 144u);
    // The agent double reads it at every offset and finds it sound.
    TDaouAgentRequest seen = TDaouAgentDouble::CheckFrame(frame);
    // Problems is printed on failure, so the output tells what the double objected to rather than
    // just that it did.
    EXPECT_TRUE(seen.Problems.empty()) << ::testing::PrintToString(seen.Problems);
    // The amount starts at 6 + 8 + 18 + 2 = 34. The double's value is compared without padding, so
    // the expected field is trimmed first.
    EXPECT_EQ(seen.Amount, TrimText(c.expected.substr(34, 12)));
  }
}

// Ties each operation to its request type, reply type and reply length. An operation with no
// request type must give an empty frame, which is how a caller can tell that there is nothing to
// send.
TEST(DaouWireCodec, OperationsWithoutAFrameGiveNoneAndEachOperationItsReplyLength) {
  // Signed and plain approvals share one type, as do void and network cancel. Operations without a
  // frame, and the bare value 42, still report 1305 as their reply length, so the length alone
  // does not show that an operation is supported.
  const struct {
    O op;
    const char* type;
    const char* replyType;
    int replyLength;
  } cases[] = {
      {O::voCreditApprove, "010010", "011010", 1305},
      {O::voCreditApproveSign, "010010", "011010", 1305},
      {O::voCreditVoid, "040010", "041010", 1305},
      {O::voCreditNetworkCancel, "040010", "041010", 1305},
      {O::voCashReceiptApprove, "020040", "021040", 1310},
      {O::voCashReceiptVoid, "042040", "043040", 1310},
      {O::voCashReceiptNetworkCancel, "042040", "043040", 1310},
      {O::voCheckTerminal, "", "", 1305},
      {O::voKeyDownload, "", "", 1305},
      {O::voCheckCard, "", "", 1305},
      {O::voInquiryByApproval, "", "", 1305},
      {static_cast<O>(42), "", "", 1305},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(VanOperationToText(c.op));
    EXPECT_EQ(TDaouWireCodec::RequestType(c.op), c.type);
    EXPECT_EQ(TDaouWireCodec::ExpectedReplyType(c.op), c.replyType);
    EXPECT_EQ(TDaouWireCodec::ExpectedReplyLength(c.op), c.replyLength);
    std::string frame = TDaouWireCodec::BuildRequest("1234567", Request(c.op, 1000));
    // substr(0, 6) is allowed on an empty frame because position 0 equals its size. It then gives
    // "", which matches the empty type.
    EXPECT_EQ(frame.substr(0, 6), std::string(c.type).empty() ? std::string() : std::string(c.type));
    if (std::string(c.type).empty()) {
      EXPECT_EQ(frame, "");
    }
  }
}

// A reply of the given length: blanks, the reply type at 4, and `mark` at `pos`.
std::string MarkedReply(size_t length, size_t pos, char mark) {
  // Starting from blanks matters: a field without the mark trims to "", so text found in it can
  // only have come from the mark.
  std::string reply(length, ' ');
  // Without the right type the reply is refused before its fields are read, and each field would
  // come back empty wherever the mark is.
  reply.replace(4, 6, "011010");
  // Written last, so a position from 4 to 9 would spoil the type. The position must also lie below
  // the length, since the index is not checked.
  reply[pos] = mark;
  return reply;
}

// Moves a single mark through a whole card reply and checks all four fields at each position. A
// field that starts a byte early, ends a byte late or overlaps its neighbour fails at the exact
// byte.
TEST(DaouWireCodec, EveryReplyByteIsReadIntoExactlyTheFieldThatCoversIt) {
  // The code covers bytes 22 to 25, the transaction number 56 to 67, the approval number 68 to 79
  // and the message 182 to 248.
  const struct { size_t offset, width; } code{22, 4}, txn{56, 12}, approval{68, 12}, message{182, 67};
  // The end is exclusive, which matters where two fields touch: byte 67 belongs to the transaction
  // number and byte 68 to the approval number.
  auto covers = [](auto f, size_t pos) { return pos >= f.offset && pos < f.offset + f.width; };
  for (size_t pos = 0; pos < 1305; ++pos) {
    if (pos >= 4 && pos < 10) continue;  // the reply type itself
    SCOPED_TRACE("byte " + std::to_string(pos));
    std::string a, t, c, m;
    // The outputs come in the order approval number, transaction number, code, message, which is
    // not their order in the reply. The returned verdict is not compared here; fields are filled
    // even for a declined reply, as the 8035 case in the next test shows.
    TDaouWireCodec::ParseReply(MarkedReply(1305, pos, 'Z'), O::voCreditApprove, a, t, c, m);
    EXPECT_EQ(c, covers(code, pos) ? "Z" : "");
    EXPECT_EQ(t, covers(txn, pos) ? "Z" : "");
    EXPECT_EQ(a, covers(approval, pos) ? "Z" : "");
    EXPECT_EQ(m, covers(message, pos) ? "Z" : "");
  }
  // The type is compared exactly, at offset 4.
  std::string a, t, c, m;
  // The mark at 30 lies outside the four fields, so the type is the only thing that can decide
  // this reply. Moved one byte to the right, it reads " 01101" at offset 4 and has lost its last
  // digit.
  std::string shifted = MarkedReply(1305, 30, 'Z');
  shifted.replace(4, 6, " 01101");
  EXPECT_FALSE(TDaouWireCodec::ParseReply(shifted, O::voCreditApprove, a, t, c, m));
}

// A reply must have at least 80 bytes and the type that belongs to the operation, or nothing is
// read from it. After that, code 0000 is enough even with blank numbers, and another code still
// counts as approved when both numbers are present.
TEST(DaouWireCodec, RepliesAreJudgedByLengthTypeCodeAndNumbers) {
  TDaouAgentScript full;
  full.Code = "0000";
  full.TransactionNo = "T12345678901";
  full.ApprovalNo = "A12345678901";
  full.Message = "APPROVED OK";
  // Changes a copy, so the edits of one case do not leak into the next and "full" stays complete.
  auto with = [&](auto change) {
    TDaouAgentScript s = full;
    change(s);
    return s;
  };
  // The length limits follow from the field ends. The approval number ends at 68 + 12 = 80, so 79
  // bytes are too few. The message ends at 182 + 67 = 249, so at 248 bytes it is left empty as a
  // whole instead of being read one byte short.
  const struct {
    const char* name;
    std::string reply;
    O op;
    bool accepted;
    const char* code;
    const char* txn;
    const char* approval;
    const char* message;
  } cases[] = {
      {"a full approval", TDaouAgentDouble::BuildReply("011010", full, 1305), O::voCreditApprove, true, "0000",
       "T12345678901", "A12345678901", "APPROVED OK"},
      {"the same for a signed approval", TDaouAgentDouble::BuildReply("011010", full, 1305), O::voCreditApproveSign,
       true, "0000", "T12345678901", "A12345678901", "APPROVED OK"},
      {"79 bytes are rejected whatever they hold", TDaouAgentDouble::BuildReply("011010", full, 79), O::voCreditApprove,
       false, "", "", "", ""},
      {"80 bytes are read without a message", TDaouAgentDouble::BuildReply("011010", full, 80), O::voCreditApprove,
       true, "0000", "T12345678901", "A12345678901", ""},
      {"248 bytes still have no message", TDaouAgentDouble::BuildReply("011010", full, 248), O::voCreditApprove, true,
       "0000", "T12345678901", "A12345678901", ""},
      {"249 bytes have it", TDaouAgentDouble::BuildReply("011010", full, 249), O::voCreditApprove, true, "0000",
       "T12345678901", "A12345678901", "APPROVED OK"},
      {"code 0000 with blank numbers",
       TDaouAgentDouble::BuildReply("011010", with([](auto& s) { s.TransactionNo = s.ApprovalNo = ""; }), 1305),
       O::voCreditApprove, true, "0000", "", "", "APPROVED OK"},
      {"another code with both numbers",
       TDaouAgentDouble::BuildReply("011010", with([](auto& s) { s.Code = "0001"; }), 1305), O::voCreditApprove, true,
       "0001", "T12345678901", "A12345678901", "APPROVED OK"},
      {"another code without an approval number",
       TDaouAgentDouble::BuildReply("011010", with([](auto& s) {
                                      // A declined reply keeps its code, transaction number and
                                      // message, so the caller can still report why it was
                                      // declined.
                                      s.Code = "8035";
                                      s.ApprovalNo = "";
                                      s.Message = "LIMIT EXCEEDED";
                                    }),
                                    1305),
       O::voCreditApprove, false, "8035", "T12345678901", "", "LIMIT EXCEEDED"},
      {"a cancel reply to an approval", TDaouAgentDouble::BuildReply("041010", full, 1305), O::voCreditApprove, false,
       "", "", "", ""},
      {"a cancel reply to a void", TDaouAgentDouble::BuildReply("041010", full, 1305), O::voCreditVoid, true, "0000",
       "T12345678901", "A12345678901", "APPROVED OK"},
      {"a cash-receipt reply", TDaouAgentDouble::BuildReply("021040", full, 1310), O::voCashReceiptApprove, true,
       "0000", "T12345678901", "A12345678901", "APPROVED OK"},
      {"a cash-receipt cancel reply", TDaouAgentDouble::BuildReply("043040", full, 1310), O::voCashReceiptNetworkCancel,
       true, "0000", "T12345678901", "A12345678901", "APPROVED OK"},
      {"an operation without a frame", TDaouAgentDouble::BuildReply("011010", full, 1305), O::voCheckTerminal, false,
       "", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each output starts as "x", so one that ParseReply leaves untouched is noticed. Refused
    // replies must clear all four.
    std::string a = "x", t = "x", code = "x", m = "x";
    EXPECT_EQ(TDaouWireCodec::ParseReply(c.reply, c.op, a, t, code, m), c.accepted);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(t, c.txn);
    EXPECT_EQ(a, c.approval);
    EXPECT_EQ(m, c.message);
  }
  // A negative offset gives an empty field instead of reading before the text.
  EXPECT_EQ(TDaouWireCodec::ReplyField("abcdef", -1, 2), "");
  EXPECT_EQ(TDaouWireCodec::ReplyField("abcdef", 4, 3), "") << "a field past the end is empty";
  // Every character of code 32 or below goes from the ends; one inside stays
  // for the printable check to refuse.
  EXPECT_EQ(TDaouWireCodec::ReplyField("ab \x01"
                                       "cd\t ",
                                       2, 6),
            "cd");
  // The explicit length of 10 keeps the NUL bytes, where a plain literal would end at the first
  // one. The literal is split after \x01 and \x1b because c and d are hex digits and would be
  // taken into the escape. The field ends at 2 + 8 = 10, exactly at the end of the text.
  EXPECT_EQ(TDaouWireCodec::ReplyField(std::string("ab\0\x01" "c\x1b" "d\r\n\0", 10), 2, 8),
            "c\x1b"
            "d");
  EXPECT_EQ(TDaouWireCodec::ReplyField("ab  cd  ", 2, 6), "cd");
}

// What the iconv program makes of a text.
std::string Iconv(const std::string& from, const std::string& to, const std::string& bytes, bool* ok = nullptr) {
  // The text goes to iconv through a file, so its bytes reach the program unchanged by any
  // command-line quoting.
  TTempDir dir;
  WriteFileBytes(dir.File("in"), bytes);
  TChildProcessResult r = RunTool({FindProgram("iconv"), "-f", from, "-t", to, dir.File("in")});
  // Success needs both a started program and exit code 0. The output is returned either way, so on
  // failure it may be empty or partial.
  if (ok) *ok = r.Started && r.ExitCode == 0;
  return r.StdOut;
}

// Takes iconv as an independent reference for the decoding, and skips where it is not installed.
TEST(DaouWireCodec, AKoreanReplyMessageIsWhatIconvMakesOfTheFieldsBytes) {
  if (FindProgram("iconv").empty()) GTEST_SKIP() << "iconv is not installed";
  const std::string korean = "정상승인 되었습니다. 감사합니다";
  std::string cp949 = Iconv("UTF-8", "CP949", korean);
  // These two checks make sure that a conversion took place. With empty or unchanged bytes the
  // comparisons below would prove nothing about CP949.
  ASSERT_FALSE(cp949.empty());
  ASSERT_NE(cp949, korean);

  // Only the message is set. The numbers and code expected below are the defaults of the agent
  // double.
  TDaouAgentScript s;
  s.Message = cp949;
  std::string reply = TDaouAgentDouble::BuildReply("011010", s, 1305);
  // Korean text in the bytes that are not read must not move the fields.
  std::string other = Iconv("UTF-8", "CP949", "가맹점");
  // Three syllables take 6 bytes in CP949 and replace 6 bytes, so the length stays 1305. They land
  // right after the code (26) and right after the approval number (80), where counting characters
  // instead of bytes would shift the later fields.
  reply.replace(26, other.size(), other);
  reply.replace(80, other.size(), other);
  std::string a, t, c, m;
  ASSERT_TRUE(TDaouWireCodec::ParseReply(reply, O::voCreditApprove, a, t, c, m));
  EXPECT_EQ(m, korean);
  // Decodes the raw 67 bytes with iconv. The text takes 31 of them, 14 syllables of two bytes and
  // three single characters, and the trim removes the blank padding.
  EXPECT_EQ(m, TrimText(Iconv("CP949", "UTF-8", reply.substr(182, 67))));
  EXPECT_EQ(a, "30012345");
  EXPECT_EQ(t, "000123456789");
  EXPECT_EQ(c, "0000");

  // A character cut by the field's end is replaced, never left half.
  std::string cut = std::string(66, 'A') + Iconv("UTF-8", "CP949", "한");
  // 66 letters and one two-byte syllable make 68 bytes, one more than the field holds.
  s.Message = cut;
  reply = TDaouAgentDouble::BuildReply("011010", s, 1305);
  // Writes all 68 bytes into the finished reply: the lead byte falls on 248, the last byte of the
  // field, and its second byte on 249, just outside. Decoding before cutting would find the whole
  // syllable and fail the check below.
  reply.replace(182, cut.size(), cut);
  ASSERT_TRUE(TDaouWireCodec::ParseReply(reply, O::voCreditApprove, a, t, c, m));
  // The lone lead byte becomes U+FFFD, written here as its three UTF-8 bytes.
  EXPECT_EQ(m, std::string(66, 'A') + "\xEF\xBF\xBD");
}

// Valid text must survive the round trip and agree with iconv. The hand-written cases then fix how
// broken bytes are handled.
TEST(Cp949Text, DecodesLikeIconvAndReplacesWhatDoesNotDecode) {
  if (FindProgram("iconv").empty()) GTEST_SKIP() << "iconv is not installed";
  // 똠, 햏 and 뷁 are not among the syllables of plain EUC-KR, so a decoder limited to that set fails
  // the third text.
  for (const std::string text :
       {"카드 승인이 거절되었습니다", "한도초과 (잔액부족)", "똠방각하 햏 뷁", "ASCII only 0123"}) {
    SCOPED_TRACE(text);
    std::string bytes = Iconv("UTF-8", "CP949", text);
    EXPECT_EQ(Cp949ToUtf8(bytes), text);
    EXPECT_EQ(Cp949ToUtf8(bytes), Iconv("CP949", "UTF-8", bytes));
  }
  const std::string kBad = "\xEF\xBF\xBD";
  // One undecodable byte gives one replacement and decoding goes on with the next byte. In B0 31
  // B0 A1 the first B0 has no valid partner, so it is replaced, 31 stays "1", and B0 A1 still
  // decodes to 가. NUL passes through as an ordinary character.
  const struct {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {std::string("A\0B", 3), std::string("A\0B", 3)},
      {"\x80", kBad},
      {"\xFF"
       "A",
       kBad + "A"},
      {"A\xB0", "A" + kBad},  // a lead byte at the end
      {"\xB0"
       "1"
       "\xB0\xA1",
       kBad + "1" + "가"},  // a broken pair: the second byte stays
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Cp949ToUtf8(c.in), c.out) << ::testing::PrintToString(c.in);
  }
}

}  // namespace
}  // namespace varnel::test
