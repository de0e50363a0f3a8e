#include "updater/installer.h"

#include <filesystem>

#include "common/paths.h"
#include "updater/archive.h"
#include "updater/platform.h"
#include "updater/texts.h"
#include "updater/update_set.h"

namespace pmsi::updater {
namespace {

Box information(BoxId id, std::string text) {
  return {id, texts::kInformation, Icon::information, Buttons::ok, std::move(text)};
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

Installer::Installer(InstallerConfig config, Person& person, Starter& starter)
    : config_(std::move(config)), person_(person), starter_(starter) {}

bool Installer::start(bool another_instance) {
  if (another_instance) {
    person_.ask(information(BoxId::another_instance, texts::kAnotherInstance));
    return false;
  }
  settings_ = read_settings(config_.update_dir);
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
  if (holds_product(folder)) return true;
  person_.ask(information(BoxId::wrong_folder,
                          texts::kWrongFolderBefore + settings_.nom_prod + texts::kWrongFolderAfter));
  return false;
}

void Installer::report_failures(const ExtractResult& result, Outcome& outcome) {
  for (const ExtractFailure& f : result.failures) {
    person_.problem(texts::kExtractionFailed + f.name + " : " + f.reason);
    if (outcome == Outcome::installed) outcome = Outcome::failed;
  }
}

Outcome Installer::install(const std::string& folder) {
  person_.busy(true);
  person_.panel(texts::kExtracting);
  Outcome outcome = Outcome::installed;
  const std::string product = absolute_folder(folder);
  UpdateSet set = UpdateSet::find(config_.update_dir);

  if (!set.maj) {
    person_.problem(std::string(texts::kExtractionFailed) + "maj.cmp : fichier introuvable");
    outcome = Outcome::failed;
  } else {
    ExtractResult r = extract_archive(*set.maj, product, Layout::keep_folders);
    if (r.refused_entry) {
      person_.problem(texts::kArchiveRefused + file_name(*set.maj) + " (" + *r.refused_entry + ")");
      outcome = Outcome::refused;
    }
    report_failures(r, outcome);
  }

  // A refused archive ends the installation: a hostile update registers nothing.
  if (outcome != Outcome::refused && set.dll) {
    const std::string libraries = library_directory(product);
    ExtractResult r = extract_archive(*set.dll, libraries, Layout::flat);
    if (r.refused_entry) {
      person_.problem(texts::kArchiveRefused + file_name(*set.dll) + " (" + *r.refused_entry + ")");
      outcome = Outcome::refused;
    }
    report_failures(r, outcome);
    if (outcome != Outcome::refused && set.regdll) register_libraries(*set.regdll, libraries, outcome);
  }

  person_.busy(false);
  if (outcome != Outcome::refused && set.orvel)
    person_.ask(information(BoxId::orvel_reminder, texts::kOrvelReminder));
  person_.finish(settings_.msg_fin);
  return outcome;
}

void Installer::register_libraries(const std::string& list, const std::string& libraries, Outcome& outcome) {
  auto lines = read_library_list(list);
  if (!lines) {
    person_.problem(texts::kListUnreadable + file_name(list) + " : " + lines.error());
    outcome = Outcome::failed;
    return;
  }
  for (const std::string& line : *lines) {
    Status started = starter_.start(registration_command(libraries, line, config_.tool_dir));
    if (!started) {
      person_.problem(texts::kRegistrationFailed + line + " : " + started.error());
      outcome = Outcome::failed;
    }
  }
}

bool Installer::confirm_quit() {
  Box box{BoxId::quit_question, texts::kConfirmation, Icon::question, Buttons::yes_no, texts::kQuitQuestion};
  return person_.ask(box) == Answer::yes;
}

void Installer::drive_problem(const std::string& drive) {
  person_.ask(information(BoxId::drive_problem, texts::kDriveProblem + drive));
}

}  // namespace pmsi::updater
