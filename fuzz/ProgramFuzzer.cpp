// Fuzzes what users do: the whole program on the headless host, in virtual
// time, started in a fresh directory holding a small file tree, driven by a
// script of terminal bytes that goes through the real input decoder. One input
// is:
//   byte 0       which files exist and how the program starts (kHas... bits)
//   then         for the module, TARNWICK.CFG and TARNWICK.$$$ when present:
//                a 16-bit little-endian length and that many bytes
//   the rest     the script: terminal bytes (keys, SGR and X10 mouse reports,
//                kitty key codes) as a terminal would send them; FF n lets
//                n x 20 ms pass, FE has the screen checked there.
// After the script every button is released and the user asks to leave (Esc,
// N, Alt+F X, N); then these must hold:
//   - the program ended, within a bound on virtual time (and so on polls);
//   - it threw nothing past its error trap;
//   - what the terminal was sent is glyphs only;
//   - every file is as before, or is a save (a file of the tree with only its
//     header records changed, or a configuration as the program writes it),
//     no file is left half-written, links stay links, and only the working
//     copy may go;
//   - nothing outside the run's directory is written: everything else is
//     mounted read-only for this process, and the directory beside the run is
//     checked like the run.
#include <fcntl.h>
#include <linux/mount.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "FuzzSupport.h"
#include "model/Configuration.h"
#include "model/ModuleFile.h"
#include "model/Song.h"
#include "app/Program.h"
#include "host/HeadlessHost.h"
#include "host/TerminalInput.h"

namespace fs = std::filesystem;
using tw::fuzz::CheckAt;

namespace {

enum : uint8_t {
  kHasModule = 0x01,
  kHasConfiguration = 0x02,
  kHasWorkingCopy = 0x04,
  kModuleOnCommandLine = 0x08,
  kHasSubdirectory = 0x10,
  kHasLink = 0x20,
  kNoMouse = 0x40,
};

constexpr uint8_t kPauseByte = 0xFF;
constexpr uint8_t kRepaintByte = 0xFE;
constexpr double kPauseStep = 0.02;
// Virtual time the script may take, and what the program gets to end after it.
constexpr double kMaxScriptSeconds = 30;
constexpr double kEndingSeconds = 20;
constexpr size_t kHeaderBytes = 950;  // title and sample records: what edits change

using Tree = std::map<std::string, std::string>;  // relative path -> content

// The run's directory and the directory beside it: the only writable places.
struct Sandbox {
  fs::path fence;
  fs::path run;
  fs::path home;  // the fuzzer's own directory, returned to after each input
};

Sandbox* sandbox = nullptr;

std::string ReadWhole(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteWhole(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) std::abort();
}

// Regular files under root (links not followed), by path relative to root.
Tree Snapshot(const fs::path& root) {
  Tree t;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->is_symlink()) {
      t[it->path().lexically_relative(root).string()] = "->" + fs::read_symlink(it->path(), ec).string();
    } else if (it->is_regular_file()) {
      t[it->path().lexically_relative(root).string()] = ReadWhole(it->path());
    }
  }
  return t;
}

// Makes everything read-only for this process but the fence and the
// directories libFuzzer writes to, so whatever name a script types, the
// program can write nowhere else.
// Without root, a user namespace of its own gives the mount namespace.
bool UnshareMounts() {
  if (unshare(CLONE_NEWNS) == 0) return true;
  uid_t uid = getuid();
  gid_t gid = getgid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  auto put = [](const char* file, const std::string& text) {
    std::ofstream out(file);
    out << text;
    return static_cast<bool>(out.flush());
  };
  return put("/proc/self/setgroups", "deny") && put("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") &&
         put("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1");
}

bool EnterSandbox(const std::vector<fs::path>& writable) {
  if (!UnshareMounts()) return false;
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  for (const fs::path& p : writable)
    if (mount(p.c_str(), p.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) return false;
  mount_attr ro{};
  ro.attr_set = MOUNT_ATTR_RDONLY;
  if (syscall(SYS_mount_setattr, AT_FDCWD, "/", AT_RECURSIVE, &ro, sizeof ro) != 0) return false;
  mount_attr rw{};
  rw.attr_clr = MOUNT_ATTR_RDONLY;
  for (const fs::path& p : writable)
    if (syscall(SYS_mount_setattr, AT_FDCWD, p.c_str(), AT_RECURSIVE, &rw, sizeof rw) != 0) return false;
  // The current directory was entered before the binds: enter it again through them.
  return chdir(fs::current_path().c_str()) == 0;
}

struct Input {
  uint8_t flags = 0;
  std::optional<std::string> module, configuration, workingCopy;
  std::string script;
};

Input Parse(const uint8_t* data, size_t size) {
  Input in;
  size_t pos = 0;
  if (size == 0) return in;
  in.flags = data[pos++];
  auto file = [&](uint8_t bit, std::optional<std::string>& into) {
    if (!(in.flags & bit)) return;
    size_t n = 0;
    if (pos + 2 <= size) n = size_t{data[pos]} | size_t{data[pos + 1]} << 8;
    pos = std::min(pos + 2, size);
    n = std::min(n, size - pos);
    into = std::string(reinterpret_cast<const char*>(data + pos), n);
    pos += n;
  };
  file(kHasModule, in.module);
  file(kHasConfiguration, in.configuration);
  file(kHasWorkingCopy, in.workingCopy);
  in.script.assign(reinterpret_cast<const char*>(data + pos), size - pos);
  return in;
}

void BuildTree(const Input& in) {
  std::error_code ec;
  fs::remove_all(sandbox->run, ec);
  for (const auto& e : fs::directory_iterator(sandbox->fence, ec)) fs::remove_all(e.path(), ec);
  fs::create_directories(sandbox->run);
  WriteWhole(sandbox->fence / "OUTSIDE.MOD", "a file beside the run");
  if (in.module) WriteWhole(sandbox->run / "SONG.MOD", *in.module);
  if (in.configuration) WriteWhole(sandbox->run / "TARNWICK.CFG", *in.configuration);
  if (in.workingCopy) WriteWhole(sandbox->run / "TARNWICK.$$$", *in.workingCopy);
  WriteWhole(sandbox->run / "README.TXT", "not a module\r\n");
  if (in.flags & kHasSubdirectory) {
    fs::create_directories(sandbox->run / "SUB" / "DEEPER");
    WriteWhole(sandbox->run / "SUB" / "OTHER.MOD", in.module ? in.module->substr(0, 1100) : std::string(1084, '\0'));
    // A name with every kind of byte a file system allows.
    WriteWhole(sandbox->run / "SUB" / "\x01\xff\xc3\xa9 \x1b[2J.mod", "odd");
    fs::create_directory_symlink("..", sandbox->run / "SUB" / "LOOP", ec);
  }
  if (in.flags & kHasLink) {
    fs::create_symlink("SONG.MOD", sandbox->run / "LINK.MOD", ec);
    fs::create_symlink("MISSING.MOD", sandbox->run / "DANGLING.MOD", ec);
  }
}

bool IsConfigurationText(const std::string& text) {
  return tw::FormatConfiguration(tw::ParseConfiguration(text)) == text;
}

// A save of one of the tree's files: the same bytes after the header
// records, and the same length (a short file may have grown up to them).
bool IsSaveOf(const std::string& now, const std::string& source) {
  if (source.size() >= kHeaderBytes ? now.size() != source.size() : now.size() > std::max(source.size(), kHeaderBytes))
    return false;
  for (size_t i = kHeaderBytes; i < now.size(); ++i)
    if (now[i] != source[i]) return false;
  return true;
}

// What the sample and song-listing commands write: a sound file or a text.
bool IsSoundOrListing(const std::string& text) {
  for (const char* magic : {"RIFF", "FORM", "fLaC"})
    if (text.rfind(magic, 0) == 0) return true;
  return text.find('\0') == std::string::npos && text.find('\n') != std::string::npos;
}

// A module the program edited (a sample erased, loaded or a usage changed)
// and saved: a whole module with the four-channel mark.
bool IsEditedModule(const std::string& text) { return text.size() >= 1084 && text.compare(1080, 4, "M.K.") == 0; }

std::string NewSongFile() {
  tw::Song song;
  tw::NewSong(song);
  std::vector<uint8_t> bytes = tw::EncodeSongFile(song);
  return std::string(bytes.begin(), bytes.end());
}

void CheckFiles(const Tree& before, const Tree& after, const std::string& where) {
  for (const auto& [name, content] : after) {
    auto old = before.find(name);
    if (old != before.end() && old->second == content) continue;
    // Saving through a link writes the file it names; the link stays.
    bool wasLink = old != before.end() && old->second.rfind("->", 0) == 0;
    if (wasLink) std::fprintf(stderr, "%s: the link %s was replaced\n", where.c_str(), name.c_str());
    Check(!wasLink);
    bool fine = content.rfind("->", 0) != 0 &&
                (IsConfigurationText(content) || IsSaveOf(content, NewSongFile()) || IsSoundOrListing(content) ||
                 IsEditedModule(content));
    for (const auto& [sourceName, source] : before)
      if (!fine && source.rfind("->", 0) != 0) fine = IsSaveOf(content, source);
    if (!fine) std::fprintf(stderr, "%s: %s changed into something no save writes (%zu bytes)\n", where.c_str(), name.c_str(), content.size());
    Check(fine);
  }
  for (const auto& [name, content] : before) {
    bool gone = after.find(name) == after.end();
    bool workingCopy = name == "run/TARNWICK.$$$";
    if (gone && !workingCopy) std::fprintf(stderr, "%s: %s is gone\n", where.c_str(), name.c_str());
    Check(!gone || workingCopy);
  }
}

// The script, decoded as the terminal host decodes what it reads, queued on
// the headless host with its pauses.
double QueueScript(tw::HeadlessHost& host, const std::string& script) {
  tw::TerminalInput decoder;
  double now = 0, pause = 0, total = 0;
  auto take = [&] {
    for (tw::InputEvent& e : decoder.TakeEvents()) {
      if (auto* key = std::get_if<tw::KeyEvent>(&e)) {
        host.Key(*key, pause);
      } else if (auto* m = std::get_if<tw::MouseEvent>(&e)) {
        tw::MouseEvent ev = *m;
        ev.row = std::clamp(ev.row, 1, tw::VideoMemory::kRows);
        ev.col = std::clamp(ev.col, 1, tw::VideoMemory::kColumns);
        host.Inject([ev](tw::Pc& pc) { pc.mouse.Deliver(ev); }, std::max(pause, 0.03));
      } else if (auto* alt = std::get_if<tw::AltHeld>(&e)) {
        host.Inject([held = alt->held](tw::Pc& pc) { pc.keyboard.SetAltHeld(held); }, pause);
      } else {
        continue;
      }
      total += std::max(pause, 0.03);
      pause = 0;
    }
  };
  size_t start = 0;
  for (size_t i = 0; i <= script.size(); ++i) {
    bool end = i == script.size();
    auto b = end ? 0 : static_cast<uint8_t>(script[i]);
    if (!end && b != kPauseByte && b != kRepaintByte) continue;
    decoder.Feed(std::string_view(script).substr(start, i - start), now);
    take();
    if (!end && b == kPauseByte) {
      double p = kPauseStep * (i + 1 < script.size() ? static_cast<uint8_t>(script[++i]) : 1);
      now += p;
      decoder.Flush(now);
      take();
      pause += p;
    } else if (!end) {
      host.Inject([](tw::Pc& pc) { Check(tw::fuzz::ScreenIsGlyphsOnly(pc.video)); }, pause);
      total += pause;
      pause = 0;
    }
    start = i + 1;
    if (total + pause > kMaxScriptSeconds) break;
  }
  decoder.Flush(now + 1);
  take();
  return total + pause;
}

// What a user does to leave: let go of everything, back out of whatever is
// open, refuse the backup, and choose File > Exit without saving.
void QueueEnding(tw::HeadlessHost& host) {
  for (auto button : {tw::MouseButton::Left, tw::MouseButton::Right, tw::MouseButton::Middle})
    host.MouseRelease(1, 80, button);
  host.SetAlt(false);
  // Keys typed while a window opens or closes may be flushed: each waits.
  auto key = [&](tw::KeyCode code, char32_t ch, bool alt) {
    tw::KeyEvent k;
    k.code = code;
    k.ch = ch;
    k.alt = alt;
    host.Key(k, 0.4);
  };
  for (int i = 0; i < 3; ++i) key(tw::KeyCode::Escape, 0, false);
  key(tw::KeyCode::Char, U'n', false);
  key(tw::KeyCode::Char, U'f', true);
  key(tw::KeyCode::Char, U'x', false);
  // Edits not saved: "Save changes?" is answered No.
  key(tw::KeyCode::Char, U'n', false);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // A parent that only starts and watches workers (-jobs, -fork) runs no
  // input: each worker makes its own sandbox.
  for (int i = 1; i < *argc; ++i) {
    std::string a = (*argv)[i];
    if ((a.rfind("-jobs=", 0) == 0 || a.rfind("-fork=", 0) == 0) && std::atoi(a.c_str() + 6) > 0) return 0;
  }
  static tw::fuzz::ScratchDir fence("tarnwick-program-fuzz");
  static Sandbox box{fence.path(), fence.path() / "run", fs::current_path()};
  sandbox = &box;
  std::vector<fs::path> writable{fence.path()};
  for (int i = 1; i < *argc; ++i) {
    std::string a = (*argv)[i];
    if (a.rfind("-artifact_prefix=", 0) == 0) a = fs::path(a.substr(17)).parent_path().string();
    else if (a.rfind("-", 0) == 0) continue;
    std::error_code ec;
    if (!a.empty() && fs::is_directory(a, ec)) writable.push_back(fs::canonical(a));
  }
  if (!EnterSandbox(writable)) {
    std::fprintf(stderr,
                 "ProgramFuzzer: cannot make the file system read-only for this process (%s); it runs\n"
                 "only where it may have a mount namespace of its own (as root, or with user namespaces).\n",
                 std::strerror(errno));
    std::exit(2);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in = Parse(data, size);
  BuildTree(in);
  const Tree before = Snapshot(sandbox->fence);
  if (chdir(sandbox->run.c_str()) != 0) std::abort();
  {
    tw::HeadlessHost host;
    if (in.flags & kNoMouse) {
      host.pc().mouse.SetInstalled(false);
      host.pc().dos.SetMouseVector(false);
    }
    std::string tail = in.flags & kModuleOnCommandLine ? (in.flags & kHasLink ? " LINK.MOD" : " SONG.MOD") : "";
    host.Start([tail](tw::Pc& pc) { return tw::RunProgram(pc, tail); });
    double scriptSeconds = QueueScript(host, in.script);
    host.RunFor(scriptSeconds + 1);
    if (!host.Finished()) Check(tw::fuzz::ScreenIsGlyphsOnly(host.pc().video));
    // PROGRAM_FUZZER_SHOW=1 prints the screen as the script left it (to see what a seed reaches).
    if (std::getenv("PROGRAM_FUZZER_SHOW"))
      for (int r = 1; r <= 50; ++r) std::fprintf(stderr, "|%s|\n", host.Text(r).c_str());
    for (int round = 0; round < 3 && !host.Finished(); ++round) {
      QueueEnding(host);
      host.Finish(kEndingSeconds / 3);
    }
    if (!host.Finished()) {
      std::fprintf(stderr, "the program did not end; its screen:\n");
      for (int r = 1; r <= 50; ++r) std::fprintf(stderr, "|%s|\n", host.Text(r).c_str());
    }
    Check(host.Finished());
    if (!host.Failure().empty()) std::fprintf(stderr, "the program threw: %s\n", host.Failure().c_str());
    Check(host.Failure().empty());
  }
  if (chdir(sandbox->home.c_str()) != 0) std::abort();
  const Tree after = Snapshot(sandbox->fence);
  if (std::getenv("PROGRAM_FUZZER_SHOW"))
    for (const auto& [name, content] : after)
      std::fprintf(stderr, "%s %zu bytes%s\n", name.c_str(), content.size(),
                   before.count(name) && before.at(name) == content ? "" : " (written)");
  CheckFiles(before, after, "after the run");
  return 0;
}
