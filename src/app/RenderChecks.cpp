#include "app/RenderChecks.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <exception>
#include <string_view>

#include "model/ModuleFile.h"
#include "model/Song.h"
#include "model/TextHelpers.h"
#include "platform/Dos.h"
#include "platform/DosFile.h"
#include "platform/ErrorMessages.h"
#include "platform/RuntimeError.h"

namespace tw {

namespace {

constexpr size_t kSignatureOffset = 1080;
// Sample records whose volume (0-64) or finetune (0-15) is out of range: a
// module has none, or the odd one; random bytes make nearly all 31 of them so.
constexpr int kMostImplausibleRecords = 24;

uint8_t At(const std::vector<uint8_t>& head, size_t i) { return i < head.size() ? head[i] : uint8_t{0}; }

uint16_t WordAt(const std::vector<uint8_t>& head, size_t i) {
  return static_cast<uint16_t>(At(head, i) << 8 | At(head, i + 1));
}

bool StartsWith(const std::vector<uint8_t>& head, size_t at, std::string_view text) {
  if (head.size() < at + text.size()) return false;
  return std::equal(text.begin(), text.end(), head.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char a, uint8_t b) { return static_cast<uint8_t>(a) == b; });
}

// The first bytes of the file, at most the module header, and its length.
struct FileStart {
  std::vector<uint8_t> head;
  uint64_t length = 0;
};

FileStart ReadStart(Dos& dos, const std::string& path) {
  DosFile file(dos, dos.Open(path, OpenMode::Read));
  FileStart start;
  start.length = dos.Length(file.Handle());
  start.head.resize(static_cast<size_t>(std::min<uint64_t>(start.length, kDetectionBytes)));
  start.head.resize(dos.Read(file.Handle(), 0, start.head.data(), start.head.size()));
  return start;
}

RenderRefusal Refusal(const std::string& file, const std::exception_ptr& failure) {
  return {file, FailureMessage(failure)};
}

std::string DirectoryOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

std::optional<std::string> WhyNoSong(const std::vector<uint8_t>& head, uint64_t length) {
  if (length == 0) return "Empty file";
  const ModuleKind kind = DetectModuleKind(head, length);
  if (!kind.IsModule()) return "Not a MOD module";
  const ModuleLayout& layout = kind.layout;
  int implausible = 0;
  for (int slot = 1; slot <= layout.sampleSlots; ++slot) {
    size_t record = SampleRecordOffset(slot);
    if (At(head, record + 25) > 64 || At(head, record + 24) > 15) ++implausible;
  }
  if (implausible > kMostImplausibleRecords) return "Not a MOD module";
  int positions = std::min<int>(At(head, layout.SongLengthOffset()), kOrderPositions);
  if (positions == 0) return "No sequence position to play";
  int highest = 0;
  for (int i = 0; i < positions; ++i)
    highest = std::max<int>(highest, std::min<int>(At(head, layout.OrderOffset() + static_cast<size_t>(i)), kOrderPositions - 1));
  uint64_t sampleWords = 0;
  for (int slot = 1; slot <= layout.sampleSlots; ++slot) sampleWords += WordAt(head, SampleRecordOffset(slot) + 22);
  // The sample data follows the last pattern the sequence names.
  if (sampleWords == 0 || length <= layout.PatternOffset(highest + 1)) return "No sample data";
  return std::nullopt;
}

bool HoldsModule(const std::vector<uint8_t>& head, uint64_t length) {
  // A tag of the family, or another tracker's module.
  const ModuleKind kind = DetectModuleKind(head, length);
  if (kind.foreignFormat.ends_with(" module")) return true;
  if (kind.IsModule() && (kind.layout.channels != 4 || kind.layout.sampleSlots != 31)) return true;
  static constexpr std::array<std::string_view, 5> kFourChannelTags = {"M.K.", "M!K!", "M&K!", "FLT4", "4CHN"};
  for (std::string_view tag : kFourChannelTags)
    if (StartsWith(head, kSignatureOffset, tag)) return true;
  return !WhyNoSong(head, length).has_value();
}

bool HasModuleExtension(const std::string& name) {
  static constexpr std::array<std::string_view, 20> kExtensions = {
      ".mod", ".m15", ".nst", ".stk", ".wow", ".xm",  ".s3m", ".it",  ".mtm", ".669",
      ".med", ".ult", ".uni", ".okt", ".stm", ".far", ".ptm", ".amf", ".dbm", ".mptm"};
  std::string lower = name.substr(name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return std::any_of(kExtensions.begin(), kExtensions.end(), [&](std::string_view e) {
    return lower.size() > e.size() && lower.compare(lower.size() - e.size(), e.size(), e) == 0;
  });
}

std::optional<RenderRefusal> CheckRender(const std::string& out, const std::string& module, bool force) {
  Dos dos;
  // The module: read as the program's Open reads it (never waiting on a FIFO
  // or device), and a song.
  try {
    FileStart start = ReadStart(dos, module);
    // Another format is named as the screen program names it.
    if (const ModuleKind kind = DetectModuleKind(start.head, start.length); !kind.IsModule())
      return RenderRefusal{module, ForeignFormatMessage(FileNamePart(module), kind.foreignFormat), true};
    if (auto why = WhyNoSong(start.head, start.length)) return RenderRefusal{module, *why};
  } catch (...) {
    return Refusal(module, std::current_exception());
  }

  // The output: looked at without opening anything but a regular file.
  if (out.empty()) return RenderRefusal{out, DosErrorMessage(ErrorNumber::kBadFileName)};
  struct stat target {};
  const std::string full = dos.Resolve(out);
  const bool exists = ::stat(full.c_str(), &target) == 0;
  if (!exists) {
    int err = errno;
    // A new name: its directory must be there to take it.
    if (err == ENOENT && !dos.IsDirectory(DirectoryOf(full))) return RenderRefusal{out, DosErrorMessage(ErrorNumber::kPathNotFound)};
    if (err != ENOENT) return RenderRefusal{out, DosErrorMessage(DosErrorFromErrno(err))};
  } else {
    struct stat source {};
    if (::stat(dos.Resolve(module).c_str(), &source) == 0 && SameFile(source, target))
      return RenderRefusal{out, "Is the module being rendered"};
    if (!S_ISREG(target.st_mode)) return RenderRefusal{out, DosErrorMessage(ErrorNumber::kPathFileAccessError)};
  }
  if (force) return std::nullopt;
  const std::string landing = dos.LinkTarget(out);
  if (HasModuleExtension(out) || HasModuleExtension(landing))
    return RenderRefusal{out, "Named as a module (--force writes it all the same)"};
  if (exists) {
    try {
      FileStart start = ReadStart(dos, out);
      if (HoldsModule(start.head, start.length))
        return RenderRefusal{out, "Holds a module (--force writes over it)"};
    } catch (...) {
      // Unreadable: whether it can be replaced is the write's to say.
    }
  }
  return std::nullopt;
}

}  // namespace tw
