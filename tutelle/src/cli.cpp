// The command line of tutelle: words to options, options to a call, the
// result to lines and an exit code.
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <map>
#include <optional>
#include <ostream>

#include "common/command_line.h"
#include "tutelle/texts.h"
#include "tutelle/tutelle.h"

namespace tutelle {
namespace {

struct Words {
  std::map<std::string, std::string> values;
  bool force = false;
};

constexpr char kProgram[] = "tutelle";

// Every option takes a value ("--prive A" or "--prive=A") except --force;
// each may be given once. Why the words are refused, or nothing.
std::optional<std::string> parse(const std::vector<std::string>& args, const std::vector<std::string>& allowed,
                                 Words& w) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const auto [name_view, joined] = pmsi::option_word(args[i]);
    const std::string name(name_view);
    if (std::find(allowed.begin(), allowed.end(), name) == allowed.end())
      return "argument inconnu pour " + args[0] + " : " + args[i];
    if (name == "--force") {
      if (joined) return "l'option --force ne prend pas de valeur";
      w.force = true;
      continue;
    }
    if (!joined && i + 1 >= args.size()) return "valeur manquante après " + name;
    if (w.values.count(name)) return "option répétée : " + name;
    w.values[name] = joined ? std::string(*joined) : args[++i];
  }
  return std::nullopt;
}

// The options of a command that are missing, or nothing.
std::optional<std::string> missing(const Words& w, std::initializer_list<const char*> required) {
  for (const char* name : required)
    if (!w.values.count(name)) return std::string(name) + " manquant";
  return std::nullopt;
}

int fail(std::ostream& err, const std::string& message) {
  err << texts::kErrorLine << message << "\n";
  return 1;
}

int usage(std::ostream& err, const std::string& why) {
  err << pmsi::usage_error_text(kProgram, why);
  return pmsi::kUsageStatus;
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return usage(err, "commande manquante");
  Words w;
  if (args.size() == 2 && pmsi::is_help_word(args[1]) && (args[0] == "cles" || args[0] == "ouvrir")) {
    out << texts::kHelp;
    return out.flush() ? 0 : 1;
  }
  if (args[0] == "cles") {
    if (auto why = parse(args, {"--prive", "--pub", "--bits", "--force"}, w)) return usage(err, *why);
    if (auto why = missing(w, {"--prive", "--pub"})) return usage(err, *why);
    KeysOptions o{w.values["--prive"], w.values["--pub"], 3072, w.force};
    if (w.values.count("--bits")) {
      const std::string& b = w.values["--bits"];
      int bits = 0;
      const auto [end, ec] = std::from_chars(b.data(), b.data() + b.size(), bits);
      if (b.empty() || b.size() > 6 || ec != std::errc() || end != b.data() + b.size() || b[0] == '-')
        return usage(err, "nombre de bits incorrect : " + b);
      o.bits = bits;
    }
    if (auto st = make_keys(o); !st) return fail(err, st.error());
    out << texts::kPrivateKeyWritten << o.private_path << "\n";
    out << texts::kPublicKeyWritten << o.pub_path << "\n";
    return 0;
  }
  if (args[0] == "ouvrir") {
    if (auto why = parse(args, {"--prive", "--archive", "--sortie"}, w)) return usage(err, *why);
    if (auto why = missing(w, {"--prive", "--archive", "--sortie"})) return usage(err, *why);
    OpenOptions o;
    o.private_path = w.values["--prive"];
    o.archive = w.values["--archive"];
    o.output = w.values["--sortie"];
    auto report = open_export(o);
    if (!report) return fail(err, report.error());
    for (const auto& f : report->files) {
      char line[512];
      // The one text written here: a format, checked against its arguments.
      std::snprintf(line, sizeof line, "%-32s %12llu octets  CRC vérifié", f.name.c_str(),
                    static_cast<unsigned long long>(f.size));
      out << line << "\n";
    }
    out << texts::kSealConformBefore << report->seal << texts::kSealConformAfter;
    // The seal is a check value and pub.key is in every hospital's hands:
    // nothing here proves who built the export.
    out << texts::kOriginNotAuthenticated;
    return 0;
  }
  return usage(err, "commande inconnue : " + args[0]);
}

}  // namespace tutelle
