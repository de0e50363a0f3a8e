#pragma once
// What the Bilan window and its page share beyond their texts.
#include <string>

namespace kestro::gui::detail {

// Text read from a launch's files as UTF-8: valid UTF-8 stays as it is, other
// text is taken as Windows-1252, the encoding of the system's files.
std::string file_text_utf8(const std::string& text);

// A code as the report gives it: a control's number, or for a week that
// could not be grouped, its GHJ and return code ("904-96", keyed 90496).
std::string code_label_text(int code);

}  // namespace kestro::gui::detail
