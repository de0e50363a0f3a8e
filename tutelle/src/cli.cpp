// The command line of tutelle: words to options, options to a call, the
// result to lines and an exit code.
#include <algorithm>
#include <cstdio>
#include <map>
#include <ostream>

#include "tutelle/texts.h"
#include "tutelle/tutelle.h"

namespace tutelle {
namespace {

struct Words {
  std::map<std::string, std::string> values;
  bool force = false;
};

// Every option takes a value except --force; each may be given once.
bool parse(const std::vector<std::string>& args, const std::vector<std::string>& allowed, Words& w) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--force" && std::find(allowed.begin(), allowed.end(), a) != allowed.end()) {
      w.force = true;
      continue;
    }
    if (std::find(allowed.begin(), allowed.end(), a) == allowed.end() || i + 1 >= args.size() ||
        w.values.count(a))
      return false;
    w.values[a] = args[++i];
  }
  return true;
}

int fail(std::ostream& err, const std::string& message) {
  err << texts::kErrorLine << message << "\n";
  return 1;
}

int usage(std::ostream& err) {
  err << texts::kUsage;
  return 2;
}

}  // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) return usage(err);
  Words w;
  if (args[0] == "cles") {
    if (!parse(args, {"--prive", "--pub", "--bits", "--force"}, w) || !w.values.count("--prive") ||
        !w.values.count("--pub"))
      return usage(err);
    KeysOptions o{w.values["--prive"], w.values["--pub"], 3072, w.force};
    if (w.values.count("--bits")) {
      const std::string& b = w.values["--bits"];
      if (b.empty() || b.size() > 6 || b.find_first_not_of("0123456789") != std::string::npos)
        return usage(err);
      o.bits = std::stoi(b);
    }
    if (auto st = make_keys(o); !st) return fail(err, st.error());
    out << texts::kPrivateKeyWritten << o.private_path << "\n";
    out << texts::kPublicKeyWritten << o.pub_path << "\n";
    return 0;
  }
  if (args[0] == "ouvrir") {
    if (!parse(args, {"--prive", "--archive", "--sortie"}, w) || w.values.size() != 3) return usage(err);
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
  return usage(err);
}

}  // namespace tutelle
