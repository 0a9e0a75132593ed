/*
 * Serves the program's file, directory and console requests through Linux system calls, and
 * reports failures as RuntimeError with a number mapped from errno. Relative paths are resolved
 * against directory_, so moving about never touches the process's own current directory. Open
 * files sit in handles_, which owns their descriptors; callers hold only the numbers that Adopt
 * gives out. A whole-file save goes through BeginReplace, writes to the handle it gives, then
 * CommitReplace, or AbortReplace to drop it, so the target changes only in the final step.
 */
#include "platform/Dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "platform/ReplacementFile.h"
#include "platform/RuntimeError.h"

namespace tw {

// Many errno values share one number, so a caller cannot get the errno back from it; Fail adds the
// system's own text to the message for that reason.
ErrorNumber DosErrorFromErrno(int err) {
  using enum ErrorNumber;
  switch (err) {
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case ENOSPC: return kDiskFull;
    case EDQUOT: return kDiskFull;
    case EACCES: return kPermissionDenied;
    case EPERM: return kPermissionDenied;
    case EROFS: return kPermissionDenied;
    case EMFILE: return kTooManyFiles;
    case ENFILE: return kTooManyFiles;
    case EIO: return kDeviceIoError;
    case EISDIR: return kPathFileAccessError;
    case EEXIST: return kFileAlreadyExists;
    case ENAMETOOLONG: return kBadFileName;
    case EINVAL: return kBadFileNameOrNumber;
    case EBADF: return kBadFileNameOrNumber;
    case EXDEV: return kRenameAcrossDisks;
    case ENOMEM: return kOutOfMemory;
    case ENXIO: return kDeviceUnavailable;
    case ENODEV: return kDeviceUnavailable;
    case EBUSY: return kPathFileAccessError;
    case EFBIG: return kDiskFull;
    case EAGAIN: return kFileAlreadyOpen;  // a lock held by another program
    case ETIMEDOUT: return kDeviceTimeout;
    case ENOMEDIUM: return kDiskNotReady;
    case EMEDIUMTYPE: return kDiskMediaError;
    default: return kPathFileAccessError;  // ELOOP, ETXTBSY, ENOTEMPTY, ESPIPE and the rest
  }
}

namespace {

[[noreturn]] void Fail(int err, const std::string& what) {
  throw RuntimeError(DosErrorFromErrno(err), what + ": " + std::strerror(err));
}

// Works on the text alone: "a/b" gives "a", "/a" gives "/", and a bare "a" gives ".".
std::string ParentOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A failure on a path: a missing directory on the way is "Path not found",
// not "File not found".
// full is path as reached, under the current directory.
[[noreturn]] void FailOnPath(int err, const std::string& path, const std::string& full) {
  // Looks under full, since a relative path would be tested against the process's directory. For
  // "x/song" with no directory x the error is kPathNotFound; with x present it stays
  // kFileNotFound.
  if (err == ENOENT && !DirectoryExists(ParentOf(full))) throw RuntimeError(ErrorNumber::kPathNotFound, path + ": path not found");
  Fail(err, path);
}

std::string Lower(std::string s) {
  // The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
  // char can have above 7Fh.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

namespace {

std::string ProcessDirectory() {
  std::vector<char> buf(4096);
  // ERANGE means only that the buffer is too small, so it is doubled and the call repeated.
  while (!::getcwd(buf.data(), buf.size())) {
    // Started in a removed directory: the root is the one sure to be there.
    if (errno != ERANGE) return "/";
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

}  // namespace

Dos::Dos() : Dos(ProcessDirectory()) {}

Dos::Dos(std::string directory) : directory_(std::move(directory)) {
  // Keeps directory_ absolute from the start, which Resolve and the upward walk in
  // RecoverCurrentDirectory depend on. An empty argument becomes the process's directory, since
  // JoinPath returns the other side when one is empty.
  if (directory_.empty() || directory_[0] != '/') directory_ = JoinPath(ProcessDirectory(), directory_);
}

std::string Dos::Resolve(const std::string& path) const {
  // An empty path stays empty, so that a system call fails on it instead of acting on the current
  // directory.
  if (path.empty() || path[0] == '/') return path;
  return JoinPath(directory_, path);
}

Dos::~Dos() = default;

// The descriptor returned still belongs to handles_: use it for the call at hand, and do not close
// or keep it.
int Dos::Fd(int handle) const {
  auto it = handles_.find(handle);
  if (it == handles_.end()) throw RuntimeError(ErrorNumber::kBadFileNameOrNumber, "bad file handle");
  return it->second.Get();
}

// Numbers count upwards and gaps are not filled, so a handle kept after Close fails in Fd rather
// than reaching a file opened later.
int Dos::Adopt(FileDescriptor fd) {
  int h = nextHandle_++;
  handles_.emplace(h, std::move(fd));
  return h;
}

int Dos::Open(const std::string& path, OpenMode mode) {
  if (path.empty()) throw RuntimeError(ErrorNumber::kBadFileName, "empty file name");
  // Non-blocking, so that a FIFO or device under a module's name cannot hang the open.
  int flags = O_CLOEXEC | O_NONBLOCK;
  switch (mode) {
    case OpenMode::Read: flags |= O_RDONLY; break;
    case OpenMode::ReadWrite: flags |= O_RDWR; break;
    // Create empties an existing file as part of the open itself; content that must survive a
    // failed write has to go through BeginReplace instead.
    case OpenMode::Create: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
  }
  const std::string full = Resolve(path);
  FileDescriptor fd(::open(full.c_str(), flags, 0666));
  if (!fd) FailOnPath(errno, path, full);
  struct stat st {};
  // Checks the opened descriptor, not the path, so the answer is about the very file that will be
  // used. A directory opens without error for reading and is turned away here.
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) throw RuntimeError(ErrorNumber::kPathFileAccessError, path + ": not a regular file");
  ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
  return Adopt(std::move(fd));
}

// Returns less than n only at the end of the file, and leaves the rest of data untouched. For 100
// bytes at offset 1000 of a 1050-byte file, the first pread gives 50, the next gives 0, and the
// result is 50.
size_t Dos::Read(int handle, uint64_t offset, void* data, size_t n) {
  int fd = Fd(handle);
  if (readFailure_) throw RuntimeError(*readFailure_, "read: injected failure");
  size_t done = 0;
  auto* p = static_cast<uint8_t*>(data);
  while (done < n) {
    ssize_t r = ::pread(fd, p + done, n - done, static_cast<off_t>(offset + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      Fail(errno, "read");
    }
    if (r == 0) break;
    done += static_cast<size_t>(r);
  }
  return done;
}

// Loops until all n bytes are written or an error is thrown; bytes written before the error stay
// in the file.
void Dos::Write(int handle, uint64_t offset, const void* data, size_t n) {
  int fd = Fd(handle);
  const auto* p = static_cast<const uint8_t*>(data);
  size_t done = 0;
  while (done < n) {
    size_t chunk = n - done;
    // writeBudget_, when set, acts as the space left on a disk. With a budget of 10 and n of 16,
    // the first pass writes 10 bytes and the second throws kDiskFull.
    if (writeBudget_) {
      if (*writeBudget_ == 0) throw RuntimeError(ErrorNumber::kDiskFull, "write: no space left on device");
      chunk = std::min<uint64_t>(chunk, *writeBudget_);
    }
    ssize_t w = ::pwrite(fd, p + done, chunk, static_cast<off_t>(offset + done));
    if (w < 0) {
      if (errno == EINTR) continue;
      Fail(errno, "write");
    }
    // Without this a write that makes no progress would repeat for ever.
    if (w == 0) throw RuntimeError(ErrorNumber::kDiskFull, "write: nothing written");
    done += static_cast<size_t>(w);
    // Charges what was really written, which may be less than chunk.
    if (writeBudget_) *writeBudget_ -= static_cast<uint64_t>(w);
  }
}

uint64_t Dos::Length(int handle) {
  struct stat st {};
  if (::fstat(Fd(handle), &st) != 0) Fail(errno, "stat");
  return static_cast<uint64_t>(st.st_size);
}

void Dos::Flush(int handle) {
  // fsync gives EINVAL or EROFS where a file cannot be synced at all; that is not lost data, so
  // the save goes on.
  if (::fsync(Fd(handle)) != 0 && errno != EINVAL && errno != EROFS) Fail(errno, "flush");
}

// An unknown or already closed handle is ignored, unlike in the other calls, which throw through
// Fd.
void Dos::Close(int handle) {
  auto it = handles_.find(handle);
  if (it == handles_.end()) return;
  FileDescriptor fd = std::move(it->second);
  // The entry goes before the close is checked, so an error thrown below cannot leave a dead
  // handle in the table. Linux releases the descriptor even when close reports EINTR, hence no
  // retry.
  handles_.erase(it);
  if (int err = fd.Close(); err != 0 && err != EINTR) Fail(err, "close");
}

namespace {

// A save in progress writes ".tarnwick-save-<pid>-<random>.tmp" beside its
// target. One whose writer no longer runs was cut off (the program killed
// mid-save): the target was never touched, and the file is removed.
const std::string kSavePrefix = ".tarnwick-save-";

// Housekeeping only: a directory that cannot be read or a file that cannot be removed is passed
// over, and the save proceeds.
void RemoveAbandonedSaves(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  while (dirent* de = ::readdir(d)) {
    std::string name = de->d_name;
    if (name.rfind(kSavePrefix, 0) != 0) continue;
    size_t dash = name.find('-', kSavePrefix.size());
    // At most nine digits are accepted, so the number fits a pid_t and std::stol cannot overflow.
    // In ".tarnwick-save-1234-567.tmp" the digits are "1234".
    if (dash == std::string::npos || dash == kSavePrefix.size() || dash - kSavePrefix.size() > 9) continue;
    std::string digits = name.substr(kSavePrefix.size(), dash - kSavePrefix.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos) continue;
    auto pid = static_cast<pid_t>(std::stol(digits));
    // Signal 0 sends nothing and only asks whether the process exists. Only ESRCH proves it is
    // gone; EPERM means it runs under another user, so its file stays. This process's own files
    // are skipped because they may belong to a replacement still under way.
    if (pid <= 0 || pid == ::getpid() || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
    ::unlink(Dos::JoinPath(dir, name).c_str());
  }
  ::closedir(d);
}

}  // namespace

// The new file is made in the target's directory because a rename cannot cross file systems. The
// target itself is not touched here.
ReplacementFile Dos::BeginReplace(const std::string& target) {
  if (target.empty()) throw RuntimeError(ErrorNumber::kBadFileName, "empty file name");
  const std::string fullTarget = Resolve(target);
  struct stat st {};
  if (::stat(fullTarget.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) throw RuntimeError(ErrorNumber::kPathFileAccessError, target + ": is a directory");
    // Respect a read-only target: the rename would otherwise replace it.
    if (::access(fullTarget.c_str(), W_OK) != 0) Fail(errno, target);
  }
  // The temporary path stays relative when target is, and CommitReplace and AbortReplace resolve
  // it again, so directory_ must not change in between.
  std::string dir = ".";
  auto slash = target.find_last_of('/');
  if (slash != std::string::npos) dir = slash == 0 ? "/" : target.substr(0, slash);
  RemoveAbandonedSaves(Resolve(dir));
  const std::string prefix = kSavePrefix + std::to_string(::getpid()) + "-";
  std::random_device rd;
  for (int attempt = 0; attempt < 16; ++attempt) {
    std::string temp = JoinPath(dir, prefix + std::to_string(rd()) + ".tmp");
    // Made as any new file is, the kernel applying the umask: a new target keeps that mode.
    FileDescriptor fd(::open(Resolve(temp).c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!fd) {
      // O_EXCL refuses a name already in use, so another random one is tried; any other error
      // would only repeat and is reported at once.
      if (errno == EEXIST) continue;
      FailOnPath(errno, target, fullTarget);
    }
    return ReplacementFile(*this, Adopt(std::move(fd)), temp, target);
  }
  throw RuntimeError(ErrorNumber::kPathFileAccessError, "cannot make a temporary file beside " + target);
}

// Returns false only for kKeepOpenIfAbsent when the name was already taken; every other failure
// throws. In both cases the new file is dropped through AbortReplace.
bool Dos::CommitReplace(ReplacementFile& r, CommitMode mode) {
  const bool keepOpen = mode != CommitMode::kReplace;
  try {
    // The data must reach the disk before the rename, or a power cut could leave the target's name
    // on an incomplete file.
    Flush(r.handle_);
    // A replaced file keeps its own mode.
    struct stat st {};
    const std::string fullTarget = Resolve(r.target_);
    if (::stat(fullTarget.c_str(), &st) == 0 && ::fchmod(Fd(r.handle_), st.st_mode & 07777) != 0)
      Fail(errno, r.target_);
    // The handle is set to -1 before Close runs, so if Close throws, AbortReplace does not deal
    // with it a second time.
    if (!keepOpen) Close(std::exchange(r.handle_, -1));
    const std::string fullTemp = Resolve(r.tempPath_);
    if (mode == CommitMode::kKeepOpenIfAbsent) {
      // Takes the name only while nobody has it, in one step: of two programs
      // racing for it, exactly one wins.
      int rc = ::renameat2(AT_FDCWD, fullTemp.c_str(), AT_FDCWD, fullTarget.c_str(), RENAME_NOREPLACE);
      if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without the flag: a hard link fails on an existing name just as well.
        rc = ::link(fullTemp.c_str(), fullTarget.c_str());
        if (rc == 0) ::unlink(fullTemp.c_str());
      }
      if (rc != 0) {
        // errno here comes from whichever call failed last, renameat2 or link; both report a taken
        // name as EEXIST.
        if (errno != EEXIST) FailOnPath(errno, r.target_, fullTarget);
        AbortReplace(r);
        return false;
      }
    } else if (::rename(fullTemp.c_str(), fullTarget.c_str()) != 0) {
      FailOnPath(errno, r.target_, fullTarget);
    }
    // The file now bears the target's name. An empty tempPath_ tells a later AbortReplace that
    // there is nothing to remove.
    r.tempPath_.clear();
  } catch (...) {
    AbortReplace(r);
    throw;
  }
  return true;
}

// Clears each field as it deals with it, so a second call does nothing. The descriptor is dropped
// without the error check of Close, as its content is being thrown away.
void Dos::AbortReplace(ReplacementFile& r) noexcept {
  if (r.handle_ >= 0) handles_.erase(std::exchange(r.handle_, -1));
  if (!r.tempPath_.empty()) {
    ::unlink(Resolve(r.tempPath_).c_str());
    r.tempPath_.clear();
  }
}

// Returns the first path that is not a link, even when nothing exists there, so a dangling link
// yields the place where its file would be. A rename onto a link replaces the link itself, so
// saving to the file behind it needs this path.
std::string Dos::LinkTarget(const std::string& path) const {
  std::string at = path;
  // As many hops as the system itself follows; a loop of links is left to
  // fail when it is opened.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    const std::string full = Resolve(at);
    if (::lstat(full.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return at;
    // One byte more than the reported length, so a link text that fills the buffer is known to be
    // possibly cut and is not followed. Some file systems report a length of 0, hence the 255.
    std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n = ::readlink(full.c_str(), buf.data(), buf.size());
    if (n < 0 || static_cast<size_t>(n) >= buf.size()) return at;
    std::string next(buf.data(), static_cast<size_t>(n));
    // A relative link counts from the directory that holds it: "mods/a" pointing to "../b" becomes
    // "mods/../b".
    at = next[0] == '/' ? next : JoinPath(ParentOf(at), next);
  }
  return at;
}

bool Dos::IsSymbolicLink(const std::string& path) const {
  struct stat st {};
  return ::lstat(Resolve(path).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Opens an existing file for reading and writing without creating, emptying or locking it; TryLock
// is a separate step.
int Dos::OpenHeld(const std::string& path) {
  const std::string full = Resolve(path);
  FileDescriptor fd(::open(full.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd) {
    // With O_NOFOLLOW the open fails with ELOOP when the last part of the path is a link.
    if (errno == ELOOP) throw RuntimeError(ErrorNumber::kPathFileAccessError, path + ": a symbolic link");
    FailOnPath(errno, path, full);
  }
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) throw RuntimeError(ErrorNumber::kPathFileAccessError, path + ": not a regular file");
  ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
  return Adopt(std::move(fd));
}

// Does not wait: false means that another open of the file has the lock. The lock belongs to this
// open file, so it ends when the file is closed, even if the program is killed.
bool Dos::TryLock(int handle) {
  int fd = Fd(handle);
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return false;
    Fail(errno, "lock");
  }
  return true;
}

// Uses lstat, so a symbolic link leading to the held file does not count as its name, whereas
// IsSameFile follows links. Device and inode are compared together, since an inode number is
// unique only within one file system.
bool Dos::NamesHandle(int handle, const std::string& path) const {
  struct stat held {}, named {};
  if (::fstat(Fd(handle), &held) != 0 || ::lstat(Resolve(path).c_str(), &named) != 0) return false;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// A file put in place by rename has another inode, so the stamp differs even when size and time
// agree. The time is in nanoseconds: 2 s and 5 ns give 2000000005.
std::optional<FileStamp> Dos::Stamp(const std::string& path) const {
  struct stat st {};
  if (::stat(Resolve(path).c_str(), &st) != 0) return std::nullopt;
  return FileStamp{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), static_cast<uint64_t>(st.st_size),
                   static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

bool Dos::IsSameFile(int handle, const std::string& path) const {
  struct stat held {}, named {};
  if (::fstat(Fd(handle), &held) != 0 || ::stat(Resolve(path).c_str(), &named) != 0) return false;
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

// Best effort: on an unknown handle or a file system without extended attributes no note is kept
// and nobody is told. Empty text removes the note, so Note then returns nullopt.
void Dos::SetNote(int handle, const std::string& key, const std::string& text) noexcept {
  auto found = handles_.find(handle);
  if (found == handles_.end()) return;
  const std::string name = "user." + key;
  if (text.empty())
    ::fremovexattr(found->second.Get(), name.c_str());
  else
    ::fsetxattr(found->second.Get(), name.c_str(), text.data(), text.size(), 0);
}

std::optional<std::string> Dos::Note(int handle, const std::string& key) const {
  const std::string name = "user." + key;
  const int fd = Fd(handle);
  // A null buffer only asks for the size. A missing note and a file system without support both
  // give -1 and so nullopt.
  const ssize_t size = ::fgetxattr(fd, name.c_str(), nullptr, 0);
  if (size <= 0 || size > 65536) return std::nullopt;
  std::string text(static_cast<size_t>(size), '\0');
  const ssize_t got = ::fgetxattr(fd, name.c_str(), text.data(), text.size());
  if (got <= 0) return std::nullopt;
  // The note may have been shortened between the two calls; one that grew fails the second call
  // and gives nullopt.
  text.resize(static_cast<size_t>(got));
  return text;
}

// Tries the lock through a descriptor of its own, which flock treats as a separate holder, so a
// lock this program has through one of its handles also gives true. A missing file, a link or a
// file that cannot be read gives false.
bool Dos::HeldElsewhere(const std::string& path) const {
  FileDescriptor fd(::open(Resolve(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd) return false;
  struct stat st {};
  // The lock taken to look goes with the descriptor.
  return ::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0 &&
         errno == EWOULDBLOCK;
}

// O_TMPFILE makes a file with no directory entry; dir only chooses the file system. It vanishes
// when its last descriptor closes, and a file system without support makes this throw.
int Dos::CreateUnnamed(const std::string& dir) {
  FileDescriptor fd(::open(Resolve(dir).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (!fd) Fail(errno, dir);
  return Adopt(std::move(fd));
}

// A length beyond the end extends the file with zero bytes, and writeBudget_ is not charged for
// them.
void Dos::Truncate(int handle, uint64_t length) {
  if (::ftruncate(Fd(handle), static_cast<off_t>(length)) != 0) Fail(errno, "truncate");
}

bool Dos::WildcardMatch(const std::string& pattern, const std::string& name) {
  std::string p = Lower(pattern), n = Lower(name);
  // Iterative glob with backtracking on the last star.
  size_t pi = 0, ni = 0, star = std::string::npos, mark = 0;
  while (ni < n.size()) {
    // A star is always a wildcard, even over a name that holds a "*" itself.
    if (pi < p.size() && p[pi] == '*') {
      // The star first stands for nothing; mark remembers where in the name it began, so it can be
      // widened later.
      star = pi++;
      mark = ni;
    } else if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
      ++pi;
      ++ni;
    } else if (star != std::string::npos) {
      // Lets the last star swallow one more character and tries again. For "*ab" on "aab", "a"
      // matches, "b" fails on the second "a", then the star takes the first "a" and the rest fits.
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  // DOS lets "*.*" match names without a dot too.
  if (pi < p.size() && p.compare(pi, std::string::npos, ".*") == 0) pi = p.size();
  // "*.*" on "README" leaves ".*", which is accepted above, and so does "SONG.*" on "SONG";
  // "SONG.MOD" on "SONG" leaves ".mod" and fails.
  return pi == p.size();
}

// Always puts name below dir, even when name starts with a slash: "a//" and "/b" give "a/b", "/"
// and "b" give "/b".
std::string Dos::JoinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (name.empty()) return dir;
  std::string d = dir;
  while (d.size() > 1 && d.back() == '/') d.pop_back();
  size_t start = 0;
  while (start < name.size() && name[start] == '/') ++start;
  if (d == "/") return "/" + name.substr(start);
  return d + "/" + name.substr(start);
}

// Ordinary files are always listed; attributes admits directories, hidden and special files
// besides. Wildcards count only in the last part of the pattern, and a directory that cannot be
// read gives an empty list.
std::vector<FindEntry> Dos::Find(const std::string& pattern, uint8_t attributes) const {
  std::vector<FindEntry> out;
  std::string dir = ".", mask = pattern;
  auto slash = pattern.find_last_of('/');
  if (slash != std::string::npos) {
    dir = slash == 0 ? "/" : pattern.substr(0, slash);
    mask = pattern.substr(slash + 1);
  }
  if (mask.empty()) return out;
  bool wild = mask.find_first_of("*?") != std::string::npos;
  if (!wild) {
    // A plain name: the entry itself, when it exists.
    std::string full = Resolve(JoinPath(dir, mask));
    struct stat st {};
    if (::stat(full.c_str(), &st) != 0) return out;
    bool isDir = S_ISDIR(st.st_mode);
    // For a plain name only the directory bit is tested, so a dot file is found here without
    // kHidden, though a wildcard search would leave it out.
    if (isDir && !(attributes & dosattr::kDirectory)) return out;
    FindEntry e{mask, static_cast<uint8_t>(isDir ? dosattr::kDirectory : 0), static_cast<uint64_t>(st.st_size)};
    out.push_back(e);
    return out;
  }
  dir = Resolve(dir);
  DIR* d = ::opendir(dir.c_str());
  if (!d) return out;
  while (dirent* de = ::readdir(d)) {
    std::string name = de->d_name;
    if (name == ".") continue;
    if (!WildcardMatch(mask, name)) continue;
    struct stat st {};
    // Skips entries that lead nowhere, such as a dangling link or a file removed since readdir
    // returned it.
    if (::stat(JoinPath(dir, name).c_str(), &st) != 0) continue;
    uint8_t attr = 0;
    if (S_ISDIR(st.st_mode)) attr |= dosattr::kDirectory;
    // ".." is exempt, so asking for directories is enough to list the way up.
    if (name[0] == '.' && name != "..") attr |= dosattr::kHidden;
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode)) attr |= dosattr::kSystem;
    if ((attr & dosattr::kDirectory) && !(attributes & dosattr::kDirectory)) continue;
    if ((attr & dosattr::kHidden) && !(attributes & dosattr::kHidden)) continue;
    if ((attr & dosattr::kSystem) && !(attributes & dosattr::kSystem)) continue;
    out.push_back({name, attr, static_cast<uint64_t>(st.st_size)});
  }
  ::closedir(d);
  // readdir has no fixed order. ".." comes first, then names without regard to case; the exact
  // name breaks ties, so "A" and "a" always land the same way round.
  std::sort(out.begin(), out.end(), [](const FindEntry& a, const FindEntry& b) {
    if ((a.name == "..") != (b.name == "..")) return a.name == "..";
    std::string la = Lower(a.name), lb = Lower(b.name);
    return la != lb ? la < lb : a.name < b.name;
  });
  return out;
}

bool Dos::FileExists(const std::string& pattern) const {
  // kDirectory is left out, so a directory alone does not count as a file. Wildcards are allowed,
  // and one match is enough.
  return !Find(pattern, dosattr::kReadOnly | dosattr::kHidden | dosattr::kSystem).empty();
}

bool Dos::IsDirectory(const std::string& path) const {
  struct stat st {};
  return ::stat(Resolve(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Dos::IsSpecialFile(const std::string& path) const {
  struct stat st {};
  return ::stat(Resolve(path).c_str(), &st) == 0 && !S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode);
}

void Dos::ChangeDirectory(const std::string& path) {
  if (path.empty()) throw RuntimeError(ErrorNumber::kPathNotFound, "empty path: path not found");
  // The name as the system resolves it (links followed, ".." taken physically),
  // as a change of the process's directory would have found it.
  char* real = ::realpath(Resolve(path).c_str(), nullptr);
  if (!real) {
    if (errno == ENOENT || errno == ENOTDIR) throw RuntimeError(ErrorNumber::kPathNotFound, path + ": path not found");
    Fail(errno, path);
  }
  std::string dir = real;
  std::free(real);
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) Fail(errno, path);
  if (!S_ISDIR(st.st_mode)) throw RuntimeError(ErrorNumber::kPathNotFound, path + ": path not found");
  // Entering a directory needs search permission on it.
  if (::access(dir.c_str(), X_OK) != 0) Fail(errno, path);
  // Set only after every check has passed, so a failed change leaves the program where it was.
  directory_ = dir;
}

// Returns true only when it had to move. With "/a/b/c" current and only "/a" left, the walk stops
// at "/a"; at worst it ends at "/".
bool Dos::RecoverCurrentDirectory() {
  if (DirectoryExists(directory_)) return false;
  std::string dir = directory_;
  while (dir != "/") {
    dir = ParentOf(dir);
    if (DirectoryExists(dir)) break;
  }
  directory_ = dir;
  return true;
}

// Removes the name only: a link goes without its target, and a file still open stays usable
// through its handle.
void Dos::Delete(const std::string& path) {
  if (::unlink(Resolve(path).c_str()) != 0) Fail(errno, path);
}

void Dos::ConsoleOut(const std::string& text) {
  // Only bell characters have an effect here, one call of bell_ for each; the other text is not
  // shown.
  for (char c : text)
    if (c == '\a' && bell_) bell_();
}

std::string Dos::ShellProgram() {
  // COMSPEC wins over SHELL, and a variable set to nothing counts as unset.
  for (const char* var : {"COMSPEC", "SHELL"})
    if (const char* v = std::getenv(var); v && *v) return v;
  return "/bin/sh";
}

int Dos::RunShell(const std::string& banner) {
  // -1 tells the caller that no shell_ was installed and nothing was run.
  if (!shell_) return -1;
  return shell_(ShellProgram(), banner);
}

uint16_t Dos::InterruptVectorSegment(int number) const {
  // Interrupt 33h belongs to the mouse driver; a zero segment tells the program that none is
  // loaded.
  if (number == 0x33) return mouseVector_ ? 0xC800 : 0;
  return 0xF000;
}

}  // namespace tw
