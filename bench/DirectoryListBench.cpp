// How long the file dialog takes to list a large directory (every entry, no
// cap): 1,000 modules and 200 subdirectories, as the dialog lists them on
// opening and after each change of directory; and what holding the working
// copy costs per edit (the check that its name is still its own).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "model/WorkingCopy.h"
#include "platform/Pc.h"
#include "tui/DriveServices.h"

namespace tw {
namespace {

namespace fs = std::filesystem;

struct LargeDirectory {
  fs::path path;
  explicit LargeDirectory(int files, int dirs) {
    std::string tmpl = (fs::temp_directory_path() / "tarnwick-bench-XXXXXX").string();
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    path = ::mkdtemp(buf.data());
    for (int i = 0; i < files; ++i) {
      std::FILE* f = std::fopen((path / ("m" + std::to_string(1000 + i) + ".mod")).c_str(), "wb");
      if (f) std::fclose(f);
    }
    for (int i = 0; i < dirs; ++i) fs::create_directory(path / ("d" + std::to_string(100 + i)));
  }
  ~LargeDirectory() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

void ListLargeDirectory(benchmark::State& state) {
  LargeDirectory dir(1000, 200);
  const fs::path old = fs::current_path();
  fs::current_path(dir.path);
  VirtualClock clock;
  Pc pc(clock);
  size_t entries = 0;
  for (auto _ : state) {
    entries = ListFiles(pc, "*.MOD", SIZE_MAX).size() + ListDirectories(pc, SIZE_MAX).size();
    benchmark::DoNotOptimize(entries);
  }
  fs::current_path(old);
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(ListLargeDirectory)->Unit(benchmark::kMillisecond);

void EditThroughTheHeldCopy(benchmark::State& state) {
  LargeDirectory dir(0, 0);
  Dos dos;
  WorkingCopy copy(dos, (dir.path / "TARNWICK.$$$").string());
  copy.Claim();
  copy.ReplaceWith(std::vector<uint8_t>(2108, 0));
  std::vector<uint8_t> title(20, 'a');
  for (auto _ : state) {
    title[0] = static_cast<uint8_t>('a' + state.iterations() % 26);
    copy.Write(0, title);
  }
}
BENCHMARK(EditThroughTheHeldCopy)->Unit(benchmark::kMicrosecond);

void KeepNameWhenNothingChanged(benchmark::State& state) {
  LargeDirectory dir(0, 0);
  Dos dos;
  WorkingCopy copy(dos, (dir.path / "TARNWICK.$$$").string());
  copy.Claim();
  copy.ReplaceWith(std::vector<uint8_t>(2108, 0));
  for (auto _ : state) copy.KeepName();
}
BENCHMARK(KeepNameWhenNothingChanged)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tw

BENCHMARK_MAIN();
