/*
 * Carries a replacement in progress from its start to a commit or a discard, leaving the file work
 * to Dos. A set dos_ means Discard still has something to hand to AbortReplace, and a non-empty
 * tempPath_ means a commit is still possible.
 */
#include "platform/ReplacementFile.h"

#include "platform/Dos.h"
#include "platform/RuntimeError.h"

namespace tw {

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
  if (this != &other) {
    // The replacement held so far must be aborted before its handle and path are overwritten, or
    // nothing would refer to them any more.
    Discard();
    dos_ = std::exchange(other.dos_, nullptr);
    handle_ = std::exchange(other.handle_, -1);
    tempPath_ = std::exchange(other.tempPath_, {});
    target_ = std::exchange(other.target_, {});
  }
  return *this;
}

void ReplacementFile::Commit() {
  if (!dos_ || tempPath_.empty()) throw RuntimeError(ErrorNumber::kBadFileNameOrNumber, "no replacement in progress");
  dos_->CommitReplace(*this, Dos::CommitMode::kReplace);
}

DosFile ReplacementFile::CommitKeepingOpen() {
  if (!dos_ || tempPath_.empty()) throw RuntimeError(ErrorNumber::kBadFileNameOrNumber, "no replacement in progress");
  dos_->CommitReplace(*this, Dos::CommitMode::kKeepOpen);
  // The exchange leaves -1 here, so the handle has one owner, the DosFile.
  return DosFile(*dos_, std::exchange(handle_, -1));
}

DosFile ReplacementFile::CommitKeepingOpenIfAbsent() {
  if (!dos_ || tempPath_.empty()) throw RuntimeError(ErrorNumber::kBadFileNameOrNumber, "no replacement in progress");
  Dos& dos = *dos_;
  if (!dos.CommitReplace(*this, Dos::CommitMode::kKeepOpenIfAbsent)) {
    // With dos_ null, the destructor's Discard does not abort a second time.
    dos_ = nullptr;
    return {};
  }
  return DosFile(dos, std::exchange(handle_, -1));
}

void ReplacementFile::Discard() noexcept {
  if (!dos_) return;
  dos_->AbortReplace(*this);
  dos_ = nullptr;
}

}  // namespace tw
