#pragma once
// Readable C++ type names for log lines and error texts. Thread-safe.

#include <exception>
#include <string>
#include <typeinfo>

namespace fieldreel {

// The demangled name of a type ("std::system_error"); the compiler's raw name
// when it cannot be demangled.
std::string typ_name(const std::type_info& art);

// The name of the dynamic type of a failure, e.g. "std::system_error".
inline std::string typ_name(const std::exception& fehler) { return typ_name(typeid(fehler)); }

}  // namespace fieldreel
