/*
 * Computes MD5 or SHA-1 digests with OpenSSL's EVP interface and writes them as hexadecimal text,
 * either over bytes in memory or by reading a regular file in 64 KiB blocks. Both paths start a
 * context, feed it and finish it into hex; any failure along the way gives "".
 */
#include "util/Digest.h"

#include <cerrno>
#include <memory>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "util/AtomicFile.h"

namespace {

using TDigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

TDigestContext StartDigest(TDigestKind Kind)
{
  TDigestContext ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // Any kind other than Md5 gives SHA-1.
  const EVP_MD* md = Kind == TDigestKind::Md5 ? EVP_md5() : EVP_sha1();
  if (ctx && EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1)
    ctx.reset();
  return ctx;
}

// "" when the digest could not be finished.
std::string FinishDigest(EVP_MD_CTX* Context, bool UpperCase)
{
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(Context, digest, &length) != 1)
    return {};
  const char* digits = UpperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    // Each byte gives two digits, high half first: 0x3c gives "3c", so MD5's 16 bytes give 32
    // digits and SHA-1's 20 give 40.
    text += digits[digest[i] >> 4];
    text += digits[digest[i] & 15];
  }
  return text;
}

} // namespace

std::string DigestHex(TDigestKind Kind, std::string_view Data, bool UpperCase)
{
  TDigestContext ctx = StartDigest(Kind);
  if (!ctx || EVP_DigestUpdate(ctx.get(), Data.data(), Data.size()) != 1)
    return {};
  return FinishDigest(ctx.get(), UpperCase);
}

std::string FileDigestHex(TDigestKind Kind, const std::string& Path, bool UpperCase)
{
  struct stat st{};
  const int fd = OpenRegularFile(Path, st);
  if (fd < 0)
    return {};
  TDigestContext ctx = StartDigest(Kind);
  bool ok = static_cast<bool>(ctx);
  char buffer[65536];
  while (ok) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read cut short by a signal is retried, not taken as a failure.
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      // End of file (0) ends the loop with success; a read error gives "".
      ok = n == 0;
      break;
    }
    ok = EVP_DigestUpdate(ctx.get(), buffer, static_cast<size_t>(n)) == 1;
  }
  ::close(fd);
  return ok ? FinishDigest(ctx.get(), UpperCase) : std::string();
}
