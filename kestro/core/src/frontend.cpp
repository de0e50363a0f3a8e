// Start-up, the shared procedures and the viewing menu.
#include "kestro/frontend.h"

#include <cctype>
#include <ctime>
#include <filesystem>

#include "common/dynlib.h"
#include "common/paths.h"
#include "common/work_base.h"

namespace kestro {

namespace {

// The viewer registered for text documents.
constexpr char kViewerKey[] =
    "SOFTWARE\\CLASSES\\CLSID\\{73FDDC80-AEA9-101A-98A7-00AA00374959}\\LocalServer32";

// Maps a listing failure to the listing box text; any other result gets the generic one.
const char* listing_failure_text(Listing l) {
  switch (l) {
    case Listing::bad_name:
      return kListingBadName;
    case Listing::not_ready:
      return kListingNotReady;
    case Listing::no_device:
      return kListingNoDevice;
    default:
      return kListingOther;
  }
}

}  // namespace

// Working files live under base_/wks. When the work base cannot be found, the program folder takes
// its place and the error is kept in base_error_.
Frontend::Frontend(std::string program_dir, Ui& ui, Processes& processes)
    : appli_(std::move(program_dir)), ui_(ui), processes_(processes) {
  auto base = pmsi::work_base(appli_);
  base_ = base ? *base : appli_;
  if (!base) base_error_ = base.error();
  travail_ = pmsi::join(base_, "wks");
}

// Child programs receive the work base through this variable, so they write under the same base as
// the frontend.
Environment Frontend::program_environment() const { return {{pmsi::kWorkBaseVariable, base_}}; }

Frontend::~Frontend() = default;

void Frontend::start() {
  // The encryption library of the export registers itself; nothing it says
  // matters here.
  if (auto lib = pmsi::DynLib::load(appli_, "ebcrypt")) {
    if (auto reg = lib->function<long (*)()>("DllRegisterServer")) (*reg)();
  }
  viewer_ = viewer_for();
  // A failure is said when a launch or an export needs the folder.
  if (!pmsi::exists(travail_)) (void)pmsi::make_work_dir(base_, travail_);
}

// On Windows, the registered viewer is used when its file exists, "write" when the key cannot be
// read, and "notepad" otherwise.
std::string Frontend::viewer_for() {
#ifdef _WIN32
  auto value = read_registry_default(kViewerKey);
  if (!value) return "write";
  if (exists(*value, 0)) return *value;
  return "notepad";
#else
  (void)kViewerKey;
  return default_viewer();
#endif
}

// An empty name is never found. With report 1, a name that cannot be listed gets its failure box
// and then the not-found box, and an absent one gets only the latter; report 0 stays silent.
bool Frontend::exists(const std::string& name, int report) {
  if (name.empty()) return false;
  Listing l = list_file(name);
  if (l == Listing::found) return true;
  if (report == 1) {
    if (l != Listing::absent)
      ui_.ask({listing_failure_text(l), kTitleListing, pmsi::Icon::stop, pmsi::Buttons::ok});
    ui_.ask({kFileNotFoundListing, kTitleListing, pmsi::Icon::stop, pmsi::Buttons::ok});
  }
  return false;
}

// A file that is already absent counts as removed, so clean-up lists may name files that were
// never written.
pmsi::Status Frontend::remove(const std::string& name) {
  if (!exists(name, 0)) return {};
  return pmsi::remove_file(name);
}

void Frontend::show(const std::string& name) {
  if (list_file(name) != Listing::found) {
    ui_.ask({kFileNotFoundView, kTitleListing, pmsi::Icon::stop, pmsi::Buttons::ok});
    return;
  }
  ui_.show_file(pmsi::resolve(name));
}

void Frontend::start_viewer(const std::string& path) {
  CommandLine cmd{{{viewer_, false}, {path, true}}};
  if (processes_.start(cmd)) return;
  // A report that silently stays unshown reads as a report with nothing to
  // say: the person is told, and learns where the file is.
  ui_.ask({"Impossible d'afficher " + path + kNoViewer, kTitle, pmsi::Icon::exclamation, pmsi::Buttons::ok});
}

// When the viewer takes a line argument, it is started as viewer, its arguments, then the quoted
// path. Otherwise the file opens through the Ui as show(name) does, at no particular line.
void Frontend::show(const std::string& name, std::int64_t line) {
  if (list_file(name) != Listing::found) {
    ui_.ask({kFileNotFoundView, kTitleListing, pmsi::Icon::stop, pmsi::Buttons::ok});
    return;
  }
  const std::vector<std::string> at = viewer_line_arguments(viewer_, line);
  if (at.empty()) {
    ui_.show_file(pmsi::resolve(name));
    return;
  }
  const std::string path = pmsi::resolve(name);
  CommandLine cmd{{{viewer_, false}}};
  for (const std::string& a : at) cmd.parts.push_back({a, false});
  cmd.parts.push_back({path, true});
  if (processes_.start(cmd)) return;
  ui_.ask({"Impossible d'afficher " + path + kNoViewer, kTitle, pmsi::Icon::exclamation, pmsi::Buttons::ok});
}

std::vector<std::string> viewer_line_arguments(const std::string& viewer, std::int64_t line) {
  if (line < 1) return {};
  const std::size_t slash = viewer.find_last_of("/\\");
  std::string name = slash == std::string::npos ? viewer : viewer.substr(slash + 1);
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".exe") == 0) name.resize(name.size() - 4);
  static const char* const takes_plus_line[] = {"vi",   "vim",   "nvim",        "gvim",  "view",
                                                "nano", "emacs", "emacsclient", "gedit", "pluma"};
  for (const char* known : takes_plus_line)
    if (name == known) return {"+" + std::to_string(line)};
  return {};
}

// Every dialog starts in start_dir with "*.*"; any control other than the two chaining files gets
// the RHS texts.
pmsi::FileChoice Frontend::browse_dialog(Control which, const std::string& start_dir) {
  pmsi::FileChoice d;
  d.default_ext = ".*";
  d.start_dir = start_dir;
  d.initial_name = "*.*";
  switch (which) {
    case Control::ano_hosp:
      d.title = "Choix du fichier ANO-HOSP";
      d.filter = "Fichier de ANO-HOSP (*.*)";
      break;
    case Control::hosp_pmsi:
      d.title = "Choix du fichier HOSP-PMSI";
      d.filter = "Fichier de HOSP-PMSI (*.*)";
      break;
    default:
      d.title = "Choix du fichier de RHS";
      d.filter = "Fichier de RHS (*.*)";
      break;
  }
  return d;
}

void Frontend::browse(Control which) {
  std::string name = ui_.choose_file(browse_dialog(which, appli_));
  // A cancelled dialog leaves "*.*", which a launch treats as no file given.
  if (name.empty()) name = "*.*";
  switch (which) {
    case Control::ano_hosp:
      state_.ano_hosp_text = name;
      break;
    case Control::hosp_pmsi:
      state_.hosp_pmsi_text = name;
      break;
    default:
      state_.rhs_text = name;
      break;
  }
}

// The extensions are indexed by the ViewEntry value, so their order follows that enum; a file that
// is not there is passed over silently.
void Frontend::view(ViewEntry entry) {
  static const char* const extensions[] = {".log", ".fmt.err",      ".suite.err",
                                           ".dif", ".chainage.log", ".chainage.err"};
  std::string name = pmsi::join(travail_, state_.base_name + extensions[static_cast<int>(entry)]);
  if (!exists(name, 0)) return;
  show(name);
}

// Repeatedly cuts at the first separator until none is left, then cuts at the first dot; with '/'
// a separator, "in/rhs.a.txt" gives "rhs".
std::string base_name(const std::string& rhs) {
  std::string n = rhs;
  for (;;) {
    std::size_t sep = std::string::npos;
    for (std::size_t i = 0; i < n.size(); ++i)
      if (pmsi::is_separator(n[i])) {
        sep = i;
        break;
      }
    if (sep == std::string::npos) break;
    n.erase(0, sep + 1);
  }
  std::size_t dot = n.find('.');
  return dot == std::string::npos ? n : n.substr(0, dot);
}

// A wildcard anywhere or a leading dot makes a name incorrect; an empty name is not refused here.
bool incorrect_name(const std::string& name) {
  return name.find('*') != std::string::npos || name.find('?') != std::string::npos ||
         (!name.empty() && name[0] == '.');
}

// The magnitude is taken in unsigned arithmetic, so the most negative long long is formatted too;
// -1234567 with " " gives "-1 234 567".
std::string format_count(long long value, const std::string& separator) {
  unsigned long long v =
      value < 0 ? 0ULL - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
  std::string digits = std::to_string(v), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A separator goes before each digit whose count of remaining digits is a multiple of three.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += separator;
    out += digits[i];
  }
  return value < 0 ? "-" + out : out;
}

std::string format_now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &t);
#else
  localtime_r(&t, &tm);
#endif
  char buf[32];
  // Local time as day/month/year-hour:minute, which fits well within the 32-byte buffer.
  std::strftime(buf, sizeof buf, "%d/%m/%Y-%H:%M", &tm);
  return buf;
}

// Each Step listed has a name; a value outside them gets an empty string.
const char* step_name(Step step) {
  switch (step) {
    case Step::sort_rhs:
      return "Tri du fichier de RHS";
    case Step::grouper:
      return "Groupage (VERDAN)";
    case Step::sort_ano_hosp:
      return "Tri du fichier ANO-HOSP";
    case Step::sort_hosp_pmsi:
      return "Tri du fichier HOSP-PMSI";
    case Step::etape1:
      return "Chaînage, étape 1";
    case Step::sort_ano_pmsi:
      return "Tri du fichier ANO-PMSI";
    case Step::sort_srha:
      return "Tri du fichier de SRHA";
    case Step::etape2:
      return "Chaînage, étape 2";
    case Step::export_archive:
      return "Archive d'export";
    case Step::export_encrypt:
      return "Chiffrement";
    case Step::export_disks:
      return "Écriture des disques";
  }
  return "";
}

}  // namespace kestro
