// Fuzzes the DOS wildcard matcher and path joining: no crash, and the
// properties callers rely on.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Dos.h"

namespace {

// Reports the broken property and stops, so libFuzzer keeps the input.
#define Check(ok) CheckAt((ok), #ok, __LINE__)
void CheckAt(bool ok, const char* what, int line) {
  if (ok) return;
  std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, line, what);
  std::abort();
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool HasDoubleSlash(const std::string& s) { return s.find("//") != std::string::npos; }

std::string TrimTrailingSlashes(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

std::string TrimLeadingSlashes(const std::string& s) {
  size_t i = s.find_first_not_of('/');
  return i == std::string::npos ? std::string() : s.substr(i);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The input is two strings split at the first NUL byte.
  std::string all(reinterpret_cast<const char*>(data), size);
  size_t cut = all.find('\0');
  std::string a = all.substr(0, cut);
  std::string b = cut == std::string::npos ? std::string() : all.substr(cut + 1);

  bool matched = tw::Dos::WildcardMatch(a, b);
  // A name always matches itself and "*"; a pattern without wildcards
  // matches only names that equal it without regard to case.
  Check(tw::Dos::WildcardMatch(b, b));
  Check(tw::Dos::WildcardMatch("*", b));
  if (a.find_first_of("*?") == std::string::npos) Check(matched == (Lower(a) == Lower(b)));

  std::string joined = tw::Dos::JoinPath(a, b);
  if (a.empty()) {
    Check(joined == b);
  } else if (b.empty()) {
    Check(joined == a);
  } else {
    // Exactly one "/" where the parts meet.
    std::string dir = TrimTrailingSlashes(a), name = TrimLeadingSlashes(b);
    std::string expected = dir == "/" ? "/" + name : dir + "/" + name;
    Check(joined == expected);
    if (!HasDoubleSlash(a) && !HasDoubleSlash(b)) Check(!HasDoubleSlash(joined));
  }
  return 0;
}
