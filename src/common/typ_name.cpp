/*
 * Turns a type_info into readable text through the C++ ABI's demangler, falling back to the raw
 * name when that reports an error.
 */
#include "common/typ_name.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace fieldreel {

std::string typ_name(const std::type_info& art) {
  int status = 0;
  // __cxa_demangle hands over a malloc'ed buffer.
  const std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(art.name(), nullptr, nullptr, &status),
                                                    std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(art.name());
}

}  // namespace fieldreel
