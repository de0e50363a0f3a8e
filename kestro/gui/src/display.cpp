/*
 * Checks, before Qt starts, whether any display can be reached, and guards Qt's messages while the
 * GUI starts. missing_display reads the environment through a GetEnv callable and returns a help
 * message when no usable platform has its display variable set. DisplayGuard installs
 * guard_handler for its lifetime, sharing g_previous and g_held with it. A fatal message about the
 * platform plugin prints help and exits at once; any other fatal message goes to the previous
 * handler. Every other message is held, then replayed after the destructor restores the previous
 * handler.
 */
#include "kestro/gui/display.h"

#include <QString>
#include <QtGlobal>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "kestro/texts.h"

namespace kestro::gui {

namespace {

// True only when the variable exists and is not empty, so an empty DISPLAY counts as unset.
bool set(const GetEnv& env, const char* name) {
  const char* value = env(name);
  return value && *value;
}

// "NAME=value" of the first variable of names that is set, for the message.
std::string named_display(const GetEnv& env) {
  // The order sets priority: with both set, the message names WAYLAND_DISPLAY. Returns empty when
  // none is set.
  for (const char* name : {"WAYLAND_DISPLAY", "DISPLAY", "QT_QPA_PLATFORM"})
    if (set(env, name)) return std::string(name) + "=" + env(name);
  return {};
}

struct HeldMessage {
  QtMsgType type;
  std::string file, function, category;
  int line;
  QString text;
};

QtMessageHandler g_previous = nullptr;
std::vector<HeldMessage> g_held;

void guard_handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg && text.contains(QStringLiteral("platform plugin"))) {
    const GetEnv env = [](const char* name) { return std::getenv(name); };
    std::string message = std::string(help_texts::kDisplayUnreachableBefore) + named_display(env) +
                          help_texts::kDisplayUnreachableAfter + help_texts::kUseTheCommandLine;
    std::fputs(message.c_str(), stderr);
    std::fflush(stderr);
    // _Exit skips destructors and atexit handlers, so messages held so far are never replayed.
    std::_Exit(kNoDisplayExit);
  }
  if (type == QtFatalMsg) {
    // Not ours to explain: said as Qt says it, which then ends the program.
    if (g_previous)
      g_previous(type, context, text);
    else
      std::fprintf(stderr, "%s\n", qPrintable(text));
    return;
  }
  // Null context fields are stored as empty strings, since std::string cannot be built from a null
  // pointer.
  g_held.push_back({type, context.file ? context.file : "", context.function ? context.function : "",
                    context.category ? context.category : "", context.line, text});
}

}  // namespace

std::optional<std::string> missing_display(const GetEnv& env) {
#ifdef _WIN32
  (void)env;
  // On Windows a display is always assumed.
  return std::nullopt;
#else
  const std::string platforms = set(env, "QT_QPA_PLATFORM") ? env("QT_QPA_PLATFORM") : "";
  if (platforms.empty()) {
    if (set(env, "DISPLAY") || set(env, "WAYLAND_DISPLAY")) return std::nullopt;
  } else {
    // For example, "wayland-egl:opt;xcb" checks "wayland-egl" against WAYLAND_DISPLAY, then "xcb"
    // against DISPLAY. Any other named platform is taken as reachable.
    std::string_view rest = platforms;
    while (!rest.empty()) {
      // find gives npos when there is no ';'; clamping to size makes the last entry the whole
      // rest.
      const std::size_t end = std::min(rest.find(';'), rest.size());
      std::string_view name = rest.substr(0, end);
      name = name.substr(0, std::min(name.find(':'), name.size()));
      // end + 1 skips the ';'; the clamp lets the last entry empty rest.
      rest.remove_prefix(std::min(end + 1, rest.size()));
      if (name == "xcb") {
        if (set(env, "DISPLAY")) return std::nullopt;
      } else if (name.substr(0, 7) == "wayland") {
        if (set(env, "WAYLAND_DISPLAY")) return std::nullopt;
      } else if (!name.empty()) {
        return std::nullopt;
      }
    }
  }
  return std::string(help_texts::kNoDisplay) + help_texts::kUseTheCommandLine;
#endif
}

DisplayGuard::DisplayGuard() {
  g_held.clear();
  g_previous = qInstallMessageHandler(guard_handler);
}

DisplayGuard::~DisplayGuard() {
  // Restoring first sends the replayed messages to the previous handler rather than back into
  // g_held.
  qInstallMessageHandler(g_previous);
  for (const HeldMessage& m : g_held) {
    const QMessageLogContext context(m.file.c_str(), m.line, m.function.c_str(), m.category.c_str());
    qt_message_output(m.type, context, m.text);
  }
  g_held.clear();
}

}  // namespace kestro::gui
