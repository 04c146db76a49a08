// This terminal's card-terminal registration, with the processor secrets
// sealed at rest and masked in the log.
#include <gtest/gtest.h>

#include <filesystem>

#include "PaymentsTestSupport.h"
#include "payments/VanTerminalRepository.h"

namespace varnel::test {
namespace {

using R = TVanTerminalRepository;
using K = TVanConnectionKind;

class VanTerminalRepositoryTest : public PaymentsDbTest {
 protected:
  static TVanTerminalConfig Config(const std::string& provider, const std::string& v1, const std::string& v2,
                                   const std::string& terminal = "local-default-terminal") {
    TVanTerminalConfig c;
    c.VanTerminalId = "vt-" + terminal;
    c.TerminalId = terminal;
    c.ProviderId = provider;
    c.DisplayName = provider;
    c.TerminalTid = "TID-77";
    c.ConnectionKind = K::vckCloudApi;
    c.ConnectionValue1 = v1;
    c.ConnectionValue2 = v2;
    return c;
  }
  static std::string Raw(const std::string& column, const std::string& terminal = "local-default-terminal") {
    return Value("SELECT " + column + " FROM van_terminals WHERE terminal_id = '" + terminal + "'");
  }
};

TEST_F(VanTerminalRepositoryTest, EnsureTerminalAddsTheDefaultRowOnceAndSaveKeepsItsCreationTime) {
  TVanTerminalConfig c;
  EXPECT_FALSE(R::TryGetByTerminal("local-default-terminal", c));
  R::EnsureTerminal("local-default-terminal");
  clock_.AdvanceMs(60000);
  R::EnsureTerminal("local-default-terminal");
  EXPECT_EQ(Count("SELECT COUNT(*) FROM van_terminals"), 1);
  ASSERT_TRUE(R::TryGetByTerminal("local-default-terminal", c));
  EXPECT_EQ(c.ProviderId, "manual");
  EXPECT_EQ(c.DisplayName, "수동 승인");
  EXPECT_EQ(c.ConnectionKind, K::vckManual);
  EXPECT_EQ(c.TerminalTid, "");
  EXPECT_EQ(c.VanTerminalId.size(), 36u);

  c.ProviderId = "daou_vc";
  c.ConnectionKind = K::vckComDll;
  c.TerminalTid = "   ";
  c.ConnectionValue1 = "192.168.0.20";
  c.ConnectionValue2 = "";
  R::Save(c);
  EXPECT_EQ(Raw("created_at"), "2025-06-02T12:00:00");
  EXPECT_EQ(Raw("updated_at"), "2025-06-02T12:01:00");
  EXPECT_EQ(Raw("terminal_tid"), "<null>");
  EXPECT_EQ(Raw("connection_value2"), "<null>");
  EXPECT_EQ(Raw("connection_value1"), "192.168.0.20") << "a host stays plain";
  EXPECT_EQ(Raw("connection_type"), "com_dll");
  TVanTerminalConfig back;
  ASSERT_TRUE(R::TryGetByTerminal("local-default-terminal", back));
  EXPECT_EQ(back.TerminalTid, "");
  EXPECT_EQ(back.ProviderId, "daou_vc");
  EXPECT_EQ(back.ConnectionKind, K::vckComDll);
  EXPECT_EQ(back.VanTerminalId, c.VanTerminalId);
}

TEST_F(VanTerminalRepositoryTest, TheConnectionTypeIsReadByItsTextIgnoringCase) {
  const struct {
    const char* text;
    K kind;
  } cases[] = {{"CLOUD_API", K::vckCloudApi}, {"tcp_agent", K::vckTcpAgent}, {"Com_Port", K::vckComPort},
               {"serial", K::vckManual},      {" com_dll", K::vckManual},    {"", K::vckManual}};
  R::EnsureTerminal("local-default-terminal");
  for (const auto& c : cases) {
    DbWrite([&] {
      auto q = dmDatabase->NewQuery();
      q->SetSql("UPDATE van_terminals SET connection_type = :t");
      q->ParamByName("t").SetAsString(c.text);
      q->ExecSQL();
    });
    TVanTerminalConfig config;
    ASSERT_TRUE(R::TryGetByTerminal("local-default-terminal", config));
    EXPECT_EQ(config.ConnectionKind, c.kind) << '"' << c.text << '"';
  }
}

TEST_F(VanTerminalRepositoryTest, ProcessorSecretsAreSealedInTheTableAndMaskedInTheLog) {
  const std::string mpToken = "APP_USR-5531-mercado-token-9f3e";
  const std::string clipKey = "clip-api-key-7c1d2e3f4a5b";
  const std::string clipBearer = "clip-bearer-0a9b8c7d6e5f";
  AddTerminal("terminal-2");
  R::Save(Config("mx_mercadopago_point", mpToken, "unused-value"));
  R::Save(Config("MX_CLIP_PINPAD", clipKey, clipBearer, "terminal-2"));

  EXPECT_TRUE(TSecretSeal::IsSealed(Raw("connection_value1")));
  EXPECT_EQ(Raw("connection_value2"), "unused-value") << "Mercado Pago keeps only its token in value 1";
  EXPECT_TRUE(TSecretSeal::IsSealed(Raw("connection_value1", "terminal-2")));
  EXPECT_TRUE(TSecretSeal::IsSealed(Raw("connection_value2", "terminal-2")));
  EXPECT_EQ(Raw("terminal_tid", "terminal-2"), "TID-77") << "the serial is no secret";

  TVanTerminalConfig mp, clip;
  ASSERT_TRUE(R::TryGetByTerminal("local-default-terminal", mp));
  ASSERT_TRUE(R::TryGetByTerminal("terminal-2", clip));
  EXPECT_EQ(mp.ConnectionValue1, mpToken);
  EXPECT_EQ(clip.ConnectionValue1, clipKey);
  EXPECT_EQ(clip.ConnectionValue2, clipBearer);

  // Nothing of the secrets reaches the database file or the log in full.
  dmDatabase->ResetToIdle();
  const std::string file = ReadFileBytes(DbPath());
  const std::string log = ReadLog();
  for (const std::string& secret : {mpToken, clipKey, clipBearer}) {
    EXPECT_EQ(file.find(secret), std::string::npos);
    EXPECT_EQ(log.find(secret), std::string::npos);
    EXPECT_EQ(log.find(secret.substr(0, secret.size() - 4)), std::string::npos);
  }
  EXPECT_NE(log.find("value1=****9f3e"), std::string::npos) << log;
  EXPECT_NE(log.find("value2=****6e5f"), std::string::npos) << log;

  // A sealed value moved to another terminal's row does not open there.
  Exec(
      "UPDATE van_terminals SET connection_value1 = (SELECT connection_value1 FROM van_terminals WHERE "
      "terminal_id = 'local-default-terminal') WHERE terminal_id = 'terminal-2'");
  ASSERT_TRUE(R::TryGetByTerminal("terminal-2", clip));
  EXPECT_EQ(clip.ConnectionValue1, "");
  EXPECT_EQ(clip.ConnectionValue2, clipBearer);

  // Without the installation's key nothing opens.
  std::filesystem::remove(TSecretSeal::KeyFilePath());
  TSecretSeal::ForgetLoadedKeys();
  ASSERT_TRUE(R::TryGetByTerminal("local-default-terminal", mp));
  EXPECT_EQ(mp.ConnectionValue1, "");
}

TEST_F(VanTerminalRepositoryTest, SecretsLeftInClearBySomeoneElseAreSealedOnTheNextUse) {
  Exec(
      "INSERT INTO van_terminals (van_terminal_id, terminal_id, provider_id, display_name, connection_type, "
      "connection_value1, connection_value2, created_at, updated_at) VALUES ('old', 'local-default-terminal', "
      "'mx_clip_pinpad', 'Clip', 'cloud_api', 'legacy-key-1234567890', '127.0.0.1', 't0', 't0')");
  R::EnsureTerminal("local-default-terminal");
  EXPECT_TRUE(TSecretSeal::IsSealed(Raw("connection_value1")));
  EXPECT_TRUE(TSecretSeal::IsSealed(Raw("connection_value2")));
  EXPECT_EQ(Raw("created_at"), "t0");
  TVanTerminalConfig c;
  ASSERT_TRUE(R::TryGetByTerminal("local-default-terminal", c));
  EXPECT_EQ(c.ConnectionValue1, "legacy-key-1234567890");
  EXPECT_EQ(c.ConnectionValue2, "127.0.0.1");
  EXPECT_EQ(ReadLog().find("legacy-key"), std::string::npos);
  EXPECT_EQ(Count("SELECT COUNT(*) FROM van_terminals"), 1);

  const std::string sealed = Raw("connection_value1");
  R::EnsureTerminal("local-default-terminal");
  EXPECT_EQ(Raw("connection_value1"), sealed) << "sealed values are left alone";
}

TEST(VanSecretMask, ShowsAtMostTheLastFourCharacters) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"abc", "****"},
      {"abcdefghijk", "****"},
      {"APP_USR-1234567890abcd", "****abcd"},
      {"토큰토큰토큰토큰비밀번호", "****비밀번호"},
  };
  for (const auto& c : cases) EXPECT_EQ(MaskVanSecret(c.in), c.out) << c.in;

  TVanTerminalConfig c;
  c.ProviderId = "mx_mercadopago_point";
  c.ConnectionValue1 = "APP_USR-1234567890abcd";
  c.ConnectionValue2 = "plain";
  TVanTerminalConfig m = R::MaskedForDisplay(c);
  EXPECT_EQ(m.ConnectionValue1, "****abcd");
  EXPECT_EQ(m.ConnectionValue2, "plain");
  c.ProviderId = "daou_vc";
  EXPECT_EQ(R::MaskedForDisplay(c).ConnectionValue1, "APP_USR-1234567890abcd");
}

}  // namespace
}  // namespace varnel::test
