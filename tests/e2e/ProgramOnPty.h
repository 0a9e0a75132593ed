#pragma once
// The real program on a pseudo-terminal, for end-to-end tests: started in a
// directory of its own (optionally as an unprivileged user, so that file
// permissions bite even when the tests run as root), driven through its menus,
// with helpers for what a person sees (the main screen, the error box) and for
// proving which files a run changed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "e2e/PtyTerminal.h"
#include "support/DefaultConfiguration.h"
#include "support/ModuleBuilder.h"
#include "tui/ErrorReporting.h"

namespace tw::test {

// A small module of that title and that many samples (64 words each unless
// said), with one note.
inline std::vector<uint8_t> TitledModule(const std::string& title, int samples, uint16_t words = 64) {
  ModuleBuilder b;
  b.SetTitle(title);
  for (int s = 1; s <= samples; ++s) b.SetSample(s, "s" + std::to_string(s), words, 0, 64, 0, 1);
  b.SetCell(0, 0, 0, 428, 1, 0, 0);
  return b.Build();
}

// The module with another title, as the title dialog writes it.
inline std::vector<uint8_t> WithTitle(std::vector<uint8_t> module, const std::string& title) {
  for (size_t i = 0; i < 20; ++i) module[i] = i < title.size() ? static_cast<uint8_t>(title[i]) : 0;
  return module;
}

inline const std::string kMenuBar = "   File  Edit  Play  Samples  Configuration";

// The user the program runs as when file permissions must count: nobody.
inline constexpr uid_t kUnprivilegedId = 65534;

// Whether permission cases can be tried: not root, or root able to drop to
// another user with setpriv.
inline bool PermissionsEnforceable() {
  if (::geteuid() != 0) return true;
  return ::access("/usr/bin/setpriv", X_OK) == 0;
}

// Hands a directory tree to the unprivileged user (when running as root).
inline void GiveToUnprivileged(const std::string& path) {
  if (::geteuid() != 0) return;
  namespace fs = std::filesystem;
  if (::lchown(path.c_str(), kUnprivilegedId, kUnprivilegedId) != 0) throw std::runtime_error("chown " + path);
  if (fs::is_directory(path) && !fs::is_symlink(path))
    for (const auto& e : fs::recursive_directory_iterator(path))
      if (::lchown(e.path().c_str(), kUnprivilegedId, kUnprivilegedId) != 0)
        throw std::runtime_error("chown " + e.path().string());
}

// Every file under a directory with its bytes (and whether it exists as a
// directory), leaving out the names given: what a run must not change.
using DirectorySnapshot = std::map<std::string, std::string>;
inline DirectorySnapshot Snapshot(const std::string& dir, const std::vector<std::string>& leaveOut = {}) {
  namespace fs = std::filesystem;
  DirectorySnapshot s;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    std::string rel = fs::relative(it->path(), dir).string();
    if (std::find(leaveOut.begin(), leaveOut.end(), rel) != leaveOut.end()) continue;
    auto status = it->symlink_status();
    std::string value = "mode " + std::to_string(static_cast<int>(status.permissions())) + ": ";
    if (fs::is_directory(status)) {
      value += "<dir>";
    } else {
      // Read as root if need be: a mode 000 file still has bytes to compare.
      std::ifstream f(it->path(), std::ios::binary);
      value += f ? std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()) : "<unreadable>";
    }
    s[rel] = value;
  }
  return s;
}

struct ProgramOptions {
  std::vector<std::string> args;  // after the program name
  bool unprivileged = false;      // run as nobody when the tests run as root
  std::vector<std::pair<std::string, std::string>> environment = {{"SDL_AUDIODRIVER", "dummy"}};
  int rows = 50;
  int cols = 80;
};

class ProgramOnPty {
 public:
  ProgramOnPty(const std::string& directory, const ProgramOptions& options) {
    PtyOptions o;
    if (options.unprivileged && ::geteuid() == 0)
      o.argv = {"/usr/bin/setpriv", "--reuid=" + std::to_string(kUnprivilegedId),
                "--regid=" + std::to_string(kUnprivilegedId), "--clear-groups", "--"};
    o.argv.push_back(TARNWICK_BINARY);
    o.argv.insert(o.argv.end(), options.args.begin(), options.args.end());
    o.workingDirectory = directory;
    o.environment = options.environment;
    // A leak report at exit would only hide what the test looks at.
    o.environment.emplace_back("ASAN_OPTIONS", "detect_leaks=0");
    o.rows = options.rows;
    o.cols = options.cols;
    term_ = std::make_unique<PtyTerminal>(o);
  }

  PtyTerminal& Term() { return *term_; }

  // The menu bar and the information panel with its values are on screen
  // (a module name is always there, NONAME.MOD at least).
  bool MainScreen() const {
    const std::string panel = term_->Text(49);
    return term_->Text(1).rfind(kMenuBar, 0) == 0 && panel.rfind(" File Name: ", 0) == 0 && panel.size() > 12 &&
           panel[12] != ' ';
  }
  bool WaitMainScreen(double seconds = 15) {
    bool ok = term_->WaitFor([&] { return MainScreen() && !BoxShown(); }, seconds);
    term_->WaitQuiet(0.5);
    return ok && MainScreen() && !BoxShown();
  }

  // The red error box: its message on row 11 and its OK button on row 14.
  bool BoxShown() const { return term_->Text(14).find("< OK >") != std::string::npos; }
  bool BoxShows(int errorNumber) const {
    return BoxShown() && term_->Text(11).find(ErrorMessage(ErrorNumber{errorNumber})) != std::string::npos;
  }
  bool WaitBox(int errorNumber, double seconds = 15) {
    return term_->WaitFor([&] { return BoxShows(errorNumber); }, seconds);
  }
  void CloseBox() {
    term_->SendKey(PtyKey::Enter);
    term_->WaitFor([&] { return !BoxShown(); }, 5);
    term_->WaitQuiet(0.2);
  }

  // Opens a menu by Alt and its title letter and picks an item by its letter.
  void Menu(char title, char item) {
    term_->SendAlt(title);
    term_->WaitQuiet(0.3);
    term_->Send(std::string(1, item));
    term_->WaitQuiet(0.3);
  }
  // File > Save As... with the given name typed over the dialog's "*.MOD".
  void SaveAs(const std::string& name) {
    Menu('f', 'a');
    term_->WaitForText("Save As", 5);
    Type(name);
    term_->SendKey(PtyKey::Enter);
    term_->WaitQuiet(0.3);
  }
  // Types text a few keys at a time: the PC's keyboard buffer holds 15 keys,
  // and like a PC the program drops what does not fit.
  void Type(const std::string& text) {
    for (size_t i = 0; i < text.size(); i += 4) {
      term_->Send(text.substr(i, 4));
      term_->WaitQuiet(0.05, 1.0);
    }
  }
  // File > Exit; the program's exit, or nothing when it did not end.
  std::optional<PtyExit> Exit() {
    Menu('f', 'x');
    return term_->WaitExit(15);
  }

  // File > Exit, answering "N" when asked to save edits not yet saved.
  std::optional<PtyExit> ExitDiscardingEdits() {
    Menu('f', 'x');
    term_->WaitFor([&] { return term_->ScreenContains("Save changes?  (Y/N)"); }, 5);
    if (term_->ScreenContains("Save changes?  (Y/N)")) term_->Send("n");
    return term_->WaitExit(15);
  }
  // File > Save As... onto a file that exists: the name, then "Y" to overwrite.
  void SaveAsOver(const std::string& name) {
    SaveAs(name);
    term_->WaitForText("File exists.  Overwrite? (Y/N)", 5);
    term_->Send("y");
    term_->WaitQuiet(0.3);
  }

  std::string InfoPanel() const { return term_->Text(49) + "\n" + term_->Text(50); }

 private:
  std::unique_ptr<PtyTerminal> term_;
};

}  // namespace tw::test
