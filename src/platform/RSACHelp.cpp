/*
 * Creates RSA key pairs as XML text, encrypts and decrypts short data with such keys, and runs
 * single DES in CBC mode, all on OpenSSL's EVP interface. Key text is split and decoded by
 * ParseKeyXml, then ImportKey builds an EVP_PKEY from the parts; RSAGenerateKey goes the other way
 * through ExportPart and Element. The DES calls check their arguments first and then share RunDes
 * for both directions. The one piece of state kept between calls is the DES cipher, which DesCbc
 * fetches on first use.
 */
#include "platform/RSACHelp.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/provider.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <array>
#include <climits>
#include <map>
#include <memory>
#include <stdexcept>

#include "base/Base64.h"

namespace {

// Sizes new keys only; an imported key brings its own modulus length, which RSAEncrypt reads back
// from the key.
constexpr int kRsaBits = 1024;
constexpr unsigned long kRsaPublicExponent = 65537;
// PKCS#1 v1.5 encryption padding takes two leading bytes, at least eight random non-zero bytes and
// a zero separator, so 2 + 8 + 1 = 11 bytes of the modulus length cannot carry data.
constexpr std::size_t kPkcs1Overhead = 11;
constexpr std::size_t kDesBlock = 8;

// Taking the free function as a template argument leaves the deleter without state, so the
// pointers below need no room for it. BIGNUMs go through BN_clear_free, which wipes them, because
// they may hold private key parts.
template <auto Free>
struct Deleter {
  template <class T>
  void operator()(T* p) const {
    Free(p);
  }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX_free>>;
using BignumPtr = std::unique_ptr<BIGNUM, Deleter<BN_clear_free>>;
using ParamBldPtr = std::unique_ptr<OSSL_PARAM_BLD, Deleter<OSSL_PARAM_BLD_free>>;
using ParamPtr = std::unique_ptr<OSSL_PARAM, Deleter<OSSL_PARAM_free>>;
using CipherCtxPtr = std::unique_ptr<EVP_CIPHER_CTX, Deleter<EVP_CIPHER_CTX_free>>;

// Clears OpenSSL's per-thread error queue so a failure here leaves nothing for
// the next caller to trip over.
[[noreturn]] void FailArgument(std::string_view operation, std::string_view text) {
  ERR_clear_error();
  throw std::invalid_argument(std::string(operation) + ": " + std::string(text));
}

[[noreturn]] void FailRuntime(std::string_view operation, std::string_view text) {
  ERR_clear_error();
  throw std::runtime_error(std::string(operation) + ": " + std::string(text));
}

// ---- XML key form

enum class KeyPart { Modulus, Exponent, P, Q, DP, DQ, InverseQ, D };

// One table serves both as the parser's list of accepted element names and as the source of names
// for messages. A KeyPart without an entry would be refused in key text and shown as "?".
struct KeyPartName {
  KeyPart part;
  std::string_view name;
};
constexpr std::array<KeyPartName, 8> kKeyParts{{{KeyPart::Modulus, "Modulus"},
                                                {KeyPart::Exponent, "Exponent"},
                                                {KeyPart::P, "P"},
                                                {KeyPart::Q, "Q"},
                                                {KeyPart::DP, "DP"},
                                                {KeyPart::DQ, "DQ"},
                                                {KeyPart::InverseQ, "InverseQ"},
                                                {KeyPart::D, "D"}}};
// What ImportKey demands before it builds a key for decryption; a text lacking one of them is
// refused, not completed from the others.
constexpr std::array<KeyPart, 6> kPrivateParts{KeyPart::P,  KeyPart::Q,        KeyPart::DP,
                                               KeyPart::DQ, KeyPart::InverseQ, KeyPart::D};

std::string_view NameOf(KeyPart part) {
  for (const auto& entry : kKeyParts)
    if (entry.part == part) return entry.name;
  return "?";
}

using KeyParts = std::map<KeyPart, RSACHelp::Bytes>;

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void SkipSpace(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && IsXmlSpace(text[pos])) ++pos;
}

// Moves pos only on a match, so a caller can try one token after another at the same place. pos
// must not exceed text.size(), because substr throws beyond it; exactly at the end it yields an
// empty view and the match fails.
bool Consume(std::string_view text, std::size_t& pos, std::string_view token) {
  if (text.substr(pos, token.size()) != token) return false;
  pos += token.size();
  return true;
}

// Reads the RSAKeyValue element; whitespace between elements is tolerated, the
// children may come in any order, each at most once.
KeyParts ParseKeyXml(std::string_view operation, std::string_view text) {
  constexpr std::string_view kNotAKey = "the key text is not an <RSAKeyValue> XML key";
  std::size_t pos = 0;
  SkipSpace(text, pos);
  if (!Consume(text, pos, "<RSAKeyValue>")) FailArgument(operation, kNotAKey);
  KeyParts parts;
  for (;;) {
    SkipSpace(text, pos);
    // Tested before the plain "<" below, which would also match the start of the closing tag.
    if (Consume(text, pos, "</RSAKeyValue>")) break;
    if (!Consume(text, pos, "<")) FailArgument(operation, kNotAKey);
    const std::size_t close = text.find('>', pos);
    if (close == std::string_view::npos) FailArgument(operation, kNotAKey);
    // The name is everything up to ">", so a tag with attributes or inner spaces, or in another
    // letter case, matches no entry of kKeyParts and is refused.
    const std::string_view name = text.substr(pos, close - pos);
    const auto known = std::find_if(kKeyParts.begin(), kKeyParts.end(), [&](const auto& e) { return e.name == name; });
    if (known == kKeyParts.end())
      FailArgument(operation, "the key text holds an element that is not part of an RSA key");
    pos = close + 1;
    // For <P>AQ==</P> the name is P, the content is AQ== and pos ends just behind </P>.
    const std::string end = "</" + std::string(name) + ">";
    const std::size_t endPos = text.find(end, pos);
    if (endPos == std::string_view::npos) FailArgument(operation, kNotAKey);
    const std::string_view content = text.substr(pos, endPos - pos);
    pos = endPos + end.size();
    if (parts.contains(known->part)) FailArgument(operation, "the key text holds <" + std::string(name) + "> twice");
    try {
      // The decoder's own error becomes std::invalid_argument like every other fault in the key
      // text. The message names the element but not its content, which may be private.
      parts[known->part] = orv::Base64Decode(content);
    } catch (const orv::FormatError&) {
      FailArgument(operation, "the key element <" + std::string(name) + "> is not Base64");
    }
  }
  SkipSpace(text, pos);
  if (pos != text.size()) FailArgument(operation, kNotAKey);
  // Only the public parts are required here, so public and private key texts share this parser;
  // ImportKey asks for the rest when it needs them.
  for (const KeyPart required : {KeyPart::Modulus, KeyPart::Exponent})
    if (!parts.contains(required))
      FailArgument(operation, "the key text lacks <" + std::string(NameOf(required)) + ">");
  return parts;
}

// Reads the bytes as a big-endian number. Leading zero bytes do not change the value, so the
// padded widths written by ExportPart read back as the same numbers; an empty input gives zero.
BignumPtr ToBignum(const RSACHelp::Bytes& bytes) {
  BignumPtr bn(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
  if (!bn) throw std::bad_alloc();
  return bn;
}

// Parses the text, checks that the needed parts are present, collects the numbers in an OpenSSL
// parameter list and imports that list as a key, which the caller then owns.
PkeyPtr ImportKey(std::string_view operation, std::string_view text, bool needPrivate) {
  const KeyParts parts = ParseKeyXml(operation, text);
  // Encryption uses the public part of any key text, private or not.
  const bool usePrivate = needPrivate;
  if (needPrivate) {
    for (const KeyPart part : kPrivateParts)
      if (!parts.contains(part))
        FailArgument(operation,
                     "the key text is not a whole private key: it lacks <" + std::string(NameOf(part)) + ">");
  }

  struct Param {
    KeyPart part;
    const char* name;
  };
  // The pairing must agree with the one in RSAGenerateKey. DP belongs to P, DQ to Q, and InverseQ
  // is the inverse of Q modulo P, so exchanging the two factors alone would break the key.
  constexpr std::array<Param, 8> kParams{{{KeyPart::Modulus, OSSL_PKEY_PARAM_RSA_N},
                                          {KeyPart::Exponent, OSSL_PKEY_PARAM_RSA_E},
                                          {KeyPart::D, OSSL_PKEY_PARAM_RSA_D},
                                          {KeyPart::P, OSSL_PKEY_PARAM_RSA_FACTOR1},
                                          {KeyPart::Q, OSSL_PKEY_PARAM_RSA_FACTOR2},
                                          {KeyPart::DP, OSSL_PKEY_PARAM_RSA_EXPONENT1},
                                          {KeyPart::DQ, OSSL_PKEY_PARAM_RSA_EXPONENT2},
                                          {KeyPart::InverseQ, OSSL_PKEY_PARAM_RSA_COEFFICIENT1}}};

  ParamBldPtr builder(OSSL_PARAM_BLD_new());
  if (!builder) throw std::bad_alloc();
  std::vector<BignumPtr> numbers;  // must outlive OSSL_PARAM_BLD_to_param
  for (const auto& param : kParams) {
    const bool isPublic = param.part == KeyPart::Modulus || param.part == KeyPart::Exponent;
    // When a private key text is used for encryption, its private elements had to be valid Base64
    // to get this far, but they go no further.
    if (!isPublic && !usePrivate) continue;
    // Growing the vector moves the owning pointers, not the BIGNUMs, so the addresses already
    // given to the builder stay valid.
    numbers.push_back(ToBignum(parts.at(param.part)));
    // Being present is not enough: <Exponent>AA==</Exponent> decodes to one zero byte, passes the
    // parser and is stopped here.
    if (isPublic && BN_is_zero(numbers.back().get()))
      FailArgument(operation, "the key element <" + std::string(NameOf(param.part)) + "> is zero or empty");
    if (OSSL_PARAM_BLD_push_BN(builder.get(), param.name, numbers.back().get()) != 1) throw std::bad_alloc();
  }
  ParamPtr params(OSSL_PARAM_BLD_to_param(builder.get()));
  if (!params) throw std::bad_alloc();

  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* raw = nullptr;
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &raw, usePrivate ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY, params.get()) != 1)
    FailArgument(operation, "the key text does not form a usable RSA key");
  return PkeyPtr(raw);
}

// Fixed widths as key exporters usually write them: D as long as the modulus,
// the CRT parts half as long, so every element of a key has a stable length.
std::string ExportPart(const EVP_PKEY* key, const char* param, int width) {
  // Starting from null makes OpenSSL allocate the BIGNUM, which then has to be freed here.
  BIGNUM* raw = nullptr;
  if (EVP_PKEY_get_bn_param(key, param, &raw) != 1) FailRuntime("RSAGenerateKey", "cannot read the new key");
  BignumPtr bn(raw);
  // width is a lower bound, so a width of 0 gives the shortest form: 65537 takes the 3 bytes 01 00
  // 01 and becomes "AQAB". A 64-byte part whose top byte happens to be zero has a minimal length
  // of 63 and is padded back to 64.
  const int minimal = BN_num_bytes(bn.get());
  RSACHelp::Bytes bytes(static_cast<std::size_t>(std::max(width, minimal)));
  BN_bn2binpad(bn.get(), bytes.data(), static_cast<int>(bytes.size()));
  std::string text = orv::Base64Encode(bytes);
  // The bytes may be a private part, so they are wiped before the vector gives its memory back.
  OPENSSL_cleanse(bytes.data(), bytes.size());
  return text;
}

std::string Element(std::string_view name, const std::string& value) {
  std::string element;
  // The 5 counts the characters of "<", ">", "</" and ">". For P with 64 bytes, which is 88 Base64
  // characters, that makes 2 + 88 + 5 = 95. The value goes in unescaped, which Base64 text allows.
  element.reserve(2 * name.size() + value.size() + 5);
  element.append("<").append(name).append(">").append(value).append("</").append(name).append(">");
  return element;
}

// ---- DES

// Single DES lives in OpenSSL's legacy provider. It is loaded, with the default
// provider, into a library context of its own, so the rest of the process keeps
// OpenSSL's usual algorithm set. Fetched once; shared read-only afterwards.
const EVP_CIPHER* DesCbc(std::string_view operation) {
  // C++ runs this initialiser once even when several threads arrive together. A null result is
  // kept as well, so after a failed load each later call reports the same error without trying
  // again.
  static const EVP_CIPHER* const cipher = []() -> const EVP_CIPHER* {
    OSSL_LIB_CTX* libctx = OSSL_LIB_CTX_new();
    if (!libctx) return nullptr;
    // Once a provider is loaded explicitly, OpenSSL no longer adds the default one to that context
    // by itself, so it is named too.
    if (!OSSL_PROVIDER_load(libctx, "legacy") || !OSSL_PROVIDER_load(libctx, "default")) return nullptr;
    return EVP_CIPHER_fetch(libctx, "DES-CBC", nullptr);
  }();
  if (!cipher) FailRuntime(operation, "DES-CBC is not available (OpenSSL's legacy provider did not load)");
  return cipher;
}

using DesKey = std::array<std::uint8_t, 8>;

// The 4 weak and 12 semi-weak keys, with odd parity in every byte.
constexpr std::array<DesKey, 16> kWeakDesKeys{{
    {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01},
    {0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE, 0xFE},
    {0xE0, 0xE0, 0xE0, 0xE0, 0xF1, 0xF1, 0xF1, 0xF1},
    {0x1F, 0x1F, 0x1F, 0x1F, 0x0E, 0x0E, 0x0E, 0x0E},
    {0x01, 0x1F, 0x01, 0x1F, 0x01, 0x0E, 0x01, 0x0E},
    {0x1F, 0x01, 0x1F, 0x01, 0x0E, 0x01, 0x0E, 0x01},
    {0x01, 0xE0, 0x01, 0xE0, 0x01, 0xF1, 0x01, 0xF1},
    {0xE0, 0x01, 0xE0, 0x01, 0xF1, 0x01, 0xF1, 0x01},
    {0x01, 0xFE, 0x01, 0xFE, 0x01, 0xFE, 0x01, 0xFE},
    {0xFE, 0x01, 0xFE, 0x01, 0xFE, 0x01, 0xFE, 0x01},
    {0x1F, 0xE0, 0x1F, 0xE0, 0x0E, 0xF1, 0x0E, 0xF1},
    {0xE0, 0x1F, 0xE0, 0x1F, 0xF1, 0x0E, 0xF1, 0x0E},
    {0x1F, 0xFE, 0x1F, 0xFE, 0x0E, 0xFE, 0x0E, 0xFE},
    {0xFE, 0x1F, 0xFE, 0x1F, 0xFE, 0x0E, 0xFE, 0x0E},
    {0xE0, 0xFE, 0xE0, 0xFE, 0xF1, 0xFE, 0xF1, 0xFE},
    {0xFE, 0xE0, 0xFE, 0xE0, 0xFE, 0xF1, 0xFE, 0xF1},
}};

// DES ignores the low bit of every key byte, so keys are compared with it set
// to odd parity.
bool IsWeakDesKey(RSACHelp::ByteView key) {
  // Reads 8 bytes without checking the length, so the caller must have checked it.
  DesKey normalised{};
  for (std::size_t i = 0; i < normalised.size(); ++i) {
    // The low bit is cleared, then set only if the other seven bits hold an even number of ones.
    // 0xE1 becomes 0xE0 (three ones) and 0xF0 becomes 0xF1 (four ones), so E1 E1 E1 E1 F0 F0 F0 F0
    // is found as the third table entry.
    const std::uint8_t high = key[i] & 0xFE;
    normalised[i] = static_cast<std::uint8_t>(high | ((__builtin_popcount(high) & 1) == 0 ? 1 : 0));
  }
  return std::find(kWeakDesKeys.begin(), kWeakDesKeys.end(), normalised) != kWeakDesKeys.end();
}

void CheckDesArguments(std::string_view operation, const std::optional<RSACHelp::ByteView>& key,
                       const std::optional<RSACHelp::ByteView>& iv) {
  // Encrypting under a made-up key or IV would give data nobody can decrypt.
  if (!key) FailArgument(operation, "no DES key given");
  if (!iv) FailArgument(operation, "no DES IV given");
  // The length test has to come before IsWeakDesKey, which indexes all 8 bytes.
  if (key->size() != 8) FailArgument(operation, "the DES key must be 8 bytes long, not " + std::to_string(key->size()));
  if (IsWeakDesKey(*key)) FailArgument(operation, "the DES key is a weak or semi-weak key");
  if (iv->size() < 8)
    FailArgument(operation, "the DES IV must be at least 8 bytes long, not " + std::to_string(iv->size()));
}

// Expects arguments that CheckDesArguments has passed: OpenSSL takes the key and IV as bare
// pointers and reads 8 bytes from each.
RSACHelp::Bytes RunDes(std::string_view operation, bool encrypt, RSACHelp::ByteView data, RSACHelp::ByteView key,
                       RSACHelp::ByteView iv) {
  const EVP_CIPHER* cipher = DesCbc(operation);
  CipherCtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx) throw std::bad_alloc();
  if (EVP_CipherInit_ex2(ctx.get(), cipher, key.data(), iv.data(), encrypt ? 1 : 0, nullptr) != 1)
    FailRuntime(operation, "cannot set up DES-CBC");
  // Padding adds 1 to 8 bytes when encrypting: 13 bytes become 16, and 16 become 24. Decryption
  // needs less than this, and the final resize trims the rest.
  RSACHelp::Bytes out(data.size() + kDesBlock);
  std::size_t written = 0;
  // EVP counts in int; long inputs go through in slices.
  constexpr std::size_t kSlice = std::size_t{1} << 30;
  // The context carries the chaining state and any unfinished block from slice to slice, so the
  // result equals that of a single pass. Empty input skips the loop, and encrypting it gives one
  // block of padding from the final call.
  for (std::size_t offset = 0; offset < data.size(); offset += kSlice) {
    const int len = static_cast<int>(std::min(kSlice, data.size() - offset));
    int got = 0;
    if (EVP_CipherUpdate(ctx.get(), out.data() + written, &got, data.data() + offset, len) != 1)
      FailRuntime(operation, "DES-CBC failed");
    written += static_cast<std::size_t>(got);
  }
  int last = 0;
  // Writes the padded last block when encrypting; when decrypting, it checks the padding and
  // releases the last block without it.
  if (EVP_CipherFinal_ex(ctx.get(), out.data() + written, &last) != 1) {
    // The earlier blocks are already decrypted in out, so they are wiped before the error discards
    // them.
    OPENSSL_cleanse(out.data(), out.size());
    FailRuntime(operation, "the data does not decrypt to valid PKCS#7 padding (wrong key or IV, or damaged data)");
  }
  out.resize(written + static_cast<std::size_t>(last));
  return out;
}

}  // namespace

RSAKeyPair RSACHelp::RSAGenerateKey() {
  constexpr std::string_view kOp = "RSAGenerateKey";
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  // The set1 call below copies the exponent, so this pointer keeps its own BIGNUM and frees it.
  BignumPtr exponent(BN_new());
  if (!ctx || !exponent || BN_set_word(exponent.get(), kRsaPublicExponent) != 1 ||
      EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), kRsaBits) != 1 ||
      EVP_PKEY_CTX_set1_rsa_keygen_pubexp(ctx.get(), exponent.get()) != 1)
    FailRuntime(kOp, "cannot set up RSA key generation");
  EVP_PKEY* raw = nullptr;
  if (EVP_PKEY_generate(ctx.get(), &raw) != 1) FailRuntime(kOp, "RSA key generation failed");
  const PkeyPtr key(raw);

  // For 1024 bits this gives 128 bytes and a half of (128 + 1) / 2 = 64; the added 1 rounds up for
  // a modulus of odd length.
  const int modulusBytes = EVP_PKEY_get_size(key.get());
  const int half = (modulusBytes + 1) / 2;
  // Built once and put into both texts, so the two keys of a pair carry identical public elements.
  const std::string publicPart = Element("Modulus", ExportPart(key.get(), OSSL_PKEY_PARAM_RSA_N, modulusBytes)) +
                                 Element("Exponent", ExportPart(key.get(), OSSL_PKEY_PARAM_RSA_E, 0));
  RSAKeyPair pair;
  pair.publicKey = "<RSAKeyValue>" + publicPart + "</RSAKeyValue>";
  pair.privateKey = "<RSAKeyValue>" + publicPart +
                    Element("P", ExportPart(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, half)) +
                    Element("Q", ExportPart(key.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, half)) +
                    Element("DP", ExportPart(key.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, half)) +
                    Element("DQ", ExportPart(key.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, half)) +
                    Element("InverseQ", ExportPart(key.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, half)) +
                    Element("D", ExportPart(key.get(), OSSL_PKEY_PARAM_RSA_D, modulusBytes)) + "</RSAKeyValue>";
  return pair;
}

RSACHelp::Bytes RSACHelp::RSAEncrypt(ByteView data, std::string_view publicKey) {
  constexpr std::string_view kOp = "RSAEncrypt";
  const PkeyPtr key = ImportKey(kOp, publicKey, false);
  const auto modulusBytes = static_cast<std::size_t>(EVP_PKEY_get_size(key.get()));
  // A 128-byte modulus leaves 128 - 11 = 117 bytes for data. The first comparison guards the
  // unsigned subtraction, which would wrap to a huge limit for a modulus shorter than 11 bytes.
  if (modulusBytes < kPkcs1Overhead || data.size() > modulusBytes - kPkcs1Overhead)
    FailArgument(kOp, "data of " + std::to_string(data.size()) + " bytes is too long for a " +
                          std::to_string(modulusBytes) + "-byte modulus (at most " +
                          std::to_string(modulusBytes < kPkcs1Overhead ? 0 : modulusBytes - kPkcs1Overhead) + ")");
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1)
    FailRuntime(kOp, "cannot set up RSA encryption");
  std::size_t size = 0;
  // With no output buffer this call only reports the size needed. In the second call size goes in
  // as the buffer's capacity and comes back as the length written.
  if (EVP_PKEY_encrypt(ctx.get(), nullptr, &size, data.data(), data.size()) != 1)
    FailRuntime(kOp, "RSA encryption failed");
  Bytes out(size);
  if (EVP_PKEY_encrypt(ctx.get(), out.data(), &size, data.data(), data.size()) != 1)
    FailRuntime(kOp, "RSA encryption failed");
  out.resize(size);
  return out;
}

RSACHelp::Bytes RSACHelp::RSADecrypt(ByteView data, std::string_view privateKey) {
  constexpr std::string_view kOp = "RSADecrypt";
  // Needs the whole private key, so a public key text fails here with std::invalid_argument before
  // the data is looked at.
  const PkeyPtr key = ImportKey(kOp, privateKey, true);
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
  if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 || EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1)
    FailRuntime(kOp, "cannot set up RSA decryption");
#ifdef OSSL_ASYM_CIPHER_PARAM_IMPLICIT_REJECTION
  // Newer OpenSSL answers bad padding with random bytes; callers must see the error.
  if (EVP_PKEY_CTX_ctrl_str(ctx.get(), "rsa_pkcs1_implicit_rejection", "0") != 1)
    FailRuntime(kOp, "cannot set up RSA decryption");
#endif
  constexpr std::string_view kBad = "the data does not decrypt with this key (wrong key or damaged data)";
  // The first call reports room for the largest result, the second the real length. With a
  // 128-byte modulus and the plaintext "hi", size goes from 128 to 2, so without the resize the
  // result would have trailing bytes.
  std::size_t size = 0;
  if (EVP_PKEY_decrypt(ctx.get(), nullptr, &size, data.data(), data.size()) != 1) FailRuntime(kOp, kBad);
  Bytes out(size);
  if (EVP_PKEY_decrypt(ctx.get(), out.data(), &size, data.data(), data.size()) != 1) FailRuntime(kOp, kBad);
  out.resize(size);
  return out;
}

RSACHelp::Bytes RSACHelp::DESEncrypt(ByteView data, std::optional<ByteView> desrgbKey,
                                     std::optional<ByteView> desrgbIV) {
  constexpr std::string_view kOp = "DESEncrypt";
  CheckDesArguments(kOp, desrgbKey, desrgbIV);
  // The check above guarantees at least 8 IV bytes, which first(8) requires; a longer IV is cut,
  // here and in DESDecrypt alike.
  return RunDes(kOp, true, data, *desrgbKey, desrgbIV->first(8));
}

RSACHelp::Bytes RSACHelp::DESDecrypt(ByteView data, std::optional<ByteView> desrgbKey,
                                     std::optional<ByteView> desrgbIV) {
  constexpr std::string_view kOp = "DESDecrypt";
  CheckDesArguments(kOp, desrgbKey, desrgbIV);
  // Encryption pads to whole blocks and never gives an empty result, so any other length is an
  // argument error and is reported before a cipher is set up.
  if (data.empty() || data.size() % kDesBlock != 0)
    FailArgument(kOp, "DES ciphertext must be a whole, non-zero number of 8-byte blocks, not " +
                          std::to_string(data.size()) + " bytes");
  return RunDes(kOp, false, data, *desrgbKey, desrgbIV->first(8));
}
