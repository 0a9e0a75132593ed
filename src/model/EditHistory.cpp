/*
 * Keeps the song's undo and redo steps as whole copies, and turns the module file's identity into
 * a text record and back. Every state of the song gets a number; an undo or redo swaps the present
 * bytes, module and number with those of a stored step. Whether the song is unsaved follows from
 * comparing the present number with the one its module remembers, so bytes are never compared.
 */
#include "model/EditHistory.h"

#include <sstream>
#include <utility>

namespace tw {

namespace {
constexpr const char* kRecordMark = "TWM1";
}  // namespace

std::string EncodeModuleRecord(const ModuleOnDisk& module) {
  if (module.name.empty() || module.name[0] != '/') return "";
  std::ostringstream out;
  out << kRecordMark;
  // Without a stamp the first line is the mark alone, which decodes to a module without a stamp.
  if (module.stamp)
    out << ' ' << module.stamp->device << ' ' << module.stamp->inode << ' ' << module.stamp->size << ' '
        << module.stamp->modifiedNs;
  out << '\n' << module.name;
  return out.str();
}

std::optional<ModuleOnDisk> DecodeModuleRecord(const std::string& text) {
  const size_t newline = text.find('\n');
  if (newline == std::string::npos) return std::nullopt;
  std::istringstream first(text.substr(0, newline));
  std::string mark;
  if (!(first >> mark) || mark != kRecordMark) return std::nullopt;
  ModuleOnDisk module;
  // Only the first line break separates, so a name that itself contains line breaks comes back
  // whole.
  module.name = text.substr(newline + 1);
  if (module.name.empty() || module.name[0] != '/' || module.name.find('\0') != std::string::npos)
    return std::nullopt;
  FileStamp stamp;
  // The four numbers count together: if one is missing or unreadable the record still holds, but
  // without a stamp.
  if (first >> stamp.device >> stamp.inode >> stamp.size >> stamp.modifiedNs) module.stamp = stamp;
  return module;
}

void EditHistory::Start(std::shared_ptr<ModuleOnDisk> module, bool saved) {
  undo_.clear();
  redo_.clear();
  bytes_ = 0;
  module_ = module ? std::move(module) : std::make_shared<ModuleOnDisk>();
  // The counter is not set back here, so a number from the previous song can't match a state of
  // this one.
  state_ = nextState_++;
  if (saved)
    MarkSaved();
  else
    MarkUnsaved();
}

// From saved state 1 an edit leads to state 2. Undoing returns to 1, which is saved again; a new
// edit then becomes 3, not 2, so it can't be mistaken for the dropped redo state.
void EditHistory::Record(std::vector<uint8_t> before, std::shared_ptr<ModuleOnDisk> nextModule, bool nextSaved) {
  for (const Step& s : redo_) bytes_ -= s.bytes.size();
  redo_.clear();
  bytes_ += before.size();
  // The step must take the old module and state before the lines below replace them.
  undo_.push_back(Step{std::move(before), module_, state_});
  state_ = nextState_++;
  if (nextModule) {
    module_ = std::move(nextModule);
    if (nextSaved) MarkSaved();
  }
  Trim();
}

void EditHistory::Undone(std::vector<uint8_t> current) {
  if (undo_.empty()) return;
  Step back = std::move(undo_.back());
  undo_.pop_back();
  // bytes_ counts both stacks, so the step taken off leaves the sum and the copy going to the
  // other stack enters it.
  bytes_ -= back.bytes.size();
  bytes_ += current.size();
  redo_.push_back(Step{std::move(current), module_, state_});
  module_ = std::move(back.module);
  state_ = back.state;
  Trim();
}

void EditHistory::Redone(std::vector<uint8_t> current) {
  if (redo_.empty()) return;
  Step forward = std::move(redo_.back());
  redo_.pop_back();
  bytes_ -= forward.bytes.size();
  bytes_ += current.size();
  undo_.push_back(Step{std::move(current), module_, state_});
  module_ = std::move(forward.module);
  state_ = forward.state;
  Trim();
}

void EditHistory::Trim() {
  auto over = [&] { return undo_.size() + redo_.size() > kMaxSteps || bytes_ > kMaxBytes; };
  // With 100 undo steps and 1 redo step, the oldest undo step goes first. Redo steps are dropped
  // only once a single undo step or none is left.
  while (over() && undo_.size() > 1) {
    bytes_ -= undo_.front().bytes.size();
    undo_.pop_front();
  }
  while (over() && redo_.size() > 1) {
    bytes_ -= redo_.front().bytes.size();
    redo_.pop_front();
  }
  // A single step over the byte bound on each side is kept: one module.
}

}  // namespace tw
