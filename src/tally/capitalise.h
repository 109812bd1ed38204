#pragma once

#include <string>
#include <string_view>

namespace talven {

// The name brought into the program's fixed capitalisation, without
// trailing blanks. capitaliseNames only decides whether the first letter is
// forced to upper case.
std::string capitaliseName(std::string_view text, bool capitaliseNames);

}  // namespace talven
