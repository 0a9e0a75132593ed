#pragma once
// String helpers for names that come from module files or from the file system,
// and for numbers in messages.
#include <string>

namespace tw {

// The text up to its first NUL (module fields are NUL-padded).
std::string TextBeforeNul(const std::string& text);
// The characters after the last "/" of path.
std::string FileNamePart(const std::string& path);
// n with at least two digits ("07", "31").
std::string TwoDigits(int n);

}  // namespace tw
