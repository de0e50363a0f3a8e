#include "cli.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "common/command_line.h"
#include "common/paths.h"
#include "help.h"
#include "kestro/bilan.h"
#include "kestro/frontend.h"
#include "kestro/work_lock.h"
#ifdef KESTRO_EXPORT
#include "kestro/export.h"
#endif
#include "terminal_ui.h"

namespace kestro::cli {

namespace {

constexpr char kProgram[] = "kestro-cli";

struct Options {
  std::map<std::string, std::string> values;  // --rhs, --ano-hosp, ...
  std::map<std::string, bool> flags;          // --sans-chainage, --verbeux
};

// Parses "--name value", "--name=value" and "--flag" words; a message on
// failure.
std::optional<std::string> parse(const std::vector<std::string>& words, std::size_t from,
                                 const std::vector<std::string>& with_value,
                                 const std::vector<std::string>& flags, Options& o) {
  for (std::size_t i = from; i < words.size(); ++i) {
    const auto [name_view, joined] = pmsi::option_word(words[i]);
    const std::string name(name_view);
    auto is = [&](const std::vector<std::string>& names) {
      return std::find(names.begin(), names.end(), name) != names.end();
    };
    if (is(with_value)) {
      if (!joined && i + 1 >= words.size()) return "valeur manquante après " + name;
      if (o.values.count(name)) return "option répétée : " + name;
      o.values[name] = joined ? std::string(*joined) : words[++i];
    } else if (is(flags)) {
      if (joined) return "l'option " + name + " ne prend pas de valeur";
      if (o.flags.count(name)) return "option répétée : " + name;
      o.flags[name] = true;
    } else {
      return "argument inconnu : " + words[i];
    }
  }
  return std::nullopt;
}

// The line kestro-cli adds after a refusal whose box names no file (the
// window's "Fichier introuvable !" shows beside its field): the option, the
// path as given, and what is wrong with it when it can be seen from here.
std::string file_in_question(const std::string& option, const std::string& path) {
  std::error_code ec;
  const std::filesystem::path real(pmsi::resolve(path));
  std::string what = "fichier concerné";
  if (std::filesystem::is_directory(real, ec))
    what = "c'est un dossier, pas un fichier";
  else if (!std::filesystem::exists(real, ec))
    what = "fichier introuvable";
  return option + " " + path + " : " + what;
}

// Said when a launch or an export is interrupted (Ctrl-C, the terminal
// closed, a kill), once its program has been stopped and its working files
// removed, so that neither runs on nor mixes with the next launch.
constexpr char kInterrupted[] = "Traitement interrompu.";

// The end of an interrupted launch or export: 128 + the signal, as a shell
// gives it for a program that the signal ended.
int interrupted(TerminalUi& ui) {
  ui.say(kInterrupted);
  return 128 + interruption();
}

// The programs' own lines on kestro-cli's terminal, in UTF-8 like its own.
class ProgramLines {
 public:
  explicit ProgramLines(TerminalUi& ui) {
    set_program_output([&ui](ProgramStream s, std::string_view line) { ui.program_line(s, line); });
  }
  ~ProgramLines() { set_program_output(nullptr); }
  ProgramLines(const ProgramLines&) = delete;
  ProgramLines& operator=(const ProgramLines&) = delete;
};

int usage(std::FILE* err, const std::string& why) { return pmsi::usage_error(err, kProgram, why); }

// The Bilan of the launch that just ended, when it ran the grouper (its
// report was written since `started`).
void print_launch_bilan(const std::string& work_dir, const std::string& base,
                        std::filesystem::file_time_type started, std::FILE* out, std::FILE* err) {
  std::error_code ec;
  const auto written = std::filesystem::last_write_time(std::filesystem::path(work_dir) / (base + ".log"), ec);
  // The file clock's resolution may put the report a little before `started`.
  if (base.empty() || ec || written + std::chrono::seconds(2) < started) return;
  auto b = build_bilan(work_dir, base);
  if (!b) {
    std::fprintf(err, "%s\n", b.error().c_str());
    return;
  }
  const std::string text = bilan_text(*b);
  std::fprintf(out, "\n%s", text.c_str());
}

int bilan(const std::vector<std::string>& words, const std::string& program_dir, std::FILE* out,
          std::FILE* err, Processes& processes) {
  Options o;
  if (auto bad = parse(words, 1, {"--base", "--format"}, {}, o)) return usage(err, *bad);
  const std::string format = o.values.count("--format") ? o.values["--format"] : "texte";
  if (format != "texte" && format != "csv" && format != "json") return usage(err, "format incorrect : " + format);
  TerminalUi ui(out, err, [](const pmsi::Message&) { return pmsi::Answer::ok; }, false);
  Frontend f(program_dir, ui, processes);
  // A launch under way has not written every file of its Bilan yet: its lock
  // refuses the Bilan as it refuses a second launch. A folder where no lock
  // can be made (missing, read-only) is read as it is.
  auto lock = FolderLock::take(pmsi::join(f.work_dir(), kLockFile));
  if (lock && !*lock) {
    ui.ask({launch_under_way(f.work_dir()), kTitle, pmsi::Icon::stop, pmsi::Buttons::ok});
    return kFailure;
  }
  std::string base;
  if (o.values.count("--base")) {
    base = o.values["--base"];
  } else if (auto last = last_launch_base(f.work_dir())) {
    base = *last;
  } else {
    std::fprintf(err, "Aucun lancement à résumer dans %s.\n", f.work_dir().c_str());
    return kFailure;
  }
  auto b = build_bilan(f.work_dir(), base);
  if (!b) {
    std::fprintf(err, "%s\n", b.error().c_str());
    return kFailure;
  }
  const std::string text = format == "csv" ? bilan_csv(*b) : format == "json" ? bilan_json(*b) : bilan_text(*b);
#ifdef _WIN32
  if (format == "csv") _setmode(_fileno(out), _O_BINARY);  // its CR LF as they are
#endif
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size() || std::fflush(out) != 0) {
    std::fprintf(err, "Impossible d'écrire le bilan sur la sortie standard.\n");
    return kFailure;
  }
  return kSuccess;
}

int lancer(const std::vector<std::string>& words, const std::string& program_dir, std::FILE* out,
           std::FILE* err, Processes& processes) {
  Options o;
  if (auto bad = parse(words, 1, {"--rhs", "--ano-hosp", "--hosp-pmsi", "--semestre", "--annee"},
                       {"--sans-chainage", "--verbeux", "--bilan"}, o))
    return usage(err, *bad);
  // No default period: a launch on the wrong one groups every RHS out of it.
  for (const char* required : {"--rhs", "--semestre", "--annee"})
    if (!o.values.count(required)) return usage(err, std::string(required) + " manquant");
  const std::string& semester = o.values["--semestre"];
  if (semester != "1" && semester != "2") return usage(err, "semestre incorrect : " + semester);
  int semester_index = semester == "1" ? 0 : 1;
  int year_index = -1;
  for (int i = 0; i < 6; ++i)
    if (o.values["--annee"] == kYears[i]) year_index = i;
  if (year_index < 0) return usage(err, "année incorrecte : " + o.values["--annee"]);

  bool sans_chainage = o.flags.count("--sans-chainage") > 0;
  bool declined = false;
  TerminalUi ui(
      out, err,
      [&](const pmsi::Message& m) {
        if (m.buttons != pmsi::Buttons::ok_cancel) return pmsi::Answer::ok;
        declined = !sans_chainage;
        return sans_chainage ? pmsi::Answer::ok : pmsi::Answer::cancel;
      },
      o.flags.count("--verbeux") > 0);
  ui.set_show_answers(true);
  ui.set_refusal_note([&](Control c, const std::string& shown) {
    const char* option = c == Control::rhs ? "--rhs" : c == Control::ano_hosp ? "--ano-hosp" : "--hosp-pmsi";
    const auto given = o.values.find(option);
    if (given == o.values.end() || given->second.empty() || given->second == "*.*" ||
        shown.find(given->second) != std::string::npos)
      return;
    std::fprintf(err, "%s\n", file_in_question(option, given->second).c_str());
  });
  InterruptHandling interruptions;
  ProgramLines lines(ui);
  Frontend f(program_dir, ui, processes);
  f.start();
  if (f.work_base_error().empty()) ui.status(work_folder_status(f.work_dir()));
  WindowState& s = f.state();
  auto text = [&](const char* name) { return o.values.count(name) ? o.values[name] : std::string("*.*"); };
  s.rhs_text = text("--rhs");
  s.ano_hosp_text = text("--ano-hosp");
  s.use_hosp_pmsi = o.values.count("--hosp-pmsi") > 0;
  s.hosp_pmsi_text = text("--hosp-pmsi");
  s.semester_index = semester_index;
  s.year_index = year_index;
  const auto started = std::filesystem::file_time_type::clock::now();
  const LaunchEnd end = f.launch();
  if (end == LaunchEnd::interrupted) return interrupted(ui);
  const bool completed = end == LaunchEnd::completed;
  if (o.flags.count("--bilan")) print_launch_bilan(f.work_dir(), s.base_name, started, out, err);
  if (completed) return s.period_warning ? kCompletedWithWarning : kSuccess;
  // The window's Cancel leaves the choice on screen; a batch run says how to make it.
  if (declined) std::fprintf(err, "--ano-hosp FICHIER pour chaîner, ou --sans-chainage\n");
  return kFailure;
}

int exporter(const std::vector<std::string>& words, const std::string& program_dir, std::FILE* out,
             std::FILE* err, Processes& processes) {
  Options o;
  if (auto bad = parse(words, 1, {"--rha", "--destination", "--taille-volume"}, {"--remplacer"}, o))
    return usage(err, *bad);
  if (!o.values.count("--rha")) return usage(err, "--rha manquant");
  if (!o.values.count("--destination")) return usage(err, "--destination manquant");
  std::uint64_t volume = 0;
  if (o.values.count("--taille-volume")) {
    const std::string& v = o.values["--taille-volume"];
    bool digits = !v.empty() && v.size() <= 15 && v.find_first_not_of("0123456789") == std::string::npos;
    if (digits) std::from_chars(v.data(), v.data() + v.size(), volume);
    if (!digits || volume < 65536)
      return usage(err, "taille de volume incorrecte (65536 octets au moins) : " + v);
  }
#ifdef KESTRO_EXPORT
  bool remplacer = o.flags.count("--remplacer") > 0;
  bool declined = false;
  TerminalUi ui(
      out, err,
      [&](const pmsi::Message& m) {
        if (m.buttons == pmsi::Buttons::ok_cancel) return pmsi::Answer::ok;
        if (m.buttons == pmsi::Buttons::yes_no) {
          declined = !remplacer;
          return remplacer ? pmsi::Answer::yes : pmsi::Answer::no;
        }
        return pmsi::Answer::ok;
      },
      false);
  ui.set_show_answers(true);
  InterruptHandling interruptions;
  Frontend f(program_dir, ui, processes);
  f.start();
  Export ex(f);
  ui.set_refusal_note([&](Control, const std::string& shown) {
    const std::string& rha = o.values["--rha"];
    if (shown == kNoChainingFiles) {
      // The three "Fichier introuvable " before it named none of them.
      for (const char* suffix : {".ano", ".sha", ".ctrls"}) {
        const std::string path = pmsi::join(f.work_dir(), ex.state().rha_base + suffix);
        if (list_file(path) != Listing::found) std::fprintf(err, "Fichier introuvable : %s\n", path.c_str());
      }
    } else if (!rha.empty() && shown.find(rha) == std::string::npos) {
      std::fprintf(err, "%s\n", file_in_question("--rha", rha).c_str());
    }
  });
  // The file as the dialog would give it, so its base name names the run.
  ui.set_next_file(o.values["--rha"]);
  ex.choose_rha();
  if (o.values["--rha"].empty()) ex.state().rha_file.clear();
  ex.state().destination = o.values["--destination"];
  ex.state().volume_size = volume;
  const ExportEnd end = ex.run();
  if (end == ExportEnd::interrupted) return interrupted(ui);
  if (end == ExportEnd::done) return kSuccess;
  // The window's No ends the export without a word; a batch run says why
  // it wrote nothing.
  if (declined) std::fprintf(err, "Export non réalisé.\n");
  return kFailure;
#else
  (void)program_dir;
  (void)out;
  (void)processes;
  std::fprintf(err,
               "kestro-cli : l'export pour la tutelle ne fait pas partie de cette version du programme.\n");
  return kFailure;
#endif
}

}  // namespace

int run(const std::vector<std::string>& words, const std::string& program_dir, std::FILE* out, std::FILE* err,
        Processes& processes) {
  if (words.empty()) return usage(err, "commande manquante");
  if (words.size() == 2 && pmsi::is_help_word(words[1]))
    if (std::string help = command_help(words[0]); !help.empty())
      return pmsi::write_answer(out, err, kProgram, help);
  if (words[0] == "lancer") return lancer(words, program_dir, out, err, processes);
  if (words[0] == "export") return exporter(words, program_dir, out, err, processes);
  if (words[0] == "bilan") return bilan(words, program_dir, out, err, processes);
  return usage(err, "commande inconnue : " + words[0]);
}

}  // namespace kestro::cli
