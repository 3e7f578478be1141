// printf-style formatting into a std::string, whole whatever its length: the
// one formatter of the tool's text.
#ifndef MORVANE_BASE_STRING_FORMAT_H_
#define MORVANE_BASE_STRING_FORMAT_H_

#include <cstdarg>
#include <string>

// Lets the compiler check the arguments against the format.
// NOLINTBEGIN(cppcoreguidelines-macro-usage): an attribute cannot come from a function.
#if defined(__MINGW_PRINTF_FORMAT)
// MinGW's C++ library formats with its own C99 printf, not Microsoft's.
#define MORVANE_PRINTF_FORMAT(fmt, args) __attribute__((format(__MINGW_PRINTF_FORMAT, fmt, args)))
#elif defined(__GNUC__)
#define MORVANE_PRINTF_FORMAT(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define MORVANE_PRINTF_FORMAT(fmt, args)
#endif
// NOLINTEND(cppcoreguidelines-macro-usage)

namespace morvane {

// The text printf would print; empty when the format cannot be applied.
std::string Format(const char* format, ...) MORVANE_PRINTF_FORMAT(1, 2);
std::string FormatV(const char* format, va_list args);

}  // namespace morvane

#endif  // MORVANE_BASE_STRING_FORMAT_H_
