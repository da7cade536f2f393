/*
 * Converts between the forms a key takes in the tests: XML text, raw big-endian bytes, OpenSSL
 * numbers and a DER file. XmlElements does the parsing, XmlNumbers decodes its result, and
 * WriteDerPrivateKey builds on both. The fixed keys come from a JSON file that is loaded on first
 * use and then shared.
 */
#pragma once
// RSA key helpers for the tests: the XML key form read back, DER built by the
// openssl tool from XML numbers, and the fixed keys of tests/data/crypto.

#include <openssl/bn.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/Base64.h"
#include "run_process.h"
#include "test_support.h"

namespace orv::test {

inline std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

// Writes two digits per byte, high half first, so leading zeros stay: 0x0a becomes "0a".
inline std::string Hex(std::span<const std::uint8_t> bytes) {
  static const char* digits = "0123456789abcdef";
  std::string hex;
  for (auto b : bytes) {
    hex.push_back(digits[b >> 4]);
    hex.push_back(digits[b & 15]);
  }
  return hex;
}

// An odd last digit is dropped, and a pair such as "zz" makes std::stoi throw.
inline std::vector<std::uint8_t> FromHex(std::string_view hex) {
  std::vector<std::uint8_t> bytes(hex.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
  return bytes;
}

// Element name -> Base64 text, in document order.
inline std::vector<std::pair<std::string, std::string>> XmlElements(const std::string& xml) {
  // The search resumes one character after each "<", so it also looks inside an element it has
  // passed over. For a root holding a Modulus, the root's text contains "<" and is skipped, then
  // Modulus is found and kept. Closing tags are skipped by their slash. Repeated elements are all
  // kept.
  std::vector<std::pair<std::string, std::string>> elements;
  // Leaf elements only: "<Name>text</Name>" with no "<" inside.
  for (std::size_t open = xml.find('<'); open != std::string::npos; open = xml.find('<', open + 1)) {
    const std::size_t close = xml.find('>', open);
    if (close == std::string::npos) break;
    const std::string name = xml.substr(open + 1, close - open - 1);
    const std::string end = "</" + name + ">";
    const std::size_t endPos = xml.find(end, close);
    if (name.empty() || name[0] == '/' || endPos == std::string::npos) continue;
    const std::string text = xml.substr(close + 1, endPos - close - 1);
    if (text.find('<') == std::string::npos) elements.emplace_back(name, text);
  }
  return elements;
}

// The map sorts by name, so document order is lost, and of repeated elements the last one wins.
inline std::map<std::string, std::vector<std::uint8_t>> XmlNumbers(const std::string& xml) {
  std::map<std::string, std::vector<std::uint8_t>> numbers;
  for (const auto& [name, text] : XmlElements(xml)) numbers[name] = orv::Base64Decode(text);
  return numbers;
}

struct BnFree {
  void operator()(BIGNUM* bn) const { BN_free(bn); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// Reads the bytes as big-endian; no bytes give zero. The null argument makes OpenSSL allocate the
// number, which the returned Bn then owns.
inline Bn ToBn(const std::vector<std::uint8_t>& bytes) {
  return Bn(BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
}

// Writes the key as PKCS#1 DER with `openssl asn1parse -genconf`, so the
// openssl tool reads our numbers without going through our own import code.
inline std::filesystem::path WriteDerPrivateKey(const std::string& xml, const std::filesystem::path& folder) {
  auto numbers = XmlNumbers(xml);
  std::string conf = "asn1=SEQUENCE:key\n[key]\nversion=INTEGER:0\n";
  // The order of this list is what counts: PKCS#1 fixes the sequence of the integers and puts d
  // before p, while the XML has D last. The left-hand names are mere labels in the config section.
  // A key without one of the elements makes at() throw.
  for (const auto& [field, name] : std::vector<std::pair<const char*, const char*>>{{"n", "Modulus"},
                                                                                    {"e", "Exponent"},
                                                                                    {"d", "D"},
                                                                                    {"p", "P"},
                                                                                    {"q", "Q"},
                                                                                    {"dp", "DP"},
                                                                                    {"dq", "DQ"},
                                                                                    {"qinv", "InverseQ"}})
    conf += std::string(field) + "=INTEGER:0x" + Hex(numbers.at(name)) + "\n";
  // The file names are fixed, so a second key written to the same folder replaces the first.
  WriteFile(folder / "key.conf", conf);
  const auto der = folder / "key.der";
  const auto result =
      RunProcess("openssl", {"asn1parse", "-noout", "-genconf", (folder / "key.conf").string(), "-out", der.string()});
  if (result.exitCode != 0) throw std::runtime_error("asn1parse failed: " + result.err);
  return der;
}

inline const rapidjson::Document& FixedKeys() {
  // Initialised once, on the first call. If loading throws, the next call tries again.
  static const rapidjson::Document doc = [] {
    rapidjson::Document d;
    const std::string json = ReadFile(SourcePath("tests/data/crypto/rsa_fixed.json"));
    d.Parse(json.c_str());
    if (d.HasParseError()) throw std::runtime_error("cannot parse rsa_fixed.json");
    return d;
  }();
  return doc;
}

// The name must be a string member of the JSON file, since RapidJSON checks this only by
// assertion.
inline std::string FixedKey(const char* name) { return FixedKeys()[name].GetString(); }

}  // namespace orv::test
