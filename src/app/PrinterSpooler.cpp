/*
 * Looks for an executable lpr along PATH and runs it on one file as a child process, blocking
 * until it ends.
 */
#include "app/PrinterSpooler.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "platform/RuntimeError.h"

extern char** environ;

namespace tw {

std::optional<std::string> FindPrinterSpooler() {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::stringstream dirs(path);
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // Empty PATH entries are skipped, so the current directory is not searched through them.
    if (dir.empty()) continue;
    std::string candidate = dir + "/lpr";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

void SendToPrinter(const std::string& spooler, const std::string& file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  // argv takes pointers to writable characters, so the const arguments are copied into local
  // strings that outlive the spawn call.
  std::string program = spooler, argument = file;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  int error = posix_spawn(&pid, spooler.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) throw RuntimeError(ErrorNumber::kDeviceFault, spooler + ": cannot start");
  int status = 0;
  // A signal can interrupt the wait with EINTR; waiting again is then right, as the child is still
  // to be collected.
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) throw RuntimeError(ErrorNumber::kDeviceFault, spooler + ": lost");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw RuntimeError(ErrorNumber::kDeviceFault, spooler + ": failed");
}

}  // namespace tw
