#pragma once
// What differs between Windows and here: where the libraries of dll.cmp go,
// how a library is asked to register itself, and the OS calls behind them.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "common/files.h"
#include "common/reasons.h"
#include "common/result.h"
#include "updater/starter.h"

namespace pmsi::updater {

// Windows: the system directory. Here: the product folder (absolute), where the
// programs load their libraries from.
std::string library_directory(std::string_view product_dir);

// Windows: rundll32 with "SYSDIR\line,DLLRegisterServer" in SYSDIR\.
// Here: our rundll (in tool_dir, beside Setup) with "DIR/line,DLLRegisterServer".
Command registration_command(std::string_view library_dir, std::string_view line, std::string_view tool_dir);

// Starts programs for real, hidden. Windows: through the shell, not waited
// for. Here: without a shell, waited for at most `limit`; a program that
// exits with another code than 0, is killed, or is still running at the limit
// (it is then killed) gives an error with what it wrote on its standard error.
class SystemStarter : public Starter {
 public:
  explicit SystemStarter(std::chrono::milliseconds limit = std::chrono::seconds(60)) : limit_(limit) {}
  Status start(const Command& command) override;

 private:
  std::chrono::milliseconds limit_;
};

}  // namespace pmsi::updater
