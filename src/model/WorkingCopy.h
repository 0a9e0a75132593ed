#pragma once
// The working copy of the open module. The program holds it open and locked
// for its whole run: every read, edit and save goes through that one open
// file, so a second program in the directory cannot take it over, a name
// removed or replaced meanwhile is put back, and a link under its name is
// never written through.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Dos.h"

namespace tw {

// Byte-addressed access to the working copy. Bytes past its end read as zero,
// so a module of any size or shape can be read.
class WorkingCopy {
 public:
  // Over the file at path, opened when first used (created at the first
  // write when missing); Claim makes it the run's own.
  WorkingCopy(Dos& dos, std::string path) : dos_(dos), path_(std::move(path)) {}
  ~WorkingCopy();
  WorkingCopy(const WorkingCopy&) = delete;
  WorkingCopy& operator=(const WorkingCopy&) = delete;

  const std::string& Path() const { return path_; }
  void SetPath(std::string path) { path_ = std::move(path); }

  enum class Claimed {
    Backup,         // a copy left by a run that did not end through Exit
    Fresh,          // nothing there (or nothing in it): an empty copy
    LinkReplaced,   // a symbolic link was there: replaced by a fresh copy, never followed
    HeldElsewhere,  // another running program holds it: left alone
  };
  // Opens and locks the copy under its name for the run, or makes it.
  Claimed Claim();
  // A copy without a name in dir, for a start directory that cannot hold one.
  void ClaimUnnamed(const std::string& dir);
  bool Named() const { return claimed_ && !unnamed_; }

  bool Exists() const;
  uint64_t Length() const;
  std::vector<uint8_t> Read(uint64_t offset, size_t n) const;
  // Every byte the copy holds.
  std::vector<uint8_t> ReadAll() const;
  // Whether path (links followed) is the copy itself, or its name.
  bool IsCopy(const std::string& path) const;
  // Writes over the copy; an edit that changes a byte marks the copy changed.
  void Write(uint64_t offset, const std::vector<uint8_t>& bytes);

  // Fills a fresh file beside the copy (fill gets its handle), lets check
  // read it as the copy, and only when both succeed puts it in the copy's
  // place; otherwise the copy is left exactly as it was.
  // record, when given, is the new file's record (see SetRecord) from the
  // start, so that it never holds the new bytes under the old record.
  void Replace(const std::function<void(int handle)>& fill, const std::function<void()>& check = {},
               const std::optional<std::string>& record = std::nullopt);
  void ReplaceFrom(const std::string& source, const std::function<void()>& check = {},
                   const std::optional<std::string>& record = std::nullopt);
  void ReplaceWith(const std::vector<uint8_t>& bytes);
  // An edit that rewrites the whole copy (a sample erased or loaded): replaced
  // at once or not at all, and counted as an unsaved edit.
  void EditWhole(const std::vector<uint8_t>& bytes);
  // Copies the copy onto target (replaced whole, or left as it was).
  void SaveTo(const std::string& target);
  // Empties the copy ("N" to the backup question).
  void Discard();
  // Exit: the copy's name is removed, when it is still the copy's.
  void Delete();

  // A line or two kept with the copy's file, never in its bytes (see
  // Dos::SetNote): which module it holds, so that a backup left by a crash
  // can tell. Kept across every replacement of the copy.
  void SetRecord(std::string text);
  std::optional<std::string> Record() const;

  // Edits accepted since the last open or save.
  bool Changed() const { return changed_; }
  void SetChanged(bool changed) { changed_ = changed; }
  // True once after the copy's name was taken by another running program.
  bool TakeNameLost();
  // Puts the copy back under its name when that no longer names it, so the
  // backup a crash leaves holds what the program holds.
  void KeepName();

 private:
  int Handle() const;
  void Close() noexcept;

  Dos& dos_;
  std::string path_;
  mutable int handle_ = -1;
  bool claimed_ = false;
  bool unnamed_ = false;
  bool changed_ = false;
  bool nameLost_ = false;
  std::string unnamedDir_;
  std::string record_;
  // The length the copy had when it was filled (and grew to by edits): a copy
  // of another length was cut or changed behind the program's back.
  std::optional<uint64_t> expectedLength_;
};

}  // namespace tw
