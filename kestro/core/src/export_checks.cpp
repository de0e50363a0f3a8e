// The export's checks: the RHA file's seal, the archive already in the
// destination, the base name, and the zip results' messages.
#include <filesystem>

#include "common/files.h"
#include "common/paths.h"
#include "formats/export_package.h"
#include "formats/seal.h"
#include "kestro/export_steps.h"
#include "kestro/frontend.h"
#include "kestro/platform.h"
#include "kestro/texts.h"

namespace kestro {

// Returns 0 when the RHA file's seal matches the key taken from the .ano file, 1 when either file
// cannot be read, and 2 when the seal does not match. checks_then_export refuses the export on 2
// and fails it on any other non-zero value.
int check_seal(Ui& ui, const std::string& ano_path, const std::string& rha_path) {
  auto key = formats::seal_key(ano_path);
  if (!key) {
    ui.ask({kNoAccessBefore + ano_path + kNoAccessAfter, kTitleCrc, pmsi::Icon::stop, pmsi::Buttons::ok});
    return 1;
  }
  auto seal = formats::read_seal(rha_path);
  if (!seal) {
    ui.ask({kNoAccessBefore + rha_path + kNoAccessAfter, kTitleCrc, pmsi::Icon::stop, pmsi::Buttons::ok});
    return 1;
  }
  if (!formats::seal_holds(*seal, *key)) {
    ui.ask({kAnoModified, kTitleCrc, pmsi::Icon::stop, pmsi::Buttons::ok});
    return 2;
  }
  return 0;
}

namespace {

// Maps a listing failure to its export message; found, absent or any other value gets the generic
// path access text.
const char* listing_text(Listing l) {
  switch (l) {
    case Listing::bad_name:
      return kBadFileName;
    case Listing::not_ready:
      return kDeviceNotReady;
    case Listing::no_device:
      return kNoDevice;
    default:
      return kPathAccessError;
  }
}

// Keeps the path up to and including its last separator, or nothing when there is none; with '/' a
// separator, "usb/sent.zip" gives "usb/" and "sent.zip" gives "".
std::string folder_of(const std::string& path) {
  std::size_t cut = path.size();
  while (cut > 0 && !pmsi::is_separator(path[cut - 1])) --cut;
  // A bare name has no destination folder: it would land wherever the program
  // happens to run.
  return path.substr(0, cut);
}

}  // namespace

// Returns 0 when the archive is already there and 1 when it is absent from an existing folder or
// the path is empty. Returns 2 after a box says why the destination cannot be reached. run() asks
// whether to replace on 0 and stops on 2; check_destination refuses on 2.
int sent_archive_state(Ui& ui, const std::string& path) {
  if (path.empty()) return 1;
  Listing l = list_file(path);
  if (l == Listing::found) return 0;
  std::string why;
  if (l == Listing::absent) {
    // A destination folder that is not there cannot be written to: it is
    // reported here like a drive that is not ready.
    std::string folder = folder_of(path);
    // The folder is there, so an absent archive only means that nothing was sent here before.
    if (!folder.empty() && pmsi::is_directory(folder)) return 1;
    why = kPathNotFound;
  } else {
    why = listing_text(l);
  }
  ui.ask({why + " [" + path + "]", kTitleExport, pmsi::Icon::stop, pmsi::Buttons::ok});
  return 2;
}

// Both paths are resolved first, and any filesystem error counts as different files.
bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(pmsi::resolve(a), pmsi::resolve(b), ec) && !ec;
}

// The checks run in order: the destination can be reached, it can be written to, and it is not the
// working directory. The first one that fails shows its box and returns false.
bool check_destination(Ui& ui, const std::string& destination, const std::string& working_dir) {
  const std::string sent = pmsi::join(destination, formats::kSentArchive);
  if (sent_archive_state(ui, sent) == 2) return false;
  if (!pmsi::may_write_in(pmsi::resolve(destination))) {
    ui.ask({kWriteProtected, kTitle, pmsi::Icon::stop, pmsi::Buttons::ok});
    return false;
  }
  // The archive sent would take the name of the working copy, which the
  // clean-up deletes: the export would destroy what it sends.
  if (same_file(destination, working_dir)) {
    ui.ask({kDestinationIsWorkDirBefore + working_dir + kDestinationIsWorkDirAfter, kTitle, pmsi::Icon::stop,
            pmsi::Buttons::ok});
    return false;
  }
  return true;
}

// Each file the zipper reports as written must be found with exactly its recorded size, and the
// first that is not is named in the box. An empty list is reported against the sent archive's own
// path.
bool sent_set_complete(Ui& ui, const std::string& sent, const std::vector<SentFile>& files) {
  auto missing = [&](const std::string& path) {
    ui.ask(
        {kSentIncompleteBefore + path + kSentIncompleteAfter, kTitle, pmsi::Icon::stop, pmsi::Buttons::ok});
    return false;
  };
  if (files.empty()) return missing(sent);
  for (const auto& file : files) {
    const auto size = pmsi::file_size(file.path);
    if (list_file(file.path) != Listing::found || !size || *size != file.size) return missing(file.path);
  }
  return true;
}

// Codes of 0 or below, and 10, 30 and 140, give no message, so callers show nothing for them. Any
// code not listed gets a generic text that names the operation op.
std::optional<pmsi::Message> zip_message(int code, const std::string& op, bool multidisk) {
  if (code <= 0 || code == 10 || code == 30 || code == 140) return std::nullopt;
  pmsi::Icon icon = pmsi::Icon::stop;
  std::string text;
  switch (code) {
    case 40:
      text = kZipSkippedBefore + op + ".";
      icon = pmsi::Icon::exclamation;
      break;
    case 50:
      text = kZipEmpty;
      icon = pmsi::Icon::exclamation;
      break;
    case 100:
      text = kZipNotFound;
      break;
    case 110:
    case 160:
      text = kZipCorrupt;
      break;
    case 120:
      text = kZipMemoryBefore + op + ".";
      break;
    case 150:
      // In multidisk mode the full disk is the one inserted; otherwise the text names the
      // operation.
      text = multidisk ? std::string(kZipFullDiskInserted) : kZipDiskFullBefore + op + ".";
      break;
    case 180:
      text = kZipBusy;
      break;
    case 190:
      text = kZipAbortedBefore + op + kZipAbortedAfter;
      icon = pmsi::Icon::exclamation;
      break;
    case 200:
      text = kZipTestFailed;
      break;
    case 210:
      text = kZipNothingTested;
      break;
    case 240:
      text = kZipLibraryMissing;
      break;
    case 280:
      text = kZipTemporaryFile;
      break;
    case 350:
      text = kZipParentFolder;
      break;
    case 370:
      text = kZipRepeatedNames;
      break;
    case 380:
      text = kZipDate;
      break;
    case 400:
      text = kZipAccess;
      break;
    case 410:
      text = kZipNoMultidisk;
      break;
    case 420:
      text = kZipWrongDisk;
      break;
    case 430:
      text = kZipMultidiskUnsupported;
      break;
    default:
      text = kZipOtherBefore + op + kZipOtherAfter;
      break;
  }
  return pmsi::Message{text, kTitle, icon, pmsi::Buttons::ok};
}

// Same as base_name: the name after the last separator, cut at its first dot.
std::string rha_base_name(const std::string& rha_file) { return base_name(rha_file); }

}  // namespace kestro
