/*
 * Exercises RSA key generation, encryption and decryption in RSACHelp, whose keys travel as XML
 * text with Base64 numbers. Freshly generated keys are checked for their layout and arithmetic,
 * then traded in both directions with the openssl command-line tool, which must therefore be
 * runnable. Other tests use stored keys and a stored ciphertext, so their inputs stay the same
 * from run to run. The failure tests separate two kinds of error: std::invalid_argument for an
 * unusable key or too much data, std::runtime_error for a ciphertext that does not decrypt.
 */
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "platform/RSACHelp.h"
#include "rsa_test_keys.h"

namespace {

using orv::test::Bytes;
using orv::test::FixedKey;
using orv::test::RunProcess;
using orv::test::TempDir;
using orv::test::XmlElements;
using orv::test::XmlNumbers;

// Keeps document order and repeated names, so comparing the result with a list checks order and
// count as well as presence.
std::vector<std::string> Names(const std::string& xml) {
  std::vector<std::string> names;
  for (const auto& [name, value] : XmlElements(xml)) names.push_back(name);
  return names;
}

TEST(RSACHelpRsaTest, GeneratedPairHasTheXmlFormAndOneModulus) {
  const RSAKeyPair pair = RSACHelp::RSAGenerateKey();
  EXPECT_EQ(Names(pair.privateKey),
            (std::vector<std::string>{"Modulus", "Exponent", "P", "Q", "DP", "DQ", "InverseQ", "D"}));
  EXPECT_EQ(Names(pair.publicKey), (std::vector<std::string>{"Modulus", "Exponent"}));
  const auto numbers = XmlNumbers(pair.privateKey);
  const std::string modulus = XmlElements(pair.privateKey)[0].second;
  // AQAB is Base64 for the bytes 01 00 01, the public exponent 65537. Comparing the whole string
  // also rules out whitespace between elements.
  EXPECT_EQ(pair.publicKey, "<RSAKeyValue><Modulus>" + modulus + "</Modulus><Exponent>AQAB</Exponent></RSAKeyValue>");
  EXPECT_EQ(pair.privateKey.rfind("<RSAKeyValue><Modulus>" + modulus + "</Modulus><Exponent>AQAB</Exponent><P>", 0),
            0u);
  // The tail is 18 characters: 4 for the closing D tag and 14 for the closing root tag.
  EXPECT_EQ(pair.privateKey.substr(pair.privateKey.size() - 18), "</D></RSAKeyValue>");
  EXPECT_EQ(numbers.at("Modulus").size(), 128u);
  // With 128 bytes and the top bit of the first one set, the modulus has exactly 1024 bits.
  EXPECT_GE(numbers.at("Modulus")[0], 0x80);
  // The sizes are fixed, so a number that happens to be small must be exported with leading zero
  // bytes. Without that padding this would fail only for some generated keys.
  EXPECT_EQ(numbers.at("D").size(), 128u);
  for (const char* half : {"P", "Q", "DP", "DQ", "InverseQ"}) EXPECT_EQ(numbers.at(half).size(), 64u) << half;
  EXPECT_NE(RSACHelp::RSAGenerateKey().publicKey, pair.publicKey);
}

// The exported numbers must form one RSA key: n = pq, the CRT parts agree with d.
TEST(RSACHelpRsaTest, GeneratedNumbersAreOneConsistentKey) {
  const auto numbers = XmlNumbers(RSACHelp::RSAGenerateKey().privateKey);
  // A missing element makes at() throw, which fails the test before any arithmetic.
  auto bn = [&](const char* name) { return orv::test::ToBn(numbers.at(name)); };
  const auto n = bn("Modulus"), e = bn("Exponent"), d = bn("D"), p = bn("P"), q = bn("Q");
  const auto dp = bn("DP"), dq = bn("DQ"), qinv = bn("InverseQ");
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), BN_CTX_free);
  // t is scratch space overwritten by each step, so every check has to follow its own calculation.
  // p and q are duplicated because BN_sub_word changes its argument in place, and p itself is
  // still needed as a modulus below.
  orv::test::Bn t(BN_new()), pm1(BN_dup(p.get())), qm1(BN_dup(q.get()));
  BN_sub_word(pm1.get(), 1);
  BN_sub_word(qm1.get(), 1);
  BN_mul(t.get(), p.get(), q.get(), ctx.get());
  EXPECT_EQ(BN_cmp(t.get(), n.get()), 0);
  BN_mod(t.get(), d.get(), pm1.get(), ctx.get());
  EXPECT_EQ(BN_cmp(t.get(), dp.get()), 0);
  BN_mod(t.get(), d.get(), qm1.get(), ctx.get());
  EXPECT_EQ(BN_cmp(t.get(), dq.get()), 0);
  // InverseQ undoes a multiplication by q modulo p, so the product must leave 1.
  BN_mod_mul(t.get(), qinv.get(), q.get(), p.get(), ctx.get());
  EXPECT_TRUE(BN_is_one(t.get()));
  // e times DP must be 1 modulo p-1, and likewise DQ modulo q-1. This ties the public exponent to
  // the private numbers, which the checks against D alone would not do.
  BN_mod_mul(t.get(), e.get(), dp.get(), pm1.get(), ctx.get());
  EXPECT_TRUE(BN_is_one(t.get()));
  BN_mod_mul(t.get(), e.get(), dq.get(), qm1.get(), ctx.get());
  EXPECT_TRUE(BN_is_one(t.get()));
}

// Our exported key, rebuilt as DER by the openssl tool alone, passes its key
// check and interoperates both ways.
TEST(RSACHelpRsaTest, ExportedKeyWorksWithTheOpensslTool) {
  TempDir dir;
  const RSAKeyPair pair = RSACHelp::RSAGenerateKey();
  const auto der = orv::test::WriteDerPrivateKey(pair.privateKey, dir.path());
  const auto check = RunProcess("openssl", {"rsa", "-inform", "DER", "-in", der.string(), "-check", "-noout"});
  EXPECT_EQ(check.exitCode, 0) << check.err;
  EXPECT_NE(check.out.find("RSA key ok"), std::string::npos) << check.out;

  const std::string message = "score=1200;table=7";
  orv::test::WriteFile(dir / "plain", message);
  // Encryption needs only the public half, which the tool takes from the private key file. The
  // padding mode is named so that both sides use PKCS#1 v1.5.
  const auto enc = RunProcess(
      "openssl", {"pkeyutl", "-encrypt", "-keyform", "DER", "-inkey", der.string(), "-in", (dir / "plain").string(),
                  "-out", (dir / "cipher").string(), "-pkeyopt", "rsa_padding_mode:pkcs1"});
  // Stops the test here, since the next line reads the file this command writes.
  ASSERT_EQ(enc.exitCode, 0) << enc.err;
  EXPECT_EQ(RSACHelp::RSADecrypt(Bytes(orv::test::ReadFile(dir / "cipher")), pair.privateKey), Bytes(message));

  const auto ours = RSACHelp::RSAEncrypt(Bytes(message), pair.publicKey);
  // A ciphertext is as long as the modulus, 128 bytes, however short the message is.
  EXPECT_EQ(ours.size(), 128u);
  orv::test::WriteFile(dir / "ours", std::string(ours.begin(), ours.end()));
  const auto dec = RunProcess(
      "openssl", {"pkeyutl", "-decrypt", "-keyform", "DER", "-inkey", der.string(), "-in", (dir / "ours").string(),
                  "-out", (dir / "back").string(), "-pkeyopt", "rsa_padding_mode:pkcs1"});
  ASSERT_EQ(dec.exitCode, 0) << dec.err;
  EXPECT_EQ(orv::test::ReadFile(dir / "back"), message);
}

// A key made by the openssl tool, written into XML with minimal-length numbers
// (no leading zero bytes), imports and interoperates.
TEST(RSACHelpRsaTest, ImportsKeysMadeByTheOpensslTool) {
  TempDir dir;
  const auto pem = dir / "key.pem";
  ASSERT_EQ(RunProcess("openssl", {"genrsa", "-out", pem.string(), "1024"}).exitCode, 0);
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_file(pem.c_str(), "r"), BIO_free);
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr),
                                                          EVP_PKEY_free);
  ASSERT_TRUE(key);
  // Builds one XML element from a key parameter. With bn null on entry, OpenSSL allocates the
  // number and the caller frees it. BN_num_bytes counts no leading zeros, so a factor may come out
  // shorter than its usual 64 bytes.
  auto element = [&](const char* xmlName, const char* param) {
    BIGNUM* bn = nullptr;
    EXPECT_EQ(EVP_PKEY_get_bn_param(key.get(), param, &bn), 1);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(BN_num_bytes(bn)));
    BN_bn2bin(bn, bytes.data());
    BN_free(bn);
    return "<" + std::string(xmlName) + ">" + orv::Base64Encode(bytes) + "</" + xmlName + ">";
  };
  const std::string pub = element("Modulus", OSSL_PKEY_PARAM_RSA_N) + element("Exponent", OSSL_PKEY_PARAM_RSA_E);
  const std::string publicKey = "<RSAKeyValue>" + pub + "</RSAKeyValue>";
  const std::string privateKey =
      "<RSAKeyValue>" + pub + element("P", OSSL_PKEY_PARAM_RSA_FACTOR1) + element("Q", OSSL_PKEY_PARAM_RSA_FACTOR2) +
      element("DP", OSSL_PKEY_PARAM_RSA_EXPONENT1) + element("DQ", OSSL_PKEY_PARAM_RSA_EXPONENT2) +
      element("InverseQ", OSSL_PKEY_PARAM_RSA_COEFFICIENT1) + element("D", OSSL_PKEY_PARAM_RSA_D) + "</RSAKeyValue>";

  const std::string message = "from the server";
  orv::test::WriteFile(dir / "plain", message);
  ASSERT_EQ(RunProcess("openssl", {"pkeyutl", "-encrypt", "-inkey", pem.string(), "-in", (dir / "plain").string(),
                                   "-out", (dir / "cipher").string(), "-pkeyopt", "rsa_padding_mode:pkcs1"})
                .exitCode,
            0);
  EXPECT_EQ(RSACHelp::RSADecrypt(Bytes(orv::test::ReadFile(dir / "cipher")), privateKey), Bytes(message));
  const auto ours = RSACHelp::RSAEncrypt(Bytes(message), publicKey);
  orv::test::WriteFile(dir / "ours", std::string(ours.begin(), ours.end()));
  // Without an -out option the tool prints the plaintext to standard output, which is compared
  // directly.
  const auto dec = RunProcess("openssl", {"pkeyutl", "-decrypt", "-inkey", pem.string(), "-in", (dir / "ours").string(),
                                          "-pkeyopt", "rsa_padding_mode:pkcs1"});
  EXPECT_EQ(dec.out, message) << dec.err;
}

// Encryption is randomised, so only decryption can be pinned to a stored ciphertext.
TEST(RSACHelpRsaTest, DecryptsAFixedCiphertextOfTheOpensslTool) {
  const auto cipher = orv::test::FromHex(FixedKey("cipher_a_hex"));
  EXPECT_EQ(RSACHelp::RSADecrypt(cipher, FixedKey("private_a")), Bytes(FixedKey("plain_text")));
}

// PKCS#1 v1.5 padding takes at least 11 bytes: two leading bytes, eight random ones and a zero
// separator. A 128-byte modulus thus leaves 128 - 11 = 117 for data.
TEST(RSACHelpRsaTest, RoundTripsUpToModulusMinusElevenBytes) {
  const std::string pub = FixedKey("public_a");
  const std::string priv = FixedKey("private_a");
  for (std::size_t length : {0u, 1u, 64u, 116u, 117u}) {
    std::vector<std::uint8_t> data(length);
    // The pattern wraps at 256, so i = 7 gives 259 - 256 = 3. It starts with a zero byte, which
    // must survive the removal of the padding.
    for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>(i * 37);
    const auto cipher = RSACHelp::RSAEncrypt(data, pub);
    EXPECT_EQ(cipher.size(), 128u);
    EXPECT_EQ(RSACHelp::RSADecrypt(cipher, priv), data) << length;
  }
  // 118 is the first length that no longer fits.
  for (std::size_t length : {118u, 128u, 500u}) {
    EXPECT_THROW(RSACHelp::RSAEncrypt(std::vector<std::uint8_t>(length, 1), pub), std::invalid_argument) << length;
  }
}

TEST(RSACHelpRsaTest, PaddingIsRandomAndAPrivateTextEncryptsToo) {
  const auto data = Bytes("same data");
  const auto first = RSACHelp::RSAEncrypt(data, FixedKey("public_a"));
  // The private text holds Modulus and Exponent too, so it can serve as the encryption key. Both
  // results must open with the same private key.
  const auto second = RSACHelp::RSAEncrypt(data, FixedKey("private_a"));
  EXPECT_NE(first, second);
  EXPECT_EQ(RSACHelp::RSADecrypt(first, FixedKey("private_a")), data);
  EXPECT_EQ(RSACHelp::RSADecrypt(second, FixedKey("private_a")), data);
}

TEST(RSACHelpRsaTest, KeyTextMayBeIndentedAndReordered) {
  auto elements = XmlElements(FixedKey("private_a"));
  // Puts D first and Modulus last, so the import has to go by element name and not by position.
  std::reverse(elements.begin(), elements.end());
  std::string pretty = "\n<RSAKeyValue>\n";
  for (const auto& [name, value] : elements) pretty += "  <" + name + ">" + value + "</" + name + ">\r\n";
  pretty += "</RSAKeyValue>\n";
  EXPECT_EQ(RSACHelp::RSADecrypt(orv::test::FromHex(FixedKey("cipher_a_hex")), pretty), Bytes(FixedKey("plain_text")));
}

TEST(RSACHelpRsaTest, CiphertextThatDoesNotDecryptIsAnError) {
  const auto cipher = orv::test::FromHex(FixedKey("cipher_a_hex"));
  auto flipped = cipher;
  // Flips a single bit in the middle and leaves the length at 128.
  flipped[60] ^= 0x40;
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
    std::string key;
  };
  const std::vector<Case> cases{
      {"other private key", cipher, FixedKey("private_b")},
      {"damaged byte", flipped, FixedKey("private_a")},
      {"truncated", std::vector<std::uint8_t>(cipher.begin(), cipher.end() - 1), FixedKey("private_a")},
      {"longer than the modulus",
       [&] {
         // One extra zero byte makes 129, one more than the modulus has.
         auto c = cipher;
         c.push_back(0);
         return c;
       }(),
       FixedKey("private_a")},
      {"empty", {}, FixedKey("private_a")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // std::invalid_argument does not derive from std::runtime_error, so a complaint about the key
    // would not satisfy this check.
    EXPECT_THROW(RSACHelp::RSADecrypt(c.data, c.key), std::runtime_error);
  }
}

// The name labels a failure in the trace, so the key text itself need not be printed.
struct BadKeyCase {
  const char* name;
  std::string key;
};

TEST(RSACHelpRsaTest, MalformedKeyTextsAreRejectedWithoutEchoingThem) {
  const std::string priv = FixedKey("private_a");
  const auto elements = XmlElements(priv);
  // The fixed key must list Modulus first and D eighth, because both are picked by position.
  const std::string modulus = elements[0].second;
  const std::string d = elements[7].second;
  auto without = [&](const std::string& name) {
    std::string out = "<RSAKeyValue>";
    for (const auto& [n, v] : elements)
      if (n != name) out += "<" + n + ">" + v + "</" + n + ">";
    return out + "</RSAKeyValue>";
  };
  // Swaps the text of one element and keeps the order, so that value is the only difference from a
  // working key.
  auto replaced = [&](const std::string& name, const std::string& value) {
    std::string out = "<RSAKeyValue>";
    for (const auto& [n, v] : elements) out += "<" + n + ">" + (n == name ? value : v) + "</" + n + ">";
    return out + "</RSAKeyValue>";
  };
  const std::string pubBody = "<Modulus>" + modulus + "</Modulus><Exponent>AQAB</Exponent>";

  // Both operations must refuse these. That includes a broken D, although encryption has no use
  // for D. The 128-byte modulus encodes to 172 characters ending in one "=", so cutting the last
  // character removes just the padding. "AA==" is a single zero byte.
  const std::vector<BadKeyCase> forBoth{
      {"empty text", ""},
      {"not XML", "MIIGFGRGROJMxWOjGuGmSBQYT6UjsC/xynl0DQ5VZ2AJABngyfnuDjGmvnQcU9ApPotI"},
      {"other root", "<RSAKey>" + pubBody + "</RSAKey>"},
      {"empty root", "<RSAKeyValue></RSAKeyValue>"},
      {"no Modulus", without("Modulus")},
      {"no Exponent", without("Exponent")},
      {"Modulus not Base64", replaced("Modulus", "@@not*base64@@")},
      {"Modulus without padding", replaced("Modulus", modulus.substr(0, modulus.size() - 1))},
      {"empty Exponent", replaced("Exponent", "")},
      {"zero Exponent", replaced("Exponent", "AA==")},
      {"D not Base64", replaced("D", "D!D!")},
      {"unknown element", "<RSAKeyValue>" + pubBody + "<Q2>AQAB</Q2></RSAKeyValue>"},
      {"element twice", "<RSAKeyValue>" + pubBody + "<Exponent>AQAB</Exponent></RSAKeyValue>"},
      {"unterminated element", "<RSAKeyValue><Modulus>" + modulus},
      {"unterminated root", "<RSAKeyValue>" + pubBody},
      {"text after the root", "<RSAKeyValue>" + pubBody + "</RSAKeyValue>trailing"},
      {"attribute", "<RSAKeyValue><Modulus a=\"1\">" + modulus + "</Modulus><Exponent>AQAB</Exponent></RSAKeyValue>"},
  };
  // Only decryption is tried with these, as they lack private numbers.
  const std::vector<BadKeyCase> forDecrypt{
      {"public key only", FixedKey("public_a")},
      {"private key without P", without("P")},
      {"private key without D", without("D")},
  };
  const auto data = Bytes("x");
  // The ciphertext is a good one, which leaves the key as the only reason to fail.
  const auto cipher = orv::test::FromHex(FixedKey("cipher_a_hex"));
  // Requires std::invalid_argument with a message that starts with the operation's name, such as
  // "RSADecrypt: ". An exception of another type leaves the lambda and fails the test.
  auto expectRejected = [&](const char* op, const std::function<void()>& run) {
    try {
      run();
      ADD_FAILURE() << op << " accepted the key";
    } catch (const std::invalid_argument& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind(std::string(op) + ": ", 0), 0u) << what;
      // Twenty characters are enough to recognise a quoted key, even if the message cut it short.
      EXPECT_EQ(what.find(modulus.substr(0, 20)), std::string::npos) << what;
      EXPECT_EQ(what.find(d.substr(0, 20)), std::string::npos) << what;
    }
  };
  for (const auto& c : forBoth) {
    SCOPED_TRACE(c.name);
    expectRejected("RSAEncrypt", [&] { RSACHelp::RSAEncrypt(data, c.key); });
    expectRejected("RSADecrypt", [&] { RSACHelp::RSADecrypt(cipher, c.key); });
  }
  for (const auto& c : forDecrypt) {
    SCOPED_TRACE(c.name);
    expectRejected("RSADecrypt", [&] { RSACHelp::RSADecrypt(cipher, c.key); });
  }
}

}  // namespace
