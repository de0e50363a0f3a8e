#pragma once
// What the Bilan window and its page share beyond their texts.
#include <string>

namespace kestro::gui::detail {

// Text read from a launch's files as UTF-8: valid UTF-8 stays as it is, other
// text is taken as Windows-1252, the encoding of the system's files.
std::string file_text_utf8(const std::string& text);

}  // namespace kestro::gui::detail
