#pragma once
// Update sets made on the spot with libzip, folder snapshots, and the
// scripted Person and recording Starter that the core tests talk through.
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "test_support/bytes.h"
#include "test_support/scripted_person.h"
#include "test_support/temp_dir.h"
#include "updater/person.h"
#include "updater/starter.h"

namespace pmsi::updater::test {

// A test name from a case's description.
std::string case_name(const std::string& what);

using pmsi::test::read_bytes;
using pmsi::test::TempDir;
using pmsi::test::write_bytes;
bool exists(const std::string& path);
unsigned permissions(const std::string& path);  // rwx bits

struct ZipEntry {
  enum Kind { file, folder, symlink, device };
  std::string name;
  std::string data;  // symlink: its target
  Kind kind = file;
  int unix_mode = -1;   // permission bits stored with the entry; -1: none (a DOS archive)
  bool stored = false;  // no compression, so that tests can damage the data in place
};
// Every entry dated 2026-01-01 12:00 UTC: the same entries give the same bytes.
void make_zip(const std::string& path, const std::vector<ZipEntry>& entries);

// A zip archive written byte by byte, stored entries only, each followed by
// a data descriptor (flag bit 3), as streaming archivers write them.
struct DescriptorStyle {
  bool signature = true;      // the descriptor begins with PK\7\8
  bool local_values = false;  // the local header holds the CRC and sizes too, not zeros
  bool wide = false;          // sizes on 8 bytes
};
std::string zip_with_descriptors(const std::vector<std::pair<std::string, std::string>>& files,
                                 DescriptorStyle style);

// Offsets in a zip archive's bytes: an entry's central directory record (by
// its stored name) and its local header.
std::size_t central_record(const std::string& zip, const std::string& name);
std::size_t local_header(const std::string& zip, const std::string& name);
// Little-endian fields.
unsigned get_le(const std::string& bytes, std::size_t at, int width);
void put_le(std::string& bytes, std::size_t at, int width, unsigned value);
// Damages the first copy of `data` in a zip file (an entry stored, not
// compressed) so that its CRC no longer matches; false when `data` is absent.
bool damage(const std::string& zip, const std::string& data);

// Runs a program directly (no shell), waits for it and captures its output.
struct Run {
  int code = -1;  // exit code, -1 when it did not exit normally
  std::string out, err;
};
// extra_env comes before the inherited environment, so it overrides it.
// file_size_limit, when given: RLIMIT_FSIZE of the program, writes past it
// fail as on a full disk (SIGXFSZ ignored).
Run run(const std::vector<std::string>& argv, const std::string& cwd = "",
        const std::vector<std::string>& extra_env = {}, std::optional<long> file_size_limit = std::nullopt);

// Every file and folder under dir: relative path -> content, "<dir>" or
// "<link>target"; with_modes puts the permission bits in front ("0755 ").
std::map<std::string, std::string> snapshot(const std::string& dir, bool with_modes = false);

// Answers boxes from a script (ok or yes when it runs out) and logs every
// call as "box:TEXT", "panel:TEXT", "problem:TEXT", "finish:TEXT", "busy:1".
class ScriptedPerson : public ::pmsi::test::ScriptedPerson, public InstallPerson {
 public:
  std::vector<std::string> log;

  Answer ask(const Message& box) override;
  void status(const std::string& text) override { log.push_back("panel:" + text); }
  void problem(const std::string& text) override { log.push_back("problem:" + text); }
  void finish(const std::string& msg_fin) override { log.push_back("finish:" + msg_fin); }
  void busy(bool on) override { log.push_back(on ? "busy:1" : "busy:0"); }
};

class RecordingStarter : public Starter {
 public:
  std::vector<Command> started;
  bool fail = false;
  bool throws = false;  // a fault of the program itself: std::runtime_error
  Status start(const Command& command) override;
};

}  // namespace pmsi::updater::test
