/*
 * Keeps the module being edited in a file of its own, held open through handle_, and copies it to
 * the user's file on saving. Claim or ClaimUnnamed takes the file; Write then changes it in place,
 * while the Replace family builds a new file and swaps it in. When the name in the file system is
 * lost to something else, work goes on in an unnamed file. changed_ tells whether there are edits
 * since the last save or load, and expectedLength_ what length the file should have.
 */
#include "model/WorkingCopy.h"

#include <algorithm>

#include "model/ModuleFile.h"
#include "platform/DosFile.h"
#include "platform/ReplacementFile.h"
#include "platform/RuntimeError.h"

namespace tw {

namespace {

constexpr const char* kRecordKey = "tarnwick.module";

// "a.mod" gives ".", "/a.mod" gives "/", "/x/a.mod" gives "/x".
std::string DirectoryOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Copies every byte of one open file into another, a chunk at a time.
void CopyHandle(Dos& dos, int from, int to) {
  uint64_t length = dos.Length(from);
  std::vector<uint8_t> chunk(kCopyChunk);
  for (uint64_t pos = 0; pos < length;) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(kCopyChunk, length - pos));
    size_t got = dos.Read(from, pos, chunk.data(), n);
    // A short read is no error, as the next round goes on from there; zero bytes means the source
    // shrank meanwhile, and without the throw the loop would not end.
    if (got == 0) throw RuntimeError(ErrorNumber::kInputPastEndOfFile, "shorter than it was");
    dos.Write(to, pos, chunk.data(), got);
    pos += got;
  }
}

}  // namespace

WorkingCopy::~WorkingCopy() { Close(); }

// Errors are swallowed because the destructor comes through here; handle_ is -1 afterwards, so a
// second call does nothing.
void WorkingCopy::Close() noexcept {
  if (handle_ < 0) return;
  try {
    dos_.Close(handle_);
  } catch (...) {
  }
  handle_ = -1;
}

WorkingCopy::Claimed WorkingCopy::Claim() {
  Close();
  claimed_ = unnamed_ = changed_ = false;
  expectedLength_.reset();
  record_.clear();
  bool link = dos_.IsSymbolicLink(path_);
  // A link is removed, never followed: its target lies outside the program's care.
  if (link) dos_.Delete(path_);
  // A round is repeated only when another program made the file between the failed open and the
  // commit; after three such rounds Claim gives up.
  for (int attempt = 0; attempt < 3; ++attempt) {
    DosFile held;
    try {
      held = DosFile(dos_, dos_.OpenHeld(path_));
    } catch (const RuntimeError& e) {
      if (e.Number() != ErrorNumber::kFileNotFound) throw;
    }
    if (!held) {
      // Made beside its name and locked before it takes that name, so no
      // other program ever finds it unlocked.
      ReplacementFile r = dos_.BeginReplace(path_);
      if (!dos_.TryLock(r.Handle())) throw RuntimeError(ErrorNumber::kFileAlreadyOpen, path_ + ": locked");
      // Another program made one meanwhile: look at that one instead.
      DosFile made = r.CommitKeepingOpenIfAbsent();
      if (!made) continue;
      handle_ = made.Release();
      claimed_ = true;
      expectedLength_ = 0;
      return link ? Claimed::LinkReplaced : Claimed::Fresh;
    }
    // Another program has the lock: its file is let go and this object stays unclaimed.
    if (!dos_.TryLock(held.Handle())) {
      held.Close();
      return Claimed::HeldElsewhere;
    }
    handle_ = held.Release();
    claimed_ = true;
    expectedLength_ = dos_.Length(handle_);
    // Bytes left in the file come from a run that did not discard them; Discard leaves it empty,
    // which counts as Fresh.
    return *expectedLength_ == 0 ? Claimed::Fresh : Claimed::Backup;
  }
  throw RuntimeError(ErrorNumber::kPathFileAccessError, path_ + ": keeps changing");
}

void WorkingCopy::ClaimUnnamed(const std::string& dir) {
  Close();
  handle_ = dos_.CreateUnnamed(dir);
  unnamedDir_ = dir;
  claimed_ = unnamed_ = true;
  changed_ = false;
  expectedLength_ = 0;
}

// Opens the file on first use and throws file-not-found when there is none, which Write relies on
// to create it.
int WorkingCopy::Handle() const {
  if (handle_ < 0) handle_ = dos_.OpenHeld(path_);
  return handle_;
}

bool WorkingCopy::Exists() const { return handle_ >= 0 || dos_.FileExists(path_); }

uint64_t WorkingCopy::Length() const { return dos_.Length(Handle()); }

// The buffer starts as zeros, so bytes past the end read as zero; ReadAll throws on a short read
// instead.
std::vector<uint8_t> WorkingCopy::Read(uint64_t offset, size_t n) const {
  std::vector<uint8_t> bytes(n, 0);
  dos_.Read(Handle(), offset, bytes.data(), n);
  return bytes;
}

std::vector<uint8_t> WorkingCopy::ReadAll() const {
  const int h = Handle();
  const uint64_t length = dos_.Length(h);
  std::vector<uint8_t> bytes(static_cast<size_t>(length), 0);
  const size_t got = dos_.Read(h, 0, bytes.data(), bytes.size());
  if (got != bytes.size()) throw RuntimeError(ErrorNumber::kInputPastEndOfFile, path_ + ": shorter than it was");
  return bytes;
}

// The second test catches another name for the open file, which comparing paths would miss.
bool WorkingCopy::IsCopy(const std::string& path) const {
  if (dos_.Resolve(path) == dos_.Resolve(path_)) return true;
  return handle_ >= 0 && dos_.IsSameFile(handle_, path);
}

void WorkingCopy::SetRecord(std::string text) {
  record_ = std::move(text);
  if (handle_ >= 0) dos_.SetNote(handle_, kRecordKey, record_);
}

// Read from the file, not from record_, which Claim has emptied: this way the note of an earlier
// run is found.
std::optional<std::string> WorkingCopy::Record() const {
  if (handle_ < 0) return std::nullopt;
  return dos_.Note(handle_, kRecordKey);
}

void WorkingCopy::Write(uint64_t offset, const std::vector<uint8_t>& bytes) {
  KeepName();
  if (handle_ < 0) {
    try {
      Handle();
    } catch (const RuntimeError& e) {
      if (e.Number() != ErrorNumber::kFileNotFound) throw;
      handle_ = dos_.Open(path_, OpenMode::Create);
    }
  }
  // Read pads with zeros, so zeros written past the end would compare equal; the length test
  // catches that growth.
  if (Read(offset, bytes.size()) != bytes || Length() < offset + bytes.size()) changed_ = true;
  dos_.Write(handle_, offset, bytes.data(), bytes.size());
  dos_.Flush(handle_);
  if (expectedLength_) expectedLength_ = std::max<uint64_t>(*expectedLength_, offset + bytes.size());
}

// Puts the copy back under its name when the name no longer leads to the open file, by copying
// that file into a new one.
void WorkingCopy::KeepName() {
  if (!Named() || dos_.NamesHandle(handle_, path_)) return;
  if (dos_.HeldElsewhere(path_)) {
    // Another running program made its own copy under the name: that one is
    // left alone, and this run goes on with its copy unnamed.
    LoseName(false);
    return;
  }
  // Replace resets both values. Keeping them preserves the unsaved state, and lets SaveTo still
  // notice that the file had been cut.
  bool changed = changed_;
  std::optional<uint64_t> expected = expectedLength_;
  Replace([&](int h) { CopyHandle(dos_, handle_, h); });
  changed_ = changed;
  expectedLength_ = expected;
}

bool WorkingCopy::TakeNameLost() {
  bool lost = nameLost_;
  nameLost_ = false;
  return lost;
}

void WorkingCopy::LoseName(bool unwritable) {
  unnamed_ = true;
  nameLost_ = true;
  nameUnwritable_ = unwritable;
  unnamedDir_ = DirectoryOf(path_);
}

// Tells a failure caused by something standing under the name from others, which Replace passes
// on.
bool WorkingCopy::NameBlocked() const {
  return Named() && handle_ >= 0 && !dos_.NamesHandle(handle_, path_) &&
         (dos_.Stamp(path_).has_value() || dos_.IsSymbolicLink(path_));
}

void WorkingCopy::Replace(const std::function<void(int handle)>& fill, const std::function<void()>& check,
                          const std::optional<std::string>& record) {
  if (Named() && !dos_.NamesHandle(handle_, path_) && dos_.HeldElsewhere(path_)) LoseName(false);
  try {
    ReplaceOnce(fill, check, record);
  } catch (const RuntimeError&) {
    // Something else stands under the name and cannot be replaced (a
    // directory, a file this user may not remove): the run goes on with its
    // copy unnamed, so edits are still made and saved; only the backup is lost.
    if (!NameBlocked()) throw;
    LoseName(true);
    // fill and check may thus run twice, so both must be able to start over; CopyHandle can, as it
    // reads by position.
    ReplaceOnce(fill, check, record);
  }
}

void WorkingCopy::ReplaceOnce(const std::function<void(int handle)>& fill, const std::function<void()>& check,
                              const std::optional<std::string>& record) {
  const bool underName = !unnamed_;
  ReplacementFile named;
  DosFile unnamed;
  if (underName)
    named = dos_.BeginReplace(path_);
  else
    unnamed = DosFile(dos_, dos_.CreateUnnamed(unnamedDir_));
  const int staged = underName ? named.Handle() : unnamed.Handle();
  // The copy's file until now: closed once the new one has taken its place,
  // the copy again if anything fails before that.
  DosFile previous(dos_, handle_);
  try {
    fill(staged);
    dos_.Flush(staged);
    const std::string& note = record ? *record : record_;
    if (!note.empty()) dos_.SetNote(staged, kRecordKey, note);
    if (claimed_ && underName && !dos_.TryLock(staged)) throw RuntimeError(ErrorNumber::kFileAlreadyOpen, path_ + ": locked");
    // From here the object's own reads see the new file, so check can examine it before it takes
    // the name; a throw puts the old handle back.
    handle_ = staged;
    if (check) check();
    handle_ = underName ? named.CommitKeepingOpen().Release() : unnamed.Release();
  } catch (...) {
    handle_ = previous.Release();
    throw;
  }
  previous = DosFile();
  if (record) record_ = *record;
  // New contents count as unchanged; EditWhole sets the flag again for edits.
  changed_ = false;
  expectedLength_ = dos_.Length(handle_);
}

void WorkingCopy::ReplaceFrom(const std::string& source, const std::function<void()>& check,
                              const std::optional<std::string>& record) {
  DosFile in = DosFile::Open(dos_, source, OpenMode::Read);
  Replace([&](int h) { CopyHandle(dos_, in.Handle(), h); }, check, record);
  in.Close();
}

void WorkingCopy::ReplaceWith(const std::vector<uint8_t>& bytes) {
  Replace([&](int h) { dos_.Write(h, 0, bytes.data(), bytes.size()); });
}

void WorkingCopy::EditWhole(const std::vector<uint8_t>& bytes) {
  ReplaceWith(bytes);
  changed_ = true;
}

void WorkingCopy::SaveTo(const std::string& target) {
  KeepName();
  int h = Handle();
  // Refuses before the target is touched: if 5000 bytes are expected and 3000 remain, the user's
  // file is not replaced by the cut one.
  if (expectedLength_ && dos_.Length(h) != *expectedLength_)
    throw RuntimeError(ErrorNumber::kPathFileAccessError, path_ + ": cut or changed by another program; not saved");
  ReplacementFile out = dos_.BeginReplace(target);
  CopyHandle(dos_, h, out.Handle());
  out.Commit();
  changed_ = false;
}

// Empties the file but keeps it claimed and open for further use.
void WorkingCopy::Discard() {
  KeepName();
  dos_.Truncate(Handle(), 0);
  dos_.Flush(handle_);
  SetRecord("");
  changed_ = false;
  expectedLength_ = 0;
}

void WorkingCopy::Delete() {
  if (!claimed_) {
    Close();
    if (dos_.FileExists(path_)) dos_.Delete(path_);
    return;
  }
  // Tested while the handle is still open, so a file another program has put under the name is not
  // deleted.
  bool ours = Named() && dos_.NamesHandle(handle_, path_);
  if (ours) dos_.Delete(path_);
  Close();
  claimed_ = false;
}

}  // namespace tw
