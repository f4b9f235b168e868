/*
 * Loads a key from its file, making the file on first use, and turns secret settings into
 * printable text and back with it. The constructor is private, so a store comes from Open(), which
 * has started libsodium and read the whole key before Seal() or Unseal() can run. Sealed text
 * carries its own nonce, so the key file is all that is needed to read it later.
 */
#include "Velquist/app/secret_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace velquist {

namespace {

constexpr std::string_view kPrefix = "sb1:";

QString Errno(const char* what, const std::string& path) {
  return QStringLiteral("%1 %2: %3")
      .arg(QString::fromUtf8(what), QString::fromStdString(path), QString::fromLocal8Bit(std::strerror(errno)));
}

bool WriteAll(int fd, const unsigned char* p, size_t n) {
  while (n > 0) {
    // write() may take fewer bytes than asked, so the loop goes on from where it stopped. A result
    // of 0 counts as failure, or the loop could spin.
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Makes the key file whole or not at all: written to a private temporary
// file, then linked to its name (which fails if another writer won).
bool CreateKeyFile(const std::string& path, QString* error) {
  std::array<unsigned char, crypto_secretbox_KEYBYTES> key;
  randombytes_buf(key.data(), key.size());
  std::string tmp = path + ".tmp" + std::to_string(::getpid());
  // O_EXCL refuses a name that already exists, and the mode applies from creation, so there is no
  // moment with wider permissions.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    *error = Errno("cannot create", tmp);
    return false;
  }
  // Synced before it is linked, so a crash should not leave the final name on unwritten data.
  bool ok = WriteAll(fd, key.data(), key.size()) && ::fsync(fd) == 0;
  ::close(fd);
  sodium_memzero(key.data(), key.size());
  // Unlike rename(), link() does not replace an existing file. EEXIST means another process made
  // its key first; that is success, and Open() then reads the winner's key, not the one generated
  // here.
  if (ok && ::link(tmp.c_str(), path.c_str()) != 0 && errno != EEXIST) {
    *error = Errno("cannot create", path);
    ok = false;
  } else if (!ok) {
    *error = Errno("cannot write", tmp);
  }
  ::unlink(tmp.c_str());
  return ok;
}

}  // namespace

std::unique_ptr<SecretStore> SecretStore::Open(const std::string& keyPath, QString* error) {
  if (sodium_init() < 0) {
    *error = QStringLiteral("libsodium cannot start");
    return nullptr;
  }
  // With O_NOFOLLOW a symbolic link fails with ELOOP, not ENOENT, so it ends in the error below
  // and no key is made.
  int fd = ::open(keyPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0 && errno == ENOENT) {
    if (!CreateKeyFile(keyPath, error)) return nullptr;
    fd = ::open(keyPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  }
  if (fd < 0) {
    *error = Errno("cannot open", keyPath);
    return nullptr;
  }
  std::unique_ptr<SecretStore> store(new SecretStore());
  struct stat st;
  // fstat() checks the opened file itself, not whatever the path names by now.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_size == static_cast<off_t>(store->key_.size());
  if (ok) {
    // Nobody but the user reads the key.
    if ((st.st_mode & 077) != 0) ::fchmod(fd, 0600);
    size_t got = 0;
    while (got < store->key_.size()) {
      ssize_t r = ::read(fd, store->key_.data() + got, store->key_.size() - got);
      if (r < 0 && errno == EINTR) continue;
      // End of file before the key is full leaves got too small, and the file is refused.
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    ok = got == store->key_.size();
  }
  ::close(fd);
  if (!ok) {
    *error = QStringLiteral("%1 is not a key file of 32 bytes").arg(QString::fromStdString(keyPath));
    return nullptr;
  }
  return store;
}

SecretStore::~SecretStore() { sodium_memzero(key_.data(), key_.size()); }

// substr() clamps, so a value shorter than the prefix simply compares unequal.
bool SecretStore::IsSealed(std::string_view stored) { return stored.substr(0, kPrefix.size()) == kPrefix; }

std::string SecretStore::Seal(std::string_view plain) const {
  // Layout: 24 bytes nonce, 16 bytes authentication tag, then the text. "abc" gives 43 bytes,
  // which become 60 base64 characters after the prefix.
  std::vector<unsigned char> blob(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
  unsigned char* nonce = blob.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                        key_.data());
  std::string out(kPrefix);
  size_t b64 = sodium_base64_encoded_len(blob.size(), sodium_base64_VARIANT_ORIGINAL);
  std::string text(b64, '\0');
  sodium_bin2base64(text.data(), b64, blob.data(), blob.size(), sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts the closing zero (61 for 43 bytes); this drops it.
  text.resize(std::strlen(text.c_str()));
  return out + text;
}

SecretStore::Kind SecretStore::Unseal(std::string_view stored, std::string* plain) const {
  plain->clear();
  if (!IsSealed(stored)) {
    plain->assign(stored);
    return Kind::Plain;
  }
  std::string_view b64 = stored.substr(kPrefix.size());
  if (b64.empty()) return Kind::Broken;
  std::vector<unsigned char> blob(b64.size());
  size_t len = 0;
  // With no end pointer, decoding fails unless all the text is used. The length test keeps the
  // subtractions below from wrapping.
  if (sodium_base642bin(blob.data(), blob.size(), b64.data(), b64.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) {
    return Kind::Broken;
  }
  const unsigned char* nonce = blob.data();
  size_t boxLen = len - crypto_secretbox_NONCEBYTES;
  std::string out(boxLen - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(out.data()),
                                 nonce + crypto_secretbox_NONCEBYTES, boxLen, nonce, key_.data()) != 0) {
    return Kind::Broken;
  }
  *plain = std::move(out);
  return Kind::Opened;
}

std::string SecretStore::RandomKey(size_t n) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Static, so it may run before any Open(); starting libsodium again does no harm.
  if (sodium_init() < 0) return std::string();
  std::string out(n, 'A');
  // sizeof counts the closing zero, so the index runs from 0 to 61.
  for (char& c : out) c = kAlphabet[randombytes_uniform(sizeof(kAlphabet) - 1)];
  return out;
}

}  // namespace velquist
