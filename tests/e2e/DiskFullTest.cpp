// Save and Save As onto a disk that fills up: the box "Disk full" (61), the
// target exactly as it was, no half-written file left behind, and the program
// still running. The full disk is a small tmpfs where the test may mount one
// (as root), and a fault injected into the file layer everywhere.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/Program.h"
#include "host/HeadlessHost.h"
#include "tui/ErrorReporting.h"
#include "support/ModuleBuilder.h"
#include "support/RunningProgram.h"
#include "support/TempDir.h"

namespace tw {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::vector<uint8_t> Module(const std::string& title, uint16_t sampleWords) {
  test::ModuleBuilder b;
  b.SetTitle(title).SetSample(1, "lead", sampleWords, 0, 64, 0, 1);
  b.SetCell(0, 0, 0, 428, 1, 0, 0);
  return b.Build();
}

bool ScreenShows(const HeadlessHost& h, const std::string& text) {
  for (int row = 1; row <= 50; ++row)
    if (h.Text(row).find(text) != std::string::npos) return true;
  return false;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The files in a directory, sorted: a failed save must leave no extra one.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The program started in a fresh directory on song.mod.
class Session : public test::RunningProgram {
 public:
  explicit Session(const std::vector<uint8_t>& module) { StartOn("song.mod", module); }
  // An accepted edit, as the title dialog would write it into the working copy.
  void EditWorkingCopy(const std::vector<uint8_t>& bytes) { dir.Write("TARNWICK.$$$", bytes); }
  void Save() {
    host.AltKey('f');
    host.Type("s");
    host.RunFor(1.0);
  }
  void SaveAs(const std::string& name) {
    host.AltKey('f');
    host.Type("a");
    host.RunFor(0.5);
    host.Type(name + "\r");
    host.RunFor(1.0);
  }
  // The box is up; Enter closes it and the main screen is back and running.
  void ExpectDiskFullBox() {
    EXPECT_TRUE(ScreenShows(host, ErrorMessage(ErrorNumber{61}))) << "no \"Disk full\" box";
    host.Type("\r");
    host.RunFor(0.5);
    EXPECT_FALSE(ScreenShows(host, ErrorMessage(ErrorNumber{61})));
    EXPECT_FALSE(host.Finished()) << host.Failure();
    EXPECT_EQ(host.Text(1).substr(0, 43), "   File  Edit  Play  Samples  Configuration");
  }
};

TEST(DiskFull, TheBoxIsNumber61) { EXPECT_EQ(ErrorMessage(ErrorNumber{61}), "Disk full"); }

TEST(DiskFull, SaveWithTheFileLayerOutOfSpaceKeepsTheModule) {
  std::vector<uint8_t> original = Module("old title", 4000);
  Session s(original);
  std::vector<uint8_t> edited = Module("new title", 4000);
  s.EditWorkingCopy(edited);
  std::vector<std::string> before = Names(s.dir.Path());

  s.host.Inject([](Pc& pc) { pc.dos.SetWriteBudget(3000); });
  s.Save();
  s.ExpectDiskFullBox();
  EXPECT_EQ(s.dir.Read("song.mod"), original);
  EXPECT_EQ(Names(s.dir.Path()), before);

  // With room again the same save goes through.
  s.host.Inject([](Pc& pc) { pc.dos.SetWriteBudget(std::nullopt); });
  s.Save();
  EXPECT_FALSE(ScreenShows(s.host, ErrorMessage(ErrorNumber{61})));
  EXPECT_EQ(s.dir.Read("song.mod"), edited);
}

TEST(DiskFull, SaveAsWithTheFileLayerOutOfSpaceLeavesNewAndExistingTargetsAlone) {
  std::vector<uint8_t> module = Module("song", 4000);
  Session s(module);
  std::vector<uint8_t> other = Module("someone else's", 100);
  s.dir.Write("other.mod", other);
  std::vector<std::string> before = Names(s.dir.Path());

  s.host.Inject([](Pc& pc) { pc.dos.SetWriteBudget(1000); });
  for (const std::string target : {"new.mod", "other.mod"}) {
    SCOPED_TRACE(target);
    s.SaveAs(target);
    if (target == "other.mod") {
      ASSERT_TRUE(ScreenShows(s.host, "File exists.  Overwrite? (Y/N)"));
      s.host.Type("y");
      s.host.RunFor(1.0);
    }
    s.ExpectDiskFullBox();
  }
  EXPECT_FALSE(s.dir.Exists("new.mod"));
  EXPECT_EQ(s.dir.Read("other.mod"), other);
  EXPECT_EQ(s.dir.Read("song.mod"), module);
  EXPECT_EQ(Names(s.dir.Path()), before);
}

// Opening another module with no room left for its working copy: the song
// that was open keeps its name and its working copy, so the next Save cannot
// write it over the module that failed to open.
TEST(DiskFull, OpenWithoutRoomForTheWorkingCopyKeepsTheSongAndItsName) {
  std::vector<uint8_t> module = Module("song", 4000);
  Session s(module);
  std::vector<uint8_t> other = Module("other", 8000);
  s.dir.Write("other.mod", other);
  std::vector<std::string> before = Names(s.dir.Path());

  s.host.Inject([](Pc& pc) { pc.dos.SetWriteBudget(5000); });
  s.host.AltKey('f');
  s.host.Type("o");
  s.host.RunFor(0.5);
  s.host.Type("other.mod\r");
  s.host.RunFor(1.0);
  s.ExpectDiskFullBox();
  s.host.Inject([](Pc& pc) { pc.dos.SetWriteBudget(std::nullopt); });
  EXPECT_EQ(s.host.Text(49).substr(12, 8), "song.mod");
  EXPECT_EQ(s.dir.Read("TARNWICK.$$$"), module);
  EXPECT_EQ(Names(s.dir.Path()), before);
  s.Save();
  EXPECT_EQ(s.dir.Read("other.mod"), other);
  EXPECT_EQ(s.dir.Read("song.mod"), module);
}

// A tmpfs of 64 KB mounted for the test, nearly filled; unmounted at the end.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::string& at) : path_(at) {
    fs::create_directory(path_);
    mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k") == 0;
  }
  ~SmallFileSystem() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  bool mounted_ = false;
};

TEST(DiskFull, SaveAndSaveAsOntoAFullTmpfs) {
  // The module lives on the small file system; the program starts beside it,
  // so its working copy is on an ordinary disk and only the saves meet the full one.
  std::vector<uint8_t> original = Module("old title", 16000);  // 33 KB
  Session s(std::vector<uint8_t>{});
  SmallFileSystem small(s.dir / "small");
  if (!small.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root); the fault-injection cases cover this";
  std::string module = small.Path() + "/song.mod";
  {
    std::ofstream f(module, std::ios::binary);
    f.write(reinterpret_cast<const char*>(original.data()), static_cast<std::streamsize>(original.size()));
    ASSERT_TRUE(f.good());
  }
  {
    // Leaves about 16 KB free: less than one more copy of the module needs.
    std::ofstream filler(small.Path() + "/filler", std::ios::binary);
    std::vector<char> block(4096, 'x');
    for (int i = 0; i < 3; ++i) filler.write(block.data(), static_cast<std::streamsize>(block.size()));
    ASSERT_TRUE(filler.good());
  }
  // Open the module on the small file system through File > Open....
  s.host.AltKey('f');
  s.host.Type("o");
  s.host.RunFor(0.5);
  s.host.Type(module + "\r");
  s.host.RunFor(1.0);
  ASSERT_EQ(s.dir.Read("TARNWICK.$$$"), original);
  std::vector<uint8_t> edited = Module("new title", 16000);
  s.EditWorkingCopy(edited);
  std::vector<std::string> before = Names(small.Path());

  s.Save();
  s.ExpectDiskFullBox();
  EXPECT_EQ(ReadFile(module), original);
  EXPECT_EQ(Names(small.Path()), before);

  std::string copy = small.Path() + "/copy.mod";
  s.SaveAs(copy);
  s.ExpectDiskFullBox();
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_EQ(ReadFile(module), original);
  EXPECT_EQ(Names(small.Path()), before);
}

}  // namespace
}  // namespace tw
