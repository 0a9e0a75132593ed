// Tarnwick: opens, shows and plays MOD modules in a text-mode screen.
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>

#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TarnwickVersion.h"
#include "app/OfflinePlay.h"
#include "app/Program.h"
#include "app/RenderChecks.h"
#include "host/AudioOutput.h"
#include "host/DesktopMessage.h"
#include "host/OfflineRender.h"
#include "host/SdlLog.h"
#include "host/TerminalHost.h"
#include "host/VgaFont.h"
#include "host/WindowHost.h"
#include "platform/Clock.h"
#include "platform/Pc.h"

namespace {

constexpr const char* kUsage =
    "Usage: tarnwick [OPTION]... [MODULE]\n"
    "Open, show and play a MOD module in an 80 x 50 text screen.\n"
    "\n"
    "  --window        show the screen in a window of its own (the default when\n"
    "                  there is no terminal but a desktop)\n"
    "  --terminal      show the screen in the terminal\n"
    "  --render OUT    play MODULE into the sound file OUT (WAV, or FLAC when OUT\n"
    "                  ends in .flac) without a terminal or an audio device\n"
    "  --seconds N     with --render: stop after N seconds at the most (without\n"
    "                  it the render ends where the song ends)\n"
    "  --true          with --render: play as True Playback does\n"
    "  --force         with --render: write OUT even when it is named as a module\n"
    "                  (.mod, .xm, ...) or holds one\n"
    "  -h, --help      show this help and exit\n"
    "  -V, --version   show the version and exit\n"
    "  --              end of options: everything after it is the module name\n"
    "\n"
    "The words of MODULE are joined with single blanks, so a name with blanks\n"
    "needs no quotes. In a terminal the program needs at least 80 x 50 cells.\n";

enum class Screen { Automatic, Window, Terminal };

struct Options {
  bool help = false, version = false, truePlayback = false, force = false;
  Screen screen = Screen::Automatic;
  std::string render;
  double seconds = 0;  // no limit: the song's end
  std::string module;
  std::string error;
};

Options Parse(int argc, char** argv) {
  Options o;
  std::vector<std::string> words;
  bool optionsDone = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (!optionsDone && a.size() > 1 && a[0] == '-') {
      if (a == "--") {
        optionsDone = true;
      } else if (a == "--help" || a == "-h") {
        o.help = true;
      } else if (a == "--version" || a == "-V") {
        o.version = true;
      } else if (a == "--true") {
        o.truePlayback = true;
      } else if (a == "--force") {
        o.force = true;
      } else if (a == "--window" || a == "--terminal") {
        Screen wanted = a == "--window" ? Screen::Window : Screen::Terminal;
        if (o.screen != Screen::Automatic && o.screen != wanted) {
          o.error = "'--window' and '--terminal' cannot go together";
          return o;
        }
        o.screen = wanted;
      } else if (a == "--render" || a == "--seconds") {
        if (i + 1 >= argc) {
          o.error = "option '" + a + "' needs a value";
          return o;
        }
        std::string v = argv[++i];
        if (a == "--render") {
          o.render = v;
        } else {
          char* end = nullptr;
          o.seconds = std::strtod(v.c_str(), &end);
          if (v.empty() || *end != '\0' || !(o.seconds > 0)) {
            o.error = "'--seconds' needs a positive number of seconds, not '" + v + "'";
            return o;
          }
        }
      } else {
        o.error = "unknown option '" + a + "'";
        return o;
      }
    } else {
      words.push_back(a);
    }
  }
  for (size_t i = 0; i < words.size(); ++i) o.module += (i ? " " : "") + words[i];
  return o;
}

// Help and version go to standard output; a write that fails (a full disk, a
// closed pipe) is an error, not a success.
int WriteOut(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "tarnwick: cannot write to standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return 0;
}

int RunOnTerminal(const std::string& module, tw::SdlLog& sdlLog);

// Where the window cannot be shown: the failure told where its reader is, on
// standard error, and from the desktop in a message window as well.
int WindowFailed(const std::string& what, bool onTerminal) {
  std::fprintf(stderr, "tarnwick: %s\n", what.c_str());
  if (!onTerminal) tw::ShowDesktopMessage("Tarnwick", "Tarnwick cannot open its window:\n" + what);
  return 1;
}

int RunInWindow(const std::string& module, bool onTerminal, tw::SdlLog& sdlLog) {
  // The desktop takes the window title as UTF-8 only when the C library's
  // character type says so; a locale of another character set stays unused,
  // so bytes keep the meaning they have everywhere else in the program.
  if (std::setlocale(LC_CTYPE, "") && std::string_view(nl_langinfo(CODESET)) != "UTF-8")
    std::setlocale(LC_CTYPE, "C");
  std::optional<tw::VgaFont> font;
  try {
    font.emplace(tw::VgaFont::Load());
  } catch (const std::exception& e) {
    // Without its font the window cannot draw; a terminal shows the program all the same.
    if (!onTerminal) return WindowFailed(e.what(), false);
    std::fprintf(stderr, "tarnwick: %s: showing the program in the terminal instead\n", e.what());
    std::setlocale(LC_CTYPE, "C");
    return RunOnTerminal(module, sdlLog);
  }
  tw::RealClock clock;
  tw::Pc pc(clock);
  tw::WindowHost window(std::move(*font), {});
  try {
    window.Start();
  } catch (const std::exception& e) {
    return WindowFailed(e.what(), onTerminal);
  }
  pc.SetHost(&window);
  window.Attach(pc);
  int status = 1;
  try {
    tw::AudioOutput audio(pc);
    audio.Start();
    status = tw::RunProgram(pc, module);
    pc.SetHost(nullptr);
  } catch (const std::exception& e) {
    pc.SetHost(nullptr);
    window.Stop();
    std::fprintf(stderr, "tarnwick: %s\n", e.what());
    return 1;
  }
  window.Stop();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = Parse(argc, argv);
  if (!options.error.empty()) {
    std::fprintf(stderr, "tarnwick: %s\n%s", options.error.c_str(), kUsage);
    return 2;
  }
  if (options.help) return WriteOut(kUsage);
  if (options.version) return WriteOut(std::string("tarnwick ") + tw::kVersion + "\n");
  if (!options.render.empty()) {
    if (options.module.empty()) {
      std::fprintf(stderr, "tarnwick: --render needs a module to play\n%s", kUsage);
      return 2;
    }
    // Nothing is written before the module proves a song and the output a file it may take.
    if (auto refusal = tw::CheckRender(options.render, options.module, options.force)) {
      std::fprintf(stderr, "tarnwick: %s\n", refusal->Text().c_str());
      return 1;
    }
    return tw::RenderModule(options.render, options.module, options.seconds, &std::cerr, options.truePlayback,
                            tw::PlayModuleOffline);
  }
  if (options.force) {
    std::fprintf(stderr, "tarnwick: --force goes with --render\n%s", kUsage);
    return 2;
  }
  if (options.truePlayback) {
    std::fprintf(stderr, "tarnwick: --true goes with --render (in the program, see Configuration > True Playback)\n%s", kUsage);
    return 2;
  }
  // Before SDL is first started, by the window or the audio device.
  tw::SdlLog sdlLog;
  bool onTerminal = isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  // Started from a desktop's menu there is no terminal: the window is the screen then.
  if (options.screen == Screen::Window ||
      (options.screen == Screen::Automatic && !onTerminal && tw::WindowHost::DisplayAvailable()))
    return RunInWindow(options.module, onTerminal, sdlLog);
  if (!onTerminal) {
    std::fprintf(stderr, "tarnwick: standard input and output must be a terminal (or use --window or --render)\n");
    return 1;
  }
  return RunOnTerminal(options.module, sdlLog);
}

namespace {

int RunOnTerminal(const std::string& module, tw::SdlLog& sdlLog) {
  // Before any thread starts (the audio device's among them), so that every
  // thread inherits the mask and the host's signal thread alone takes them.
  tw::BlockTerminalSignals();
  tw::RealClock clock;
  tw::Pc pc(clock);
  tw::TerminalHost terminal;
  try {
    // Ended by a signal, the program still writes SDL's kept messages.
    terminal.Start([&sdlLog] { sdlLog.Release(); });
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tarnwick: %s\n", e.what());
    return 1;
  }
  // SDL's messages on the terminal would land on the screen: they wait until
  // the terminal is given back.
  if (isatty(STDERR_FILENO)) sdlLog.Hold();
  pc.SetHost(&terminal);
  terminal.Attach(pc);
  int status = 1;
  try {
    // The audio device opens before the card is looked for; without one the
    // program runs as on a PC without the card.
    tw::AudioOutput audio(pc);
    audio.Start([&terminal](bool audible) { terminal.SetSpeakerAudible(audible); });
    status = tw::RunProgram(pc, module);
    pc.SetHost(nullptr);
  } catch (const std::exception& e) {
    pc.SetHost(nullptr);
    terminal.Stop();
    sdlLog.Release();
    std::fprintf(stderr, "tarnwick: %s\n", e.what());
    return 1;
  }
  terminal.Stop();
  sdlLog.Release();
  return status;
}

}  // namespace
