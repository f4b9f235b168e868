// Sealing of the secret settings (Password, http_Key, CTPAutoCode) with
// libsodium's crypto_secretbox_easy under a key of the user's own.
//
// The key is 32 random bytes in a file (normally <config dir>/secret.key)
// made with mode 0600 on first use and kept. A sealed value is the text
// "sb1:" + base64(nonce || box); every Seal() uses a fresh random nonce.
// Anything not starting with "sb1:" is a plain value (a file written by hand
// or before sealing existed).
//
// Thread-safe after Open(): the key never changes.
#pragma once

#include <sodium.h>

#include <QString>

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace velquist {

class SecretStore {
 public:
  enum class Kind {
    Plain,   // not sealed: the value itself
    Opened,  // sealed and opened with our key
    Broken,  // sealed but does not open (another key, damaged): no value
  };

  // Opens keyPath, creating it when missing. Null and *error set when the
  // file cannot be made or read, or does not hold exactly 32 bytes.
  static std::unique_ptr<SecretStore> Open(const std::string& keyPath, QString* error);
  ~SecretStore();

  static bool IsSealed(std::string_view stored);
  std::string Seal(std::string_view plain) const;
  // Plain: *plain = stored. Opened: *plain = the secret. Broken: *plain = "".
  Kind Unseal(std::string_view stored, std::string* plain) const;

  // n characters of [A-Za-z0-9] from the system's random source.
  static std::string RandomKey(size_t n);

 private:
  SecretStore() = default;
  std::array<unsigned char, crypto_secretbox_KEYBYTES> key_{};
};

}  // namespace velquist
