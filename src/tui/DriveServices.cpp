#include "tui/DriveServices.h"

namespace tw {

void SelectDrive(Pc&, const std::string&) {}

std::string CurrentDirectory(Pc& pc) { return pc.dos.CurrentDirectory(); }

bool DriveExists(Pc&, const std::string&) { return false; }

bool FileExists(Pc& pc, const std::string& name) {
  if (name.empty()) return false;
  std::string n = name;
  for (const char* tail : {"/NUL", "\\NUL"}) {
    size_t len = 4;
    if (n.size() >= len && n.compare(n.size() - len, len, tail) == 0) {
      std::string dir = n.substr(0, n.size() - len);
      return pc.dos.IsDirectory(dir.empty() ? "/" : dir);
    }
  }
  return pc.dos.FileExists(n);
}

std::string ListField(const std::string& name) {
  if (name.size() <= 12) return name + std::string(12 - name.size(), ' ');
  return name.substr(0, 11) + "~";
}

std::vector<ListEntry> ListDirectories(Pc& pc, size_t capacity) {
  std::vector<ListEntry> out;
  for (const FindEntry& e : pc.dos.Find("*", dosattr::kDirectory | dosattr::kHidden | dosattr::kSystem)) {
    if (out.size() >= capacity) break;
    if (e.attributes & dosattr::kDirectory) out.push_back({e.name, ListField(e.name)});
  }
  return out;
}

std::vector<ListEntry> ListFiles(Pc& pc, const std::string& pattern, size_t capacity) {
  std::vector<ListEntry> out;
  for (const FindEntry& e : pc.dos.Find(pattern, dosattr::kReadOnly | dosattr::kHidden | dosattr::kSystem)) {
    if (out.size() >= capacity) break;
    if (!(e.attributes & dosattr::kDirectory)) out.push_back({e.name, ListField(e.name)});
  }
  return out;
}

std::string TextBeforeNul(const std::string& text) {
  auto nul = text.find('\0');
  return nul == std::string::npos ? text : text.substr(0, nul);
}

std::string FileNamePart(const std::string& path) {
  auto p = path.find_last_of("/:\\");
  return p == std::string::npos ? path : path.substr(p + 1);
}

}  // namespace tw
