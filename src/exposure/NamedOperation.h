#pragma once
// Errors of C++ operations that already name themselves ("DESEncrypt: no DES
// key given") would reach scripts as "RSACHelp.DESEncrypt: DESEncrypt: ...".
// CallNamed gives such texts the class name once; any other error keeps the
// binding's usual "Class.Member: " prefix.

#include <exception>
#include <string>
#include <string_view>

#include "binding/lua_error.h"

namespace exposure {

template <class Body>
decltype(auto) CallNamed(std::string_view className, std::string_view operation, Body&& body) {
  try {
    return body();
  } catch (const binding::ScriptError&) {
    throw;
  } catch (const binding::LuaError&) {
    throw;
  } catch (const std::exception& e) {
    const std::string_view text = e.what();
    const std::string qualified = std::string(className) + "." + std::string(operation) + ": ";
    if (text.starts_with(qualified)) throw binding::ScriptError(std::string(text));
    if (text.starts_with(std::string(operation) + ": "))
      throw binding::ScriptError(std::string(className) + "." + std::string(text));
    throw;
  }
}

}  // namespace exposure
