/*
 * Runs the store on real key files in temporary folders: key creation, the sealed format, the
 * outcomes of unsealing and the refusal of a bad key file. Sealed samples are made by the store
 * during the test, since the random nonce rules out fixed expected text.
 */
#include "Velquist/app/secret_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QTemporaryDir>

namespace velquist {
namespace {

std::unique_ptr<SecretStore> OpenIn(const QTemporaryDir& dir, QString* error = nullptr) {
  // Open() writes *error on failure without a null test, so it needs a string even when the caller
  // wants none.
  QString e;
  return SecretStore::Open((dir.path() + "/secret.key").toStdString(), error ? error : &e);
}

TEST(SecretStoreTest, SealsWithAPrivateKeyOfItsOwnThatLaterRunsReuse) {
  QTemporaryDir a, b;
  auto storeA = OpenIn(a);
  ASSERT_TRUE(storeA);
  struct stat st;
  ASSERT_EQ(::stat((a.path() + "/secret.key").toUtf8().constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 32);

  const std::string secret = "pass\xC3\xA9 word";
  std::string sealed = storeA->Seal(secret);
  // rfind() from position 0 can match at the start alone.
  EXPECT_EQ(sealed.rfind("sb1:", 0), 0u);
  EXPECT_EQ(sealed.find("pass"), std::string::npos);
  EXPECT_NE(storeA->Seal(secret), sealed);  // a fresh nonce each time

  // The same key file read again (a restart) opens it.
  auto again = OpenIn(a);
  std::string plain;
  EXPECT_EQ(again->Unseal(sealed, &plain), SecretStore::Kind::Opened);
  EXPECT_EQ(plain, secret);

  // Another fresh folder gets another key, which cannot open it.
  auto storeB = OpenIn(b);
  ASSERT_TRUE(storeB);
  QFile ka(a.path() + "/secret.key"), kb(b.path() + "/secret.key");
  ASSERT_TRUE(ka.open(QIODevice::ReadOnly) && kb.open(QIODevice::ReadOnly));
  EXPECT_NE(ka.readAll(), kb.readAll());
  // Old text in the output shows that a failed Unseal() clears it.
  plain = "stale";
  EXPECT_EQ(storeB->Unseal(sealed, &plain), SecretStore::Kind::Broken);
  EXPECT_EQ(plain, "");
}

TEST(SecretStoreTest, PlainAndDamagedValues) {
  QTemporaryDir dir;
  auto store = OpenIn(dir);
  ASSERT_TRUE(store);
  std::string sealed = store->Seal("abc");
  struct Case {
    std::string stored;
    SecretStore::Kind kind;
    std::string plain;
  };
  // The shortened case reaches the authentication step: "abc" seals to 60 base64 characters, and
  // cutting the last 4 leaves 56 valid ones, or 42 bytes. That passes the 40-byte minimum, so the
  // tag check has to refuse it.
  const Case cases[] = {
      {"hand-written", SecretStore::Kind::Plain, "hand-written"},
      {"", SecretStore::Kind::Plain, ""},
      {"sb1:", SecretStore::Kind::Broken, ""},
      {"sb1:not base64!", SecretStore::Kind::Broken, ""},
      {sealed.substr(0, sealed.size() - 4), SecretStore::Kind::Broken, ""},
      {sealed, SecretStore::Kind::Opened, "abc"},
      {store->Seal(""), SecretStore::Kind::Opened, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    std::string plain = "x";
    EXPECT_EQ(store->Unseal(c.stored, &plain), c.kind);
    EXPECT_EQ(plain, c.plain);
  }
}

TEST(SecretStoreTest, AKeyFileOfTheWrongSizeIsRefused) {
  QTemporaryDir dir;
  QFile f(dir.path() + "/secret.key");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // Five bytes instead of 32: an existing file of the wrong size is reported, not replaced by a
  // new key.
  f.write("short");
  f.close();
  QString error;
  EXPECT_FALSE(OpenIn(dir, &error));
  EXPECT_TRUE(error.contains("secret.key"));
}

TEST(SecretStoreTest, RandomKeysUseTheKeyAlphabet) {
  std::string a = SecretStore::RandomKey(16), b = SecretStore::RandomKey(16);
  EXPECT_EQ(a.size(), 16u);
  // Two equal draws of 16 from 62 characters are too unlikely to make this test unsteady.
  EXPECT_NE(a, b);
  for (char c : a + b) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << c;
}

}  // namespace
}  // namespace velquist
