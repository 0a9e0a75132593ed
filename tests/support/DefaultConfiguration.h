#pragma once
// TARNWICK.CFG as the program writes it with every setting at its default:
// with it in the directory the program starts on its main screen, without the
// version screen first.
#include <string>

namespace tw::test {

inline const std::string kDefaultConfig = "31,30,31\r\n112,127,7,120,0\r\n10,2,10,52,4,17\r\n";

}  // namespace tw::test
