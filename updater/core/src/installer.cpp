#include "updater/installer.h"

#include <exception>
#include <filesystem>

#include "common/paths.h"
#include "updater/archive.h"
#include "updater/platform.h"
#include "updater/texts.h"
#include "updater/update_set.h"

namespace pmsi::updater {
namespace {

Box information(BoxId id, std::string text) {
  return {id, {std::move(text), texts::kInformation, Icon::information, Buttons::ok}};
}

std::string file_name(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// The folder as an absolute path without a final separator.
std::string absolute_folder(const std::string& folder) {
  std::error_code ec;
  auto abs = std::filesystem::absolute(folder, ec);
  if (ec) return folder;
  std::string dir = abs.lexically_normal().string();
  while (dir.size() > 1 && is_separator(dir.back()) && !(dir.size() == 3 && dir[1] == ':')) dir.pop_back();
  return dir;
}

}  // namespace

Installer::Installer(InstallerConfig config, InstallPerson& person, Starter& starter)
    : config_(std::move(config)), person_(person), starter_(starter) {}

bool Installer::start(bool another_instance) {
  if (another_instance) {
    person_.show_box(information(BoxId::another_instance, texts::kAnotherInstance));
    return false;
  }
  settings_ = read_settings(config_.update_dir);
  // Before anything else: repInst, when stopped half updated, is made whole
  // again so that it can be proposed (its program may wait aside).
  if (!settings_.rep_inst.empty()) recovery_failed_ = !recover(absolute_folder(settings_.rep_inst));
  return true;
}

// The folder holds the product's program as a regular file (a folder of that
// name does not count).
bool Installer::holds_product(const std::string& folder) const {
  std::error_code ec;
  return std::filesystem::is_regular_file(resolve(join(folder, settings_.nom_exe)), ec);
}

std::optional<std::string> Installer::proposed_folder() const {
  if (settings_.rep_inst.empty() || !holds_product(settings_.rep_inst)) return std::nullopt;
  return settings_.rep_inst;
}

bool Installer::accept_folder(const std::string& folder) {
  // First of all: a folder left half updated is made whole again (its
  // program may be one of the files that wait aside).
  recovery_failed_ = !recover(absolute_folder(folder));
  // The failure, already said, ends the installation that follows.
  if (recovery_failed_) return true;
  if (holds_product(folder)) return true;
  person_.show_box(information(BoxId::wrong_folder,
                               texts::kWrongFolderBefore + settings_.nom_prod + texts::kWrongFolderAfter));
  return false;
}

Outcome Installer::install(const std::string& folder) {
  try {
    return install_now(folder);
  } catch (const std::exception& e) {
    // A fault of the program itself: the window stays, says it, and ends.
    person_.busy(false);
    person_.problem(texts::kInternalError + std::string(e.what()));
    person_.finish(std::string());
    return Outcome::failed;
  }
}

Outcome Installer::install_now(const std::string& folder) {
  person_.busy(true);
  person_.status(texts::kExtracting);
  const std::string product = absolute_folder(folder);
  const UpdateSet set = UpdateSet::find(config_.update_dir);
  std::vector<std::string> libraries;
  const bool whole = !recovery_failed_ && recover(product) &&
                     (library_directory(product) == product || recover(library_directory(product)));
  Outcome outcome = whole ? put_files_in_place(set, product, libraries) : Outcome::failed;
  // Registrations run once the files are in place; one that fails does not
  // take them back.
  if (outcome == Outcome::installed) outcome = register_libraries(libraries, library_directory(product));
  person_.busy(false);
  const bool in_place = outcome == Outcome::installed || outcome == Outcome::unregistered;
  if (in_place && set.orvel) person_.show_box(information(BoxId::orvel_reminder, texts::kOrvelReminder));
  // After a refusal or a failure the problems alone end the run.
  person_.finish(in_place ? settings_.msg_fin : std::string());
  return outcome;
}

// maj.cmp and dll.cmp, checked and written aside whole before any file of the
// product is replaced; regdll.lst checked against what the folder will hold.
Outcome Installer::put_files_in_place(const UpdateSet& set, const std::string& product,
                                      std::vector<std::string>& libraries) {
  if (!set.maj) return failed("maj.cmp", "fichier introuvable");
  Staging staging;
  ExtractResult r = staging.plan(*set.maj, product, Layout::keep_folders);
  if (!r.ok()) return report(*set.maj, r);
  if (set.dll) {
    const std::string library_dir = library_directory(product);
    r = staging.plan(*set.dll, library_dir, Layout::flat);
    if (!r.ok()) return report(*set.dll, r);
    if (set.regdll) {
      auto lines = read_library_list(*set.regdll);
      if (!lines) return failed(file_name(*set.regdll), lines.error());
      for (std::string& line : *lines) {
        if (line.empty()) continue;  // names no library
        if (!plain_library_name(line) || !staging.will_hold_file(library_dir, line)) {
          person_.problem(texts::kListRefused + file_name(*set.regdll) + " (" + line + ")");
          return Outcome::refused;
        }
        libraries.push_back(std::move(line));
      }
    }
  }
  r = staging.stage();
  if (r.ok()) r = staging.commit();
  if (!r.ok()) return report(*set.maj, r);
  return Outcome::installed;
}

bool Installer::recover(const std::string& dir) {
  Recovery r = recover_interrupted(dir);
  if (r.rolled_back) person_.problem(texts::kRolledBackBefore + dir + texts::kRolledBackAfter);
  if (r.failure) {
    person_.problem(texts::kRecoveryFailed + r.failure->name + " : " + r.failure->reason);
    return false;
  }
  return true;
}

Outcome Installer::report(const std::string& archive, const ExtractResult& result) {
  if (result.refused_entry) {
    std::string what = *result.refused_entry;
    if (!result.refused_reason.empty())
      what = what.empty() ? result.refused_reason : what + " : " + result.refused_reason;
    person_.problem(texts::kArchiveRefused + file_name(archive) + " (" + what + ")");
    return Outcome::refused;
  }
  return failed(result.failures.front().name, result.failures.front().reason);
}

Outcome Installer::failed(const std::string& name, const std::string& reason) {
  person_.problem(texts::kUpdateFailed + name + " : " + reason);
  return Outcome::failed;
}

Outcome Installer::register_libraries(const std::vector<std::string>& libraries,
                                      const std::string& library_dir) {
  Outcome outcome = Outcome::installed;
  for (const std::string& line : libraries) {
    Status done = starter_.start(registration_command(library_dir, line, config_.tool_dir));
    if (!done) {
      person_.problem(texts::kRegistrationFailed + line + " : " + done.error());
      outcome = Outcome::unregistered;
    }
  }
  return outcome;
}

bool Installer::confirm_quit() {
  Box box{BoxId::quit_question,
          {texts::kQuitQuestion, texts::kConfirmation, Icon::question, Buttons::yes_no}};
  return person_.show_box(box) == Answer::yes;
}

void Installer::drive_problem(const std::string& drive) {
  person_.show_box(information(BoxId::drive_problem, texts::kDriveProblem + drive));
}

}  // namespace pmsi::updater
