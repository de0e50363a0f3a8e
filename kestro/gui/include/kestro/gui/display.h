#pragma once
// Whether kestro can open its windows here, asked before Qt starts: a person
// without a graphical display (a terminal over ssh, a console) is told in
// French what is missing and that kestro-cli runs a launch without windows,
// instead of Qt's advice to reinstall the program.
#include <functional>
#include <optional>
#include <string>

namespace kestro::gui {

// The exit code of kestro without a display.
inline constexpr int kNoDisplayExit = 1;

// A variable of the environment, or nullptr (std::getenv in the program).
using GetEnv = std::function<const char*(const char*)>;

// What to say when Qt's platform cannot have a display here, or nothing. The
// platforms named in QT_QPA_PLATFORM (names separated by ";", options after
// ":"; X11 or Wayland when it is empty) are tried in turn: X11 ("xcb") needs
// DISPLAY, Wayland ("wayland...") WAYLAND_DISPLAY, any other (offscreen,
// vnc, eglfs...) needs nothing of the environment.
std::optional<std::string> missing_display(const GetEnv& env);

// While one lives (around QApplication's construction), Qt's fatal failure
// to start its platform, such as a display named but not answering, prints
// the French message and ends the program with kNoDisplayExit; Qt's other
// messages meanwhile are held, and handed on when it goes.
class DisplayGuard {
 public:
  DisplayGuard();
  ~DisplayGuard();
  DisplayGuard(const DisplayGuard&) = delete;
  DisplayGuard& operator=(const DisplayGuard&) = delete;
};

}  // namespace kestro::gui
