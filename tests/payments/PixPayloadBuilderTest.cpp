// The Pix payload: key checks, text cleaning, the EMV fields and their CRC,
// and the QR code a banking app scans.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "core/AppQrCode.h"
#include "payments/PixPayloadBuilder.h"
#include "support/ExternalTools.h"
#include "support/QrImage.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

// The central bank's published static example (no amount field).
const std::string kBcbExample =
    "00020126580014br.gov.bcb.pix0136123e4567-e12b-12d1-a456-4266554400005204000053039865802BR5913Fulano de "
    "Tal6008BRASILIA62070503***63041D3D";
// The same key as inside the example above, where "0136" announces its 36 characters.
const std::string kBcbKey = "123e4567-e12b-12d1-a456-426655440000";

// Padding to four digits matters: a value of 0xA1 must read "00A1", since the check field has a
// fixed length of 4.
std::string Hex4(uint16_t v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(v));
  return buf;
}

TEST(PixPayload, TheCrcIsCcittFalse) {
  // 0x29B1 is the well-known check value of this CRC variant for "123456789". Empty input returns
  // the start value 0xFFFF unchanged.
  EXPECT_EQ(PixCrc16("123456789"), 0x29B1);
  EXPECT_EQ(PixCrc16(""), 0xFFFF);
  // The CRC covers its own tag and length, "6304", but not the four digits that follow, so just
  // those are cut off.
  const std::string body = kBcbExample.substr(0, kBcbExample.size() - 4);
  ASSERT_EQ(body.substr(body.size() - 4), "6304");
  EXPECT_EQ(Hex4(PixCrc16(body)), "1D3D");
}

TEST(PixPayload, TheBuilderWritesTheCentralBanksFieldsWithTheAmountAdded) {
  std::string payload;
  ASSERT_TRUE(BuildPixPayload(kBcbKey, "Fulano de Tal", "BRASILIA", 1050, "", payload));
  // Tag 54, length 05, value "10.50": 1050 cents written with a point and two decimals.
  const std::string amountField = "540510.50";
  const size_t at = payload.find(amountField);
  ASSERT_NE(at, std::string::npos) << payload;
  EXPECT_EQ(payload.substr(0, at), "00020126580014br.gov.bcb.pix0136" + kBcbKey + "520400005303986");
  // The amount has to sit between currency and country, exactly where the example, which has no
  // amount, goes on with "5802BR".
  EXPECT_EQ(at, kBcbExample.find("5802BR"));
  // Without the amount field it is the published example, check value and all.
  std::string withoutAmount = payload.substr(0, at) + payload.substr(at + amountField.size());
  // Taking out the amount changes the checked text, so the old four digits are dropped and
  // computed anew. The empty transaction id became "***", as in the example.
  withoutAmount = withoutAmount.substr(0, withoutAmount.size() - 4);
  EXPECT_EQ(withoutAmount + Hex4(PixCrc16(withoutAmount)), kBcbExample);
  // The payload's own check value covers everything up to and including 6304.
  EXPECT_EQ(payload.substr(payload.size() - 8, 4), "6304");
  EXPECT_EQ(payload.substr(payload.size() - 4), Hex4(PixCrc16(payload.substr(0, payload.size() - 4))));
}

// The length in the field follows the text: 1 cent is "0.01" with length 04, 123456 cents is
// "1234.56" with length 07. The largest accepted value, 99999999999, fills 12 characters; one cent
// more is refused, as are zero and negative amounts.
TEST(PixPayload, AmountsAreAlwaysWrittenAndKeptInRange) {
  const struct {
    int64_t cents;
    bool ok;
    const char* field;
  } cases[] = {{1, true, "54040.01"},
               {100, true, "54041.00"},
               {123456, true, "54071234.56"},
               {99999999999, true, "5412999999999.99"},
               {100000000000, false, ""},
               {0, false, ""},
               {-5, false, ""}};
  for (const auto& c : cases) {
    // The old content shows that a refused amount empties the output instead of leaving an earlier
    // payload there.
    std::string payload = "stale";
    EXPECT_EQ(BuildPixPayload("+55 11 99876-5432", "Padaria", "Sao Paulo", c.cents, "PED123", payload), c.ok)
        << c.cents;
    if (c.ok) {
      EXPECT_NE(payload.find(std::string("5303986") + c.field + "5802BR"), std::string::npos) << payload;
      // Field 62 wraps the transaction id: "0506PED123" is 10 characters, hence "6210", and the
      // check field follows at once.
      EXPECT_NE(payload.find("62100506PED1236304"), std::string::npos) << payload;
      EXPECT_EQ(payload.substr(payload.size() - 4), Hex4(PixCrc16(payload.substr(0, payload.size() - 4))));
    } else {
      EXPECT_EQ(payload, "");
    }
  }
  std::string payload;
  EXPECT_FALSE(BuildPixPayload("not a key", "Padaria", "Sao Paulo", 100, "", payload));
  // The one Chinese character has no plain letter, so cleaning leaves an empty name, and that
  // refuses the payload. An empty city is replaced instead.
  EXPECT_FALSE(BuildPixPayload(kBcbKey, " \xE4\xB8\xAD ", "Sao Paulo", 100, "", payload)) << "no name left";
  EXPECT_EQ(payload, "");
}

// Separators and letter case are normalised away, but the content must hold up. 123.456.789-00
// fails on its check digits, while 111.111.111-11 would pass that sum and is refused for its
// repeated digit. A CNPJ may contain letters, though not in its last two places.
TEST(PixPayload, KeysAreRecognisedAndNormalised) {
  const struct {
    const char* key;
    int type;
    const char* normalized;
  } cases[] = {
      {" Fulano.Tal @Example.COM ", pktEmail, "fulano.tal@example.com"},
      {"@example.com", pktNone, ""},
      {"fulano@localhost", pktNone, ""},
      {"fulano@.example.com", pktNone, ""},
      {"ful\xC3\xA3o@example.com", pktNone, ""},
      {"+55 (11) 99876-5432", pktPhone, "+5511998765432"},
      {"+55 11 9", pktNone, ""},
      {"+1234567890123456", pktNone, ""},
      {"123E4567-E12B-12D1-A456-426655440000", pktRandom, "123e4567-e12b-12d1-a456-426655440000"},
      {"123.456.789-09", pktCpf, "12345678909"},
      {"123.456.789-00", pktNone, ""},
      {"111.111.111-11", pktNone, ""},
      {"12.ABC.345/01de-35", pktCnpj, "12ABC34501DE35"},
      {"11.222.333/0001-81", pktCnpj, "11222333000181"},
      {"12ABC34501DE3X", pktNone, ""},
      {"12345", pktNone, ""},
      {"chave_com_sublinhado", pktNone, ""},
      {"", pktNone, ""},
      {"   ", pktNone, ""},
  };
  for (const auto& c : cases) {
    // Neither start value is a valid outcome, so the checks also prove that both outputs are
    // written when a key is refused.
    int type = -1;
    std::string normalized = "stale";
    NormalizePixKey(c.key, type, normalized);
    EXPECT_EQ(type, c.type) << '"' << c.key << '"';
    EXPECT_EQ(normalized, c.normalized) << '"' << c.key << '"';
  }
  int type = -1;
  std::string normalized;
  // "@ex.com" adds 7 characters: 70 + 7 = 77 is still accepted, 71 + 7 = 78 is not.
  NormalizePixKey(std::string(70, 'a') + "@ex.com", type, normalized);
  EXPECT_EQ(type, pktEmail) << "77 characters";
  NormalizePixKey(std::string(71, 'a') + "@ex.com", type, normalized);
  EXPECT_EQ(type, pktNone) << "78 characters";

  // Indexed by the key type's number. The first and last entries expect an empty label for numbers
  // that name no key type.
  const char* labels[] = {"", "CPF", "CNPJ", "Telefone", "E-mail", "Chave aleatoria", ""};
  for (int t = 0; t <= 6; ++t) {
    std::string label = "stale";
    PixKeyTypeName(t, label);
    EXPECT_EQ(label, labels[t]) << t;
  }
}

TEST(PixPayload, MerchantTextsAreFoldedToPlainLettersAndTransactionIdsCleaned) {
  // Some literals are split because a hex escape takes in each hex digit after it: "\xB5" directly
  // followed by "e" would be read as one longer escape.
  const struct {
    const char* text;
    size_t limit;
    const char* cleaned;
  } cases[] = {
      {"S\xC3\xA3o Jo\xC3\xA3o", 15, "Sao Joao"},
      {"Caf\xC3\xA9 P\xC3\xB5"
       "e",
       25, "Cafe Poe"},
      {"  Padaria   do  Z\xC3\xA9  ", 25, "Padaria do Ze"},
      {"\xC3\x80\xC3\x87\xC3\x91\xC3\x9D\xC3\xBF\xC3\xA7", 25, "ACNYyc"},
      {"A\xC2\xA9"
       "B\xE2\x82\xAC"
       "C",
       25, "ABC"},
      {"Restaurante Bom Sabor Ltda ME", 25, "Restaurante Bom Sabor Ltd"},
      {"Sao Jose dos Campos", 15, "Sao Jose dos Ca"},
      {"Rio de Janeiro X", 15, "Rio de Janeiro"},
      {"\xEC\x84\x9C\xEC\x9A\xB8", 15, ""},
  };
  // Accented letters lose their accent, and characters without a plain form vanish, so "A©B€C"
  // gives "ABC". The cut comes before the final trim: "Rio de Janeiro X" cut at 15 ends in a
  // space, which goes, leaving 14 characters.
  for (const auto& c : cases) EXPECT_EQ(CleanPixText(c.text, c.limit), c.cleaned) << c.text;

  std::string payload;
  ASSERT_TRUE(BuildPixPayload(kBcbKey, "Padaria", "\xEC\x84\x9C\xEC\x9A\xB8", 100, "", payload));
  EXPECT_NE(payload.find("6006BRASIL62"), std::string::npos) << "an empty city becomes BRASIL";

  // An id that is too long keeps its end, not its start: of 30 characters the last 25 remain.
  // Characters other than letters and digits are removed, and if nothing is left the id becomes
  // "***".
  EXPECT_EQ(CleanPixTxId("ABCDEFGHIJ0123456789abcdefghij"), "FGHIJ0123456789abcdefghij");
  EXPECT_EQ(CleanPixTxId("----"), "***");
  EXPECT_EQ(CleanPixTxId("PED-12 3"), "PED123");
}

TEST(PixPayload, TheQrCodeOfAPayloadDecodesToTheSameText) {
  // A missing tool fails the test rather than skipping it.
  const std::string zbarimg = FindProgram("zbarimg");
  ASSERT_FALSE(zbarimg.empty()) << "zbarimg (Debian package zbar-tools) is needed";
  TTempDir dir;
  const struct {
    const char* key;
    const char* name;
    const char* city;
    int64_t cents;
    const char* txId;
  } cases[] = {{"123e4567-e12b-12d1-a456-426655440000", "Fulano de Tal", "BRASILIA", 1050, ""},
               {"pagamentos@padaria-do-ze.com.br", "Padaria do Z\xC3\xA9", "S\xC3\xA3o Paulo", 99999999999,
                "PEDIDO2025060200017"},
               {"+5511998765432", "Caf\xC3\xA9", "Curitiba", 1, "X"}};
  int i = 0;
  for (const auto& c : cases) {
    std::string payload;
    ASSERT_TRUE(BuildPixPayload(c.key, c.name, c.city, c.cents, c.txId, payload));
    TAppQrCode qr;
    ASSERT_TRUE(EncodeQrText(payload, qr, -1));
    const std::string image = dir.File("pix-" + std::to_string(i++) + ".pgm");
    WriteFileBytes(image, RenderQrPgm(qr, 4));
    // Raw output leaves out the symbology prefix, so what is printed can be compared with the
    // payload itself.
    auto r = RunTool({zbarimg, "--quiet", "--raw", "-Sbinary", image});
    ASSERT_EQ(r.ExitCode, 0) << payload;
    std::string decoded = r.StdOut;
    // zbarimg ends its output with a newline that isn't part of the code; only that one is
    // removed.
    if (!decoded.empty() && decoded.back() == '\n') decoded.pop_back();
    EXPECT_EQ(decoded, payload);
  }
}

}  // namespace
}  // namespace varnel::test
