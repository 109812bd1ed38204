#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace talven {

// The name brought into the program's fixed capitalisation, without
// trailing blanks. capitaliseNames only decides whether the first letter is
// forced to upper case.
std::string capitaliseName(std::string_view text, bool capitaliseNames);

// The same in place: text holds length bytes. Returns the length without
// trailing blanks; the bytes before it are brought into shape, those after
// it are left alone.
std::size_t capitaliseInPlace(char* text, std::size_t length, bool capitaliseNames);

}  // namespace talven
