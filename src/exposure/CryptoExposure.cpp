// Hashing, Base64, RSA and DES for scripts. Byte arrays are Lua strings, so a
// Lua string is both the byte-array and the text form of an operation (text is
// hashed as its UTF-8 bytes, which are the string's bytes). Streams are Lua's
// own file handles. Native-only members stay unbound: the MD5 integer pairs
// (ConvertMD5LongToString, CalcMD5ToLongArray, CalcMD5ToULongArray) and
// CalcFileMD5, which scripts have as CalcMD5(io.open(path, "rb")).

#include <cstdint>
#include <istream>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "binding/namespace.h"
#include "exposure/Exposure.h"
#include "exposure/LuaFileArgument.h"
#include "exposure/NamedOperation.h"
#include "platform/RSACHelp.h"
#include "scriptcrypto/OrvTool.h"
#include "update/OrvHashHelper.h"

namespace exposure {
namespace {

std::span<const std::uint8_t> AsBytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::optional<std::span<const std::uint8_t>> AsBytes(const std::optional<std::string_view>& s) {
  if (!s) return std::nullopt;
  return AsBytes(*s);
}

using TextDigest = std::string (*)(std::string_view, bool);
using StreamDigest = std::string (*)(std::istream&, bool);

void AddDigest(binding::StaticClassBuilder& cls, std::string_view name, TextDigest text, StreamDigest stream) {
  cls.Function(name,
               [text](std::string_view data, std::optional<bool> upper) { return text(data, upper.value_or(false)); })
      .Function(name, [stream](LuaFileArgument file, std::optional<bool> upper) {
        CFileInStream in(file.file);
        return stream(in, upper.value_or(false));
      });
}

void RegisterOrvTool(const binding::Namespace& ns) {
  ns.StaticClass("OrvTool")
      .Function("Base64Encode", [](std::string_view str) { return OrvTool::Base64Encode(str); })
      .Function("Base64Decode", [](std::string_view str) { return OrvTool::Base64Decode(str); });
}

void RegisterHashHelper(const binding::Namespace& ns) {
  auto hash = ns.StaticClass("OrvHashHelper");
  hash.Function("ConvertToHexString",
                [](std::uint8_t b, std::optional<bool> upper) {
                  return OrvHashHelper::ConvertToHexString(b, upper.value_or(false));
                })
      .Function("ConvertToHexString", [](std::string_view bytes, std::optional<bool> upper) {
        return OrvHashHelper::ConvertToHexString(AsBytes(bytes), upper.value_or(false));
      });
  AddDigest(hash, "CalcMD5", static_cast<TextDigest>(&OrvHashHelper::CalcMD5),
            static_cast<StreamDigest>(&OrvHashHelper::CalcMD5));
  AddDigest(hash, "CalcSHA1", static_cast<TextDigest>(&OrvHashHelper::CalcSHA1),
            static_cast<StreamDigest>(&OrvHashHelper::CalcSHA1));
  AddDigest(hash, "CalcSHA256", static_cast<TextDigest>(&OrvHashHelper::CalcSHA256),
            static_cast<StreamDigest>(&OrvHashHelper::CalcSHA256));
}

constexpr std::string_view kClass = "RSACHelp";

void RegisterRSACHelp(const binding::Namespace& ns) {
  // The DES key and IV are optional here so that nil reaches RSACHelp, which
  // refuses it with its own error instead of making up a key.
  using OptionalBytes = std::optional<std::string_view>;
  ns.StaticClass(kClass)
      // The two out parameters come back as two results: private key, public key.
      .Function("RSAGenerateKey",
                [](std::string& privateKey, std::string& publicKey) {
                  RSAKeyPair pair = CallNamed(kClass, "RSAGenerateKey", [] { return RSACHelp::RSAGenerateKey(); });
                  privateKey = std::move(pair.privateKey);
                  publicKey = std::move(pair.publicKey);
                })
      .Function("RSAEncrypt",
                [](std::string_view data, std::string_view publicKey) {
                  return CallNamed(kClass, "RSAEncrypt",
                                   [&] { return RSACHelp::RSAEncrypt(AsBytes(data), publicKey); });
                })
      .Function("RSADecrypt",
                [](std::string_view data, std::string_view privateKey) {
                  return CallNamed(kClass, "RSADecrypt",
                                   [&] { return RSACHelp::RSADecrypt(AsBytes(data), privateKey); });
                })
      .Function("DESEncrypt",
                [](std::string_view data, OptionalBytes desrgbKey, OptionalBytes desrgbIV) {
                  return CallNamed(kClass, "DESEncrypt", [&] {
                    return RSACHelp::DESEncrypt(AsBytes(data), AsBytes(desrgbKey), AsBytes(desrgbIV));
                  });
                })
      .Function("DESDecrypt", [](std::string_view data, OptionalBytes desrgbKey, OptionalBytes desrgbIV) {
        return CallNamed(kClass, "DESDecrypt",
                         [&] { return RSACHelp::DESDecrypt(AsBytes(data), AsBytes(desrgbKey), AsBytes(desrgbIV)); });
      });
}

}  // namespace

void RegisterCrypto(const Env& env) {
  binding::Namespace globals(env);
  RegisterOrvTool(globals);
  RegisterHashHelper(globals);
  RegisterRSACHelp(globals);
}

}  // namespace exposure
