#pragma once
// A file written beside its target and renamed over it by Commit, so the
// target is always either the old file or the whole new one. Until Commit
// succeeds nothing of it stays: a failed Commit, or the owner going without
// one, closes and removes the file beside the target. Move-only; made by
// Dos::BeginReplace.
#include <string>
#include <utility>

#include "platform/DosFile.h"

namespace tw {

class Dos;

class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile() { Discard(); }
  ReplacementFile(ReplacementFile&& other) noexcept { *this = std::move(other); }
  ReplacementFile& operator=(ReplacementFile&& other) noexcept;
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // The DOS handle to write the new contents through.
  int Handle() const noexcept { return handle_; }
  const std::string& Target() const noexcept { return target_; }
  // Writes it to disk, gives it the target's permission bits, closes it and
  // renames it over the target.
  void Commit();
  // As Commit, but the handle stays open on the file now under the target's
  // name, and is the caller's from then on.
  DosFile CommitKeepingOpen();
  // As CommitKeepingOpen, but only while no file has the target's name:
  // when one has, this one is discarded and the DosFile returned is empty.
  DosFile CommitKeepingOpenIfAbsent();
  // Closes and removes the file; the target is left as it was.
  void Discard() noexcept;

 private:
  friend class Dos;
  ReplacementFile(Dos& dos, int handle, std::string tempPath, std::string target)
      : dos_(&dos), handle_(handle), tempPath_(std::move(tempPath)), target_(std::move(target)) {}

  Dos* dos_ = nullptr;
  int handle_ = -1;
  std::string tempPath_;  // empty once renamed or removed
  std::string target_;
};

}  // namespace tw
