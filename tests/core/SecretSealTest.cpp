/*
 * Checks that sealed values open only unchanged and under the context they were sealed with, and
 * that the key file is placed, protected and replaced as expected. Loaded keys are held in memory
 * by TSecretSeal, so the tests call ForgetLoadedKeys whenever the next call has to go back to the
 * file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/PathUtils.h"
#include "core/SecretSeal.h"
#include "core/StrUtils.h"
#include "support/TestEnv.h"

namespace varnel::test {
namespace {

class SecretSealTest : public DataDirTest {
 protected:
  void SetUp() override {
    DataDirTest::SetUp();
    // The keys outlive a single test, so they are dropped before and after each one; otherwise a
    // test could use a key whose file belongs to another.
    TSecretSeal::ForgetLoadedKeys();
  }
  void TearDown() override {
    TSecretSeal::ForgetLoadedKeys();
    DataDirTest::TearDown();
  }
  // Returns the permission bits alone, or -1 when the file cannot be examined, which matches no
  // real mode.
  static int Mode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
  }
};

TEST_F(SecretSealTest, SealedValuesOpenOnlyUnchangedAndInTheirOwnContext) {
  const std::string plains[] = {"", "tok-1234567890", "토큰 값 with ünïcode", std::string(3000, 'x')};
  for (const std::string& plain : plains) {
    std::string sealed = TSecretSeal::Seal(plain, "app_settings:server_auth_token");
    EXPECT_TRUE(TSecretSeal::IsSealed(sealed));
    // An empty text is found at position 0 of any string, so the search would prove nothing for
    // it.
    if (!plain.empty()) {
      EXPECT_EQ(sealed.find(plain), std::string::npos);
    }
    std::string back;
    ASSERT_TRUE(TSecretSeal::TryUnseal(sealed, "app_settings:server_auth_token", back));
    EXPECT_EQ(back, plain);
    EXPECT_FALSE(TSecretSeal::TryUnseal(sealed, "app_settings:other_key", back)) << "bound to its context";
    // The output still held the plain text from the call before, so a refused unseal has to clear
    // it.
    EXPECT_TRUE(back.empty());
    std::string tampered = sealed;
    const size_t mid = tampered.size() / 2;  // inside a full base64 group
    // Swapping A for B, and anything else for A, makes sure the character really changes.
    tampered[mid] = tampered[mid] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(TSecretSeal::TryUnseal(tampered, "app_settings:server_auth_token", back));
  }
  EXPECT_NE(TSecretSeal::Seal("same", "c"), TSecretSeal::Seal("same", "c")) << "a fresh nonce every time";
  std::string back;
  EXPECT_FALSE(TSecretSeal::TryUnseal("plain text", "c", back));
  EXPECT_FALSE(TSecretSeal::TryUnseal("seal:v1:###", "c", back));
}

TEST_F(SecretSealTest, KeyLivesOutsideTheDataFolderReadableByTheUserOnly) {
  TSecretSeal::Seal("x", "c");
  const std::string key = TSecretSeal::KeyFilePath();
  ASSERT_TRUE(FileExists(key));
  // The added slash keeps a neighbouring folder whose name merely begins like the data folder from
  // matching.
  EXPECT_FALSE(StartsWith(key, DataDir() + "/")) << key;
  EXPECT_EQ(GetFileSize64(key), 32);
  EXPECT_EQ(Mode(key), 0600);
  EXPECT_EQ(Mode(TSecretSeal::KeyDirectory()), 0700);
}

TEST_F(SecretSealTest, TheKeyIsKeptAcrossRestartsAndADamagedKeyIsSetAside) {
  std::string sealed = TSecretSeal::Seal("secret", "c");
  TSecretSeal::ForgetLoadedKeys();  // a new process reads the file again
  std::string back;
  ASSERT_TRUE(TSecretSeal::TryUnseal(sealed, "c", back));
  EXPECT_EQ(back, "secret");

  // Five bytes stand where the key has 32, so the next load rejects the file, keeps it under .bad
  // and writes a new key. Values sealed with the old key stay closed.
  WriteFileBytes(TSecretSeal::KeyFilePath(), "short");
  TSecretSeal::ForgetLoadedKeys();
  EXPECT_FALSE(TSecretSeal::TryUnseal(sealed, "c", back)) << "the old key is gone";
  EXPECT_TRUE(FileExists(TSecretSeal::KeyFilePath() + ".bad"));
  EXPECT_EQ(GetFileSize64(TSecretSeal::KeyFilePath()), 32);
  std::string again = TSecretSeal::Seal("new", "c");
  ASSERT_TRUE(TSecretSeal::TryUnseal(again, "c", back));
  EXPECT_EQ(back, "new");
}

}  // namespace
}  // namespace varnel::test
