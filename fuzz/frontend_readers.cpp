// The front end's readers of files it is handed: the first-line checks of the
// RHS and key files, the name rules, and the pub.key check with its length
// prefix. The first byte picks what the rest is read as.
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/export_package.h"
#include "kestro/export_steps.h"
#include "kestro/first_line.h"
#include "kestro/frontend.h"
#include "support.h"

namespace {

void check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  const fuzz::fs::path file = fuzz::scratch() / "input";
  switch (data[0] % 3) {
    case 0: {
      // The first line ends at the first CR; a lone LF does not end it.
      fuzz::write_file(file, body);
      const std::size_t cr = body.find('\r');
      const std::size_t length = cr == std::string::npos ? body.size() : cr;
      for (std::size_t head : {std::size_t{0}, std::size_t{12}, std::size_t{4096}}) {
        auto first = kestro::read_first_line(file.string(), head);
        check(static_cast<bool>(first));
        check(first->length == length);
        check(first->head == body.substr(0, std::min(head, length)));
      }
      break;
    }
    case 1: {
      // A name as typed in the window: its base name holds no separator and
      // no dot, and comes from the name's last component.
      const std::string name = body.substr(0, 1024);
      const std::string base = kestro::base_name(name);
      check(base.find('.') == std::string::npos);
      check(base.find('/') == std::string::npos);
      check(name.find(base) != std::string::npos);
      (void)kestro::incorrect_name(name);
      break;
    }
    default: {
      // The length prefix reads what the writer wrote, and any other text as
      // its first 8 characters announce; a pub.key made as the authority's
      // tool makes it passes the export's check, and whatever the bytes, the
      // check answers.
      check(formats::read_length_prefix(formats::with_length_prefix(body)) == body);
      const std::string read = formats::read_length_prefix(body);
      const bool digits = body.size() >= 8 && body.find_first_not_of("0123456789") >= 8;
      check(digits ? read == body.substr(8, std::stoul(body.substr(0, 8))) : read.empty());
      fuzz::write_file(file, body);
      (void)kestro::public_key_file_sound(file.string());
      const std::string key = formats::public_key_file(body);
      fuzz::write_file(file, key);
      check(kestro::public_key_file_sound(file.string()) == (key.size() <= formats::kMaxPublicKeyFile));
      break;
    }
  }
  return 0;
}
