#pragma once
// Two string helpers for names that come from module files or from the file system.
#include <string>

namespace tw {

// The text up to its first NUL (module fields are NUL-padded).
std::string TextBeforeNul(const std::string& text);
// The characters after the last "/", ":" or "\" of path.
std::string FileNamePart(const std::string& path);

}  // namespace tw
