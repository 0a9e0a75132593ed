#pragma once
// The int 21h services the program uses, over POSIX: files with byte-addressed
// reads and writes, find first / next with DOS wildcards, the current
// directory, delete, the command tail, console output and the command
// interpreter. Failures raise RuntimeError with the DOS error number.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ErrorNumber.h"
#include "platform/FileDescriptor.h"

namespace tw {

class ReplacementFile;

namespace dosattr {
constexpr uint8_t kReadOnly = 0x01;
constexpr uint8_t kHidden = 0x02;
constexpr uint8_t kSystem = 0x04;
constexpr uint8_t kDirectory = 0x10;
}  // namespace dosattr

struct FindEntry {
  std::string name;  // the full name as the file system has it
  uint8_t attributes = 0;
  uint64_t size = 0;
};

enum class OpenMode { Read, ReadWrite, Create };

// What tells one state of a file on disk from another: which file it is, its
// size and when it was last written. Another program's save changes at least one.
struct FileStamp {
  uint64_t device = 0;
  uint64_t inode = 0;
  uint64_t size = 0;
  int64_t modifiedNs = 0;
  bool operator==(const FileStamp&) const = default;
};

class Dos {
 public:
  // The current directory starts as the process's (or as given) and is this
  // Dos's own from then on: the process's directory is never changed, so two
  // PCs in one process keep theirs apart.
  Dos();
  explicit Dos(std::string directory);
  ~Dos();
  Dos(const Dos&) = delete;
  Dos& operator=(const Dos&) = delete;

  // Files. Handles stay valid until Close; the destructor closes the rest.
  int Open(const std::string& path, OpenMode mode);
  // Reads up to n bytes at offset; returns how many there were (fewer at the end).
  size_t Read(int handle, uint64_t offset, void* data, size_t n);
  void Write(int handle, uint64_t offset, const void* data, size_t n);
  uint64_t Length(int handle);
  void Flush(int handle);
  void Close(int handle);

  // A file beside target that its Commit renames over the target with the
  // target's permission bits (see ReplacementFile.h).
  ReplacementFile BeginReplace(const std::string& target);

  // Where a save to path lands: a symbolic link there is followed to the file
  // it names (a dangling one to the name it points at), so the link stays.
  std::string LinkTarget(const std::string& path) const;

  // A file held for a whole run. OpenHeld opens an existing regular file for
  // reading and writing without following a symbolic link (error 75 for a
  // link, 53 when there is nothing); TryLock takes an exclusive advisory lock
  // and answers false when another open file holds it; NamesHandle tells
  // whether path is still the name of the handle's file.
  int OpenHeld(const std::string& path);
  bool TryLock(int handle);
  bool NamesHandle(int handle, const std::string& path) const;
  // Whether path names a regular file that another program holds locked.
  bool HeldElsewhere(const std::string& path) const;
  // A nameless file in dir, gone when closed.
  int CreateUnnamed(const std::string& dir);
  void Truncate(int handle, uint64_t length);
  // The stamp of the file path names (links followed); none when nothing is there.
  std::optional<FileStamp> Stamp(const std::string& path) const;
  // Whether path (links followed) names the handle's file: another name or link of it counts.
  bool IsSameFile(int handle, const std::string& path) const;
  // A short note kept with an open file itself (an extended attribute), for
  // the program's own use; file systems without them keep nothing: SetNote
  // then does nothing and Note gives none. An empty text removes the note.
  void SetNote(int handle, const std::string& key, const std::string& text) noexcept;
  std::optional<std::string> Note(int handle, const std::string& key) const;
  bool IsSymbolicLink(const std::string& path) const;

  // Find first / next over one directory. The pattern is a path whose last part
  // may hold the wildcards * and ?; names compare without regard to case.
  // Hidden files are the dot files. Entries come sorted without regard to case,
  // with ".." first; "." is left out.
  std::vector<FindEntry> Find(const std::string& pattern, uint8_t attributes) const;
  bool FileExists(const std::string& pattern) const;
  bool IsDirectory(const std::string& path) const;
  // Something that exists under the name but is neither a file nor a
  // directory: a FIFO, a device or a socket.
  bool IsSpecialFile(const std::string& path) const;

  // An absolute path; every relative path the services take is resolved against it.
  const std::string& CurrentDirectory() const { return directory_; }
  void ChangeDirectory(const std::string& path);
  // A path as the services reach it: relative ones under the current directory.
  std::string Resolve(const std::string& path) const;
  // When the current directory was removed, changes to the nearest existing
  // parent of the last one known; returns whether it had to.
  bool RecoverCurrentDirectory();
  void Delete(const std::string& path);

  const std::string& CommandTail() const { return commandTail_; }
  void SetCommandTail(std::string tail) { commandTail_ = std::move(tail); }

  // Character output: BEL rings the host's bell; other text is not shown.
  void ConsoleOut(const std::string& text);
  // Runs the command interpreter (COMSPEC, else SHELL, else /bin/sh) and waits;
  // the host starts it in the current directory.
  int RunShell(const std::string& banner);
  static std::string ShellProgram();

  // Segment of an interrupt vector: non-zero for int 33h when a mouse driver is in.
  uint16_t InterruptVectorSegment(int number) const;

  // Host hooks.
  void SetBell(std::function<void()> bell) { bell_ = std::move(bell); }
  void SetShellRunner(std::function<int(const std::string& program, const std::string& banner)> run) {
    shell_ = std::move(run);
  }
  void SetMouseVector(bool installed) { mouseVector_ = installed; }

  // Fault injection for tests: after this many more bytes, writes fail as on a full disk.
  void SetWriteBudget(std::optional<uint64_t> bytes) { writeBudget_ = bytes; }
  // Fault injection for tests: reads fail with this DOS error number.
  void SetReadFailure(std::optional<ErrorNumber> errorNumber) { readFailure_ = errorNumber; }

  static bool WildcardMatch(const std::string& pattern, const std::string& name);
  // Joins a directory and a name with exactly one "/".
  static std::string JoinPath(const std::string& dir, const std::string& name);

 private:
  friend class ReplacementFile;
  int Fd(int handle) const;
  // Gives an open descriptor its DOS handle.
  int Adopt(FileDescriptor fd);
  // keepOpen: the handle stays open (and valid) on the file now under the target's name.
  enum class CommitMode { kReplace, kKeepOpen, kKeepOpenIfAbsent };
  // False only for kKeepOpenIfAbsent when the target exists: the file is then discarded.
  bool CommitReplace(ReplacementFile& r, CommitMode mode);
  void AbortReplace(ReplacementFile& r) noexcept;

  std::map<int, FileDescriptor> handles_;  // DOS handle -> its descriptor
  int nextHandle_ = 5;
  std::string commandTail_;
  std::function<void()> bell_;
  std::function<int(const std::string&, const std::string&)> shell_;
  bool mouseVector_ = false;
  std::optional<uint64_t> writeBudget_;
  std::optional<ErrorNumber> readFailure_;
  std::string directory_;  // absolute
};

}  // namespace tw
