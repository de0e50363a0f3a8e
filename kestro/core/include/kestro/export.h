#pragma once
// The export for the supervisory authority: the export window's state and
// handlers without the window. The first archive of the run's four result
// files is encrypted with a fresh random key, the key with the authority's
// public key (pub.key, see public_key_path), and both go into the
// archive sent, disk after disk on a removable medium or in volumes of a
// given size.
#include <cstdint>
#include <string>

#include "kestro/frontend.h"

namespace kestro {

// The export window's state. rha_file is the text box and rha_base its base
// name, which names the chaining files (Export::set_rha_file keeps the two
// together); key_file lives as long as the program.
struct ExportState {
  std::string rha_file;
  std::string rha_base;  // the base name of rha_file
  std::string key_file;  // aleat.sym.cle.crypt in the working directory
  // Where the archive sent is written: "a:\" on Windows; a folder the user
  // chooses elsewhere (a removable medium by default).
  std::string destination;
  // 0: the destination is a removable medium, one segment a disk, the user
  // swaps disks when asked. Otherwise the set is split into volumes of this
  // many bytes (arhssr.z01, ..., arhssr.zip) in the destination, no prompts.
  std::uint64_t volume_size = 0;
  // Removable medium only: the most one disk takes, in bytes (at least
  // 65,536); 0 = as much as the medium's free space allows.
  std::uint64_t disk_size = 0;
};

enum class ExportEnd {
  done,     // "Exportation réalisée avec succès."
  refused,  // a check refused the file, or the user stopped the export
  failed,   // a zip, encryption or file step failed
  interrupted,  // kestro-cli was interrupted (interruption()) before the new
                // set took the old one's place: the old set is whole, no
                // file of the new one is left, nor any working file
};

// The export window's Visualiser menu, in its order.
enum class ExportViewEntry {
  report,           // N.log
  format_errors,    // N.fmt.err
  sequence_errors,  // N.suite.err
  differences,      // N.dif
  chaining_report,  // N.chainage.log
  chaining_errors,  // N.chainage.err
};

class Export {
 public:
  // f gives the directories, the person's interface and the shared
  // procedures (exists, show).
  explicit Export(Frontend& f);

  ExportState& state() { return state_; }

  // The destination offered when the window opens: the first removable medium
  // mounted under /media/$USER or /run/media/$USER, else "" ("a:\" on
  // Windows).
  static std::string default_destination();

  // The window was closed and is shown again: rha_file is empty again.
  void reopen();

  // The RHA file to send, as the box holds it when "Lancer" or a menu entry
  // is chosen, typed or chosen in the dialog: rha_file and the base name of
  // its chaining files, both from this one name, so that a base left from an
  // earlier file never pairs with another one.
  void set_rha_file(const std::string& name);

  // "Parcourir..." and a double click on the RHA file's box: the dialog's
  // file through set_rha_file, "*.rha" when it is cancelled.
  void choose_rha();
  static pmsi::FileChoice rha_dialog(const std::string& start_dir);

  // "Lancer": the checks, the seal check, then the export itself.
  ExportEnd run();

  // A Visualiser menu entry of the export window.
  void view(ExportViewEntry entry);

 private:
  ExportEnd checks_then_export();

  Frontend& f_;
  ExportState state_;
};

}  // namespace kestro
