// Fuzzes directory listing and module paths over a fuzzed directory tree:
// names with every byte a file system allows, links to files, to
// directories, to nothing and in loops, pipes. The input is a list of
// entries, then a name as the user would type it into Open or Save As:
//   entry   kind byte (0 file, 1 directory, 2 link, 3 pipe; + 4 x depth),
//           a name up to a NUL, for a link its target up to a NUL
//   the name the rest
// The lists the file dialog shows, in every directory of the tree, and the
// module-path rules must keep their promises:
//   - file entries are regular files matching the pattern, directory entries
//     are directories, ".." first, no hidden ones, each list sorted, within
//     its capacity, every field twelve cells of glyphs;
//   - changing into a listed directory leads where the list said;
//   - a typed name with a wildcard is refused with error 64; any other
//     becomes an absolute path naming the same file from any directory;
//     a directory or a missing name is "file not found" (53) for Open, a
//     FIFO or device "path/file access error" (75).
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "app/App.h"
#include "app/Program.h"
#include "platform/Clock.h"
#include "platform/Pc.h"
#include "platform/RuntimeError.h"
#include "tui/DriveServices.h"

namespace fs = std::filesystem;
using tw::fuzz::CheckAt;

namespace {

constexpr size_t kMaxEntries = 40;
constexpr size_t kFileCapacity = 150;
constexpr size_t kDirCapacity = 50;

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The error number a step raised, 0 when it raised none.
template <typename Step>
int ErrorOf(Step step) {
  try {
    step();
  } catch (const tw::RuntimeError& e) {
    return tw::NumberOf(e.Number());
  }
  return 0;
}

const fs::path& Root() {
  static const tw::fuzz::ScratchDir dir("tarnwick-directory-fuzz");
  static const fs::path root = dir.path() / "root";
  return root;
}

// Builds the tree; returns the directories made (relative to the root).
std::vector<fs::path> BuildTree(const std::string& input, size_t& pos) {
  std::error_code ec;
  fs::remove_all(Root(), ec);
  fs::create_directories(Root());
  std::vector<fs::path> dirs{"."};
  auto field = [&] {
    size_t end = input.find('\0', pos);
    if (end == std::string::npos) end = input.size();
    std::string s = input.substr(pos, end - pos);
    pos = std::min(end + 1, input.size());
    return s;
  };
  for (size_t n = 0; n < kMaxEntries && pos + 1 < input.size(); ++n) {
    auto kind = static_cast<uint8_t>(input[pos++]);
    std::string name = field();
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos || name.size() > 200) continue;
    fs::path parent = dirs[(kind / 4) % dirs.size()];
    fs::path at = Root() / parent / name;
    // A second entry of one name would open the first (a pipe blocks).
    if (fs::exists(fs::symlink_status(at, ec))) continue;
    switch (kind % 4) {
      case 0: std::ofstream(at) << name; break;
      case 1:
        if (fs::create_directory(at, ec)) dirs.push_back(parent / name);
        break;
      case 2: fs::create_symlink(field(), at, ec); break;
      default: ::mkfifo(at.c_str(), 0600); break;
    }
  }
  return dirs;
}

void CheckFileList(tw::Pc& pc, const std::string& pattern) {
  std::vector<tw::ListEntry> files = tw::ListFiles(pc, pattern, kFileCapacity);
  Check(files.size() <= kFileCapacity);
  for (size_t i = 0; i < files.size(); ++i) {
    const tw::ListEntry& e = files[i];
    Check(e.field.size() == 12);
    struct stat st {};
    Check(::stat(e.name.c_str(), &st) == 0 && S_ISREG(st.st_mode));
    Check(tw::Dos::WildcardMatch(pattern, e.name));
    if (i > 0) Check(Lower(files[i - 1].name) <= Lower(e.name));
  }
}

void CheckDirectoryList(tw::Pc& pc, const std::vector<tw::ListEntry>& dirs) {
  Check(dirs.size() <= kDirCapacity);
  for (size_t i = 0; i < dirs.size(); ++i) {
    const tw::ListEntry& e = dirs[i];
    Check(e.field.size() == 12);
    Check(pc.dos.IsDirectory(e.name));
    if (e.name == "..") Check(i == 0);
    else Check(e.name[0] != '.');
    if (i > 1 || (i == 1 && dirs[0].name != "..")) Check(Lower(dirs[i - 1].name) <= Lower(e.name));
  }
}

// The module-path rules, for a name typed in the current directory.
void CheckModulePath(tw::App& app, const std::string& typed) {
  std::string path;
  int error = ErrorOf([&] { path = tw::ModulePath(app, typed); });
  if (typed.find_first_of("*?") != std::string::npos) {
    Check(error == 64);
    return;
  }
  Check(error == 0);
  if (typed.empty()) return;
  Check(path[0] == '/');
  // The absolute path names what the typed name named here.
  struct stat a {}, b {};
  bool here = ::lstat(typed.c_str(), &a) == 0, there = ::lstat(path.c_str(), &b) == 0;
  if (here != there) std::fprintf(stderr, "typed [%s] (%zu bytes) became [%s]\n", typed.c_str(), typed.size(), path.c_str());
  Check(here == there);
  if (here) Check(a.st_ino == b.st_ino && a.st_dev == b.st_dev);
  int open = ErrorOf([&] { tw::RequireFile(app, path); });
  struct stat s {};
  bool found = ::stat(path.c_str(), &s) == 0;
  bool regular = found && S_ISREG(s.st_mode);
  bool special = found && !regular && !S_ISDIR(s.st_mode);
  // A file opens; a FIFO or device is refused (75); anything else is not found (53).
  int expected = regular ? 0 : special ? 75 : 53;
  if (open != expected)
    std::fprintf(stderr, "Open of [%s] (mode %o) gave error %d\n", path.c_str(), ::stat(path.c_str(), &s) == 0 ? s.st_mode : 0u, open);
  Check(open == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  size_t pos = 0;
  std::vector<fs::path> dirs = BuildTree(input, pos);
  // A name as the file dialog or the command line can give it: no NUL.
  std::string typed = tw::TextBeforeNul(input.substr(pos));
  if (typed.size() > 300) typed.resize(300);

  tw::VirtualClock clock;
  tw::Pc pc(clock);
  tw::App app(pc);
  for (const fs::path& dir : dirs) {
    fs::path absolute = fs::canonical(Root() / dir);
    pc.dos.ChangeDirectory(absolute.string());
    Check(fs::equivalent(pc.dos.CurrentDirectory(), absolute));
    // The checks look at entries by the relative names the program gives, so
    // the harness stands in the PC's directory (the PC keeps its own).
    fs::current_path(absolute);
    CheckFileList(pc, "*.MOD");
    CheckFileList(pc, "*");
    std::vector<tw::ListEntry> listed = tw::ListDirectories(pc, kDirCapacity);
    CheckDirectoryList(pc, listed);
    CheckModulePath(app, typed);
    // Into every listed directory and back, as the file dialog goes.
    for (const tw::ListEntry& e : listed) {
      int error = ErrorOf([&] { pc.dos.ChangeDirectory(e.name); });
      if (error == 0) {
        Check(fs::equivalent(pc.dos.CurrentDirectory(), absolute / e.name));
        tw::ListFiles(pc, "*.MOD", kFileCapacity);
      }
      pc.dos.ChangeDirectory(absolute.string());
    }
  }
  fs::current_path(Root().parent_path());
  return 0;
}
