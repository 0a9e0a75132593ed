#pragma once
// The machine's printer spooler: "lpr" on PATH.
#include <optional>
#include <string>

namespace tw {

// The spooler's full path, when there is one.
std::optional<std::string> FindPrinterSpooler();
// Hands the file to the spooler and waits; its output goes nowhere (the
// screen is the program's). Raises error 25 ("Device fault") when it fails.
void SendToPrinter(const std::string& spooler, const std::string& file);

}  // namespace tw
