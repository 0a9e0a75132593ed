// The layers see only their own headers and those below them, because the
// build gives each one only those include directories. An include that finds
// its file by a path of its own gets past that: one that climbs ("../sound/
// GusDriver.h", also "editors/../../sound/..." or <../sound/sound/...> from an
// include directory), one from the root, one whose name a macro makes, or a
// symbolic link under src/. None of them may appear in src/.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::test {
namespace {

// What is wrong with one logical source line, or nothing when it is no
// include or a plain one ("layer/File.h", <header>).
std::optional<std::string> IncludeFault(std::string_view line) {
  auto skipBlanks = [&] {
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  };
  skipBlanks();
  if (line.empty() || line.front() != '#') return std::nullopt;
  line.remove_prefix(1);
  skipBlanks();
  for (std::string_view directive : {"include_next", "include", "import"}) {
    if (!line.starts_with(directive)) continue;
    line.remove_prefix(directive.size());
    if (!line.empty() && line.front() != ' ' && line.front() != '\t' && line.front() != '"' && line.front() != '<')
      return std::nullopt;  // a longer word, such as #includes
    skipBlanks();
    if (line.empty() || (line.front() != '"' && line.front() != '<'))
      return "an include whose name a macro makes";
    const char close = line.front() == '"' ? '"' : '>';
    const std::string_view path = line.substr(1, line.find(close, 1) - 1);
    if (path.starts_with('/')) return "an include from the root: " + std::string(path);
    for (std::string_view rest = path; !rest.empty();) {
      const size_t slash = rest.find('/');
      if (rest.substr(0, slash) == "..") return "an include that climbs: " + std::string(path);
      rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    }
    return std::nullopt;
  }
  return std::nullopt;
}

TEST(LayerIncludes, TellsAnIncludeThatGetsPastTheLayersFromAPlainOne) {
  struct Case {
    std::string_view line;
    bool fault;
  };
  const Case cases[] = {
      {R"(#include "sound/GusDriver.h")", false},
      {R"(#include <vector>)", false},
      {R"(  #  include "tui/Tui.h"  // the screen)", false},
      {R"(#include "editors/PatternPane..h")", false},
      {R"(// #include "../sound/GusDriver.h")", false},
      {R"(#includes "../x.h")", false},
      {R"(#include "../sound/GusDriver.h")", true},
      {R"(#include "editors/../../sound/GusDriver.h")", true},
      {R"(#include "./../sound/GusDriver.h")", true},
      {R"(#include <../sound/sound/GusDriver.h>)", true},
      {R"(# include_next "../sound/GusDriver.h")", true},
      {R"(#include"../sound/GusDriver.h")", true},
      {R"(#include "sound/..")", true},
      {R"(#include "/work/src/sound/GusDriver.h")", true},
      {R"(#include DRIVER_HEADER)", true},
  };
  for (const Case& c : cases) EXPECT_EQ(IncludeFault(c.line).has_value(), c.fault) << c.line;
}

TEST(LayerIncludes, NoSourceFileGetsPastTheLayers) {
  const std::filesystem::path src = std::filesystem::path(TARNWICK_SOURCE_DIR) / "src";
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
    const std::string name = entry.path().lexically_relative(src.parent_path()).string();
    if (entry.is_symlink()) {
      ADD_FAILURE() << name << ": a symbolic link under src/";
      continue;
    }
    if (!entry.is_regular_file()) continue;
    ++files;
    std::ifstream in(entry.path());
    ASSERT_TRUE(in) << name;
    std::string line, logical;
    for (int number = 1, first = 1; std::getline(in, line); ++number) {
      // A backslash at the end joins the next line to this one, as the preprocessor does.
      if (!line.empty() && line.back() == '\\') {
        line.pop_back();
        logical += line;
        continue;
      }
      logical += line;
      if (auto fault = IncludeFault(logical)) ADD_FAILURE() << name << ":" << first << ": " << *fault;
      logical.clear();
      first = number + 1;
    }
  }
  EXPECT_GT(files, 100) << "read too few files under " << src;
}

}  // namespace
}  // namespace tw::test
