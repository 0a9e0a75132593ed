// Offline render speed, in multiples of real time, on the modules of the
// shared corpus (TARNWICK_MODS_DIR) and the demo module: the whole path of
// "--render" (working copy, upload, player in virtual time, card, resampler,
// 16-bit WAV at 48 kHz), in this process and as a whole "tarnwick --render"
// process. Each module is also rendered by xmp -d wav and openmpt123 --render
// (16-bit, 48 kHz, whole processes too) in the same run, when they are
// installed, for comparison; bench/render_vs_openmpt.sh prints them side by side.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "host/OfflineRender.h"
#include "app/OfflinePlay.h"

namespace {

namespace fs = std::filesystem;

double SecondsIn(const std::string& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (!f) return 0;
  sf_close(f);
  return static_cast<double>(info.frames) / info.samplerate;
}

void Report(benchmark::State& state, double audio) {
  state.counters["audio_s"] = benchmark::Counter(audio / static_cast<double>(std::max<int64_t>(state.iterations(), 1)));
  // Audio seconds per second of wall time.
  state.counters["x_realtime"] = benchmark::Counter(audio, benchmark::Counter::kIsRate);
}

fs::path ScratchDir() {
  fs::path dir = fs::temp_directory_path() / "tarnwick-render-bench";
  fs::create_directories(dir);
  return dir;
}

void Tarnwick(benchmark::State& state, const std::string& module) {
  const std::string out = (ScratchDir() / (fs::path(module).stem().string() + ".tarnwick.wav")).string();
  double audio = 0;
  for (auto _ : state) {
    if (tw::RenderModule(out, module, tw::kWholeSong, nullptr, false, tw::PlayModuleOffline) != 0) {
      state.SkipWithError("render failed");
      break;
    }
    audio += SecondsIn(out);
  }
  Report(state, audio);
  fs::remove(out);
}

// Runs a shell command once per iteration and counts the seconds of the file it writes.
void Command(benchmark::State& state, const std::string& command, const std::string& out, const char* who) {
  double audio = 0;
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError((std::string(who) + " failed").c_str());
      break;
    }
    audio += SecondsIn(out);
  }
  Report(state, audio);
  fs::remove(out);
}

void TarnwickProcess(benchmark::State& state, const std::string& binary, const std::string& module) {
  const std::string out = (ScratchDir() / (fs::path(module).stem().string() + ".process.wav")).string();
  Command(state, "'" + binary + "' --render '" + out + "' '" + module + "' >/dev/null 2>&1", out, "tarnwick");
}

void Xmp(benchmark::State& state, const std::string& module) {
  const std::string out = (ScratchDir() / (fs::path(module).stem().string() + ".xmp.wav")).string();
  Command(state, "xmp --quiet -d wav -f 48000 -o '" + out + "' '" + module + "' >/dev/null 2>&1", out, "xmp");
}

void OpenMpt(benchmark::State& state, const std::string& module) {
  // openmpt123 writes beside its input, so it works on a copy.
  const fs::path copy = ScratchDir() / fs::path(module).filename();
  fs::copy_file(module, copy, fs::copy_options::overwrite_existing);
  const std::string out = copy.string() + ".wav";
  Command(state,
          "openmpt123 --quiet --render --no-float --samplerate 48000 --force '" + copy.string() + "' >/dev/null 2>&1",
          out, "openmpt123");
  fs::remove(copy);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> modules;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(TARNWICK_MODS_DIR, ec)) {
    std::string ext = e.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    if (ext == ".mod") modules.push_back(e.path().string());
  }
  std::sort(modules.begin(), modules.end());
  modules.push_back(std::string(TARNWICK_SOURCE_DIR) + "/examples/demo.mod");
  const bool openmpt = std::system("command -v openmpt123 >/dev/null 2>&1") == 0;
  const bool xmp = std::system("command -v xmp >/dev/null 2>&1") == 0;
  // The program beside this benchmark's directory in the build tree.
  std::error_code exeError;
  const fs::path binary = fs::read_symlink("/proc/self/exe", exeError).parent_path().parent_path() / "tarnwick";
  const bool process = !exeError && fs::exists(binary);
  for (const std::string& m : modules) {
    if (!fs::exists(m)) continue;
    const std::string name = fs::path(m).filename().string();
    benchmark::RegisterBenchmark(("Tarnwick/" + name).c_str(), [m](benchmark::State& s) { Tarnwick(s, m); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    if (process)
      benchmark::RegisterBenchmark(("TarnwickProcess/" + name).c_str(),
                                   [m, binary](benchmark::State& s) { TarnwickProcess(s, binary.string(), m); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    if (xmp)
      benchmark::RegisterBenchmark(("Xmp/" + name).c_str(), [m](benchmark::State& s) { Xmp(s, m); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    if (openmpt)
      benchmark::RegisterBenchmark(("Openmpt123/" + name).c_str(), [m](benchmark::State& s) { OpenMpt(s, m); })
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
