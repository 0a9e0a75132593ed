#pragma once
// The song's edits, for Edit > Undo and Redo. Each step holds the working
// copy's whole bytes on one side of an edit (modules are small), so undoing
// puts the copy back exactly as it was. The history also knows which state of
// the song its module file holds, so that undoing back to what was last saved
// leaves nothing unsaved.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Dos.h"

namespace tw {

// The module file a song is saved to. Shared by every state of the song made
// while it had that file, so a Save As renames them all; File > New starts
// another.
struct ModuleOnDisk {
  std::string name;                 // NONAME.MOD (no directory) for an untitled song
  std::optional<FileStamp> stamp;   // the file as it was when opened or last saved
  std::optional<uint64_t> savedState;  // the state of the song the file holds
};

// The module file as the working copy's record keeps it (see
// WorkingCopy::SetRecord): "TWM1 device inode size time" on the first line,
// the absolute name after it. An untitled song keeps none.
std::string EncodeModuleRecord(const ModuleOnDisk& module);
// None for a text that is no such record.
std::optional<ModuleOnDisk> DecodeModuleRecord(const std::string& text);

class EditHistory {
 public:
  static constexpr size_t kMaxSteps = 100;
  static constexpr size_t kMaxBytes = size_t{64} << 20;

  struct Step {
    std::vector<uint8_t> bytes;  // the working copy's bytes in that state
    std::shared_ptr<ModuleOnDisk> module;
    uint64_t state = 0;
  };

  EditHistory() : module_(std::make_shared<ModuleOnDisk>()) {}

  // A song just opened: no steps. saved: its module file holds it (not so for
  // a recovered backup).
  void Start(std::shared_ptr<ModuleOnDisk> module, bool saved);
  // An edit was made; before is what the copy held until then. The redo steps
  // go. nextModule, when given, is the module file of the song from now on
  // (File > New); the state now held counts as saved in it when nextSaved.
  void Record(std::vector<uint8_t> before, std::shared_ptr<ModuleOnDisk> nextModule = nullptr,
              bool nextSaved = false);

  bool CanUndo() const { return !undo_.empty(); }
  bool CanRedo() const { return !redo_.empty(); }
  // The state Undo (or Redo) goes to; null when there is none.
  const Step* NextUndo() const { return undo_.empty() ? nullptr : &undo_.back(); }
  const Step* NextRedo() const { return redo_.empty() ? nullptr : &redo_.back(); }
  // The copy now holds NextUndo's (NextRedo's) bytes; current is what it
  // held until then, kept for the way back.
  void Undone(std::vector<uint8_t> current);
  void Redone(std::vector<uint8_t> current);

  ModuleOnDisk& Module() { return *module_; }
  const std::shared_ptr<ModuleOnDisk>& ModulePointer() const { return module_; }
  const ModuleOnDisk& Module() const { return *module_; }
  // The module file now holds the song as it is.
  void MarkSaved() { module_->savedState = state_; }
  // Nothing saved holds the song as it is.
  void MarkUnsaved() { module_->savedState.reset(); }
  bool Unsaved() const { return module_->savedState != state_; }

  size_t UndoSteps() const { return undo_.size(); }
  size_t RedoSteps() const { return redo_.size(); }
  size_t BytesHeld() const { return bytes_; }

 private:
  // Oldest steps first, then the furthest redo steps, while over the bounds;
  // the step next to the present always stays.
  void Trim();

  std::deque<Step> undo_;  // back: the most recent
  std::deque<Step> redo_;  // back: the next to redo
  std::shared_ptr<ModuleOnDisk> module_;
  uint64_t state_ = 0;
  uint64_t nextState_ = 1;
  size_t bytes_ = 0;
};

}  // namespace tw
