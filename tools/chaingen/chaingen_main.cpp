// chaingen: sample key files for the chaining programs.
#include <charconv>
#include <cstdio>
#include <string>

#include "chaingen.h"
#include "common/command_line.h"

namespace {

// Help text shown by -h or --help. It also names the options the loop in main accepts.
constexpr const char* kHelp =
    "Usage : chaingen (--rhs FICHIER | --link FICHIER | --srha FICHIER) [OPTION]...\n"
    "Écrit un fichier ANO-HOSP et un fichier HOSP-PMSI cohérents avec les séjours\n"
    "d'une entrée, pour la première étape du chaînage (etape1). Les lignes\n"
    "écrites se terminent par CR LF.\n"
    "\n"
    "Les séjours viennent de :\n"
    "  --rhs FICHIER     un fichier de RHS (l'un des six formats) : numéro de\n"
    "                    séjour et ipp ; l'ipp du dernier RHS d'un séjour est son\n"
    "                    numéro administratif\n"
    "  --link FICHIER    un fichier de lien hospmsi.$$$ (numéro de séjour, numéro\n"
    "                    administratif)\n"
    "  --srha FICHIER    un fichier de SRHA du chaînage srhab.$$$ (numéro de\n"
    "                    séjour) ; les numéros administratifs sont tirés de la\n"
    "                    graine\n"
    "\n"
    "Sorties :\n"
    "  --ano-hosp SORTIE   un enregistrement par numéro administratif : sa clef\n"
    "                      d'intégrité (crclavix), le code ano 0000, un numéro\n"
    "                      anonyme de 17 caractères tiré de la graine et du\n"
    "                      numéro, le numéro\n"
    "  --hosp-pmsi SORTIE  un enregistrement par séjour (numéro de séjour, numéro\n"
    "                      administratif), le fichier HOSP-PMSI du chaînage en\n"
    "                      mode 2\n"
    "Les deux sont triés sur le numéro administratif, comme les laissent les tris\n"
    "de kestro, sauf avec --unsorted.\n"
    "\n"
    "Défauts à la demande (N enregistrements, choisis selon la graine) :\n"
    "  --wrong-keys N      enregistrements ANO-HOSP à la clef d'intégrité fausse\n"
    "  --special N         enregistrements ANO-HOSP spéciaux (00009999XXX...)\n"
    "  --repeat-admin N    enregistrements ANO-HOSP en plus qui répètent un numéro\n"
    "                      administratif avec un autre numéro anonyme\n"
    "  --missing-ano N     numéros absents d'ANO-HOSP (séjours seulement dans\n"
    "                      HOSP-PMSI)\n"
    "  --missing-hosp N    numéros d'ANO-HOSP qu'aucun séjour n'a\n"
    "  --empty-lines N     lignes vides insérées dans chaque sortie\n"
    "  --high-chars N      numéros anonymes qui contiennent un caractère au-delà\n"
    "                      de 127\n"
    "  --unsorted          lignes dans un ordre aléatoire\n"
    "\n"
    "Autres options :\n"
    "  --seed N            la graine (1 par défaut) : la même graine et la même\n"
    "                      entrée donnent les mêmes fichiers\n"
    "  -h, --help          affiche cette aide et quitte\n"
    "  -V, --version       affiche la version et quitte\n"
    "Une option et sa valeur s'écrivent --option VALEUR ou --option=VALEUR. Un\n"
    "résumé de ce qui a été écrit va sur la sortie d'erreur.\n"
    "\n"
    "Statut : 0 succès, 1 échec (une ligne sur la sortie d'erreur), 2 erreur\n"
    "d'utilisation.\n";

constexpr char kProgram[] = "chaingen";

// Prints the error line and returns status 1 for main to pass on.
int fail(const std::string& what) {
  std::fprintf(stderr, "chaingen : erreur : %s\n", what.c_str());
  return 1;
}

// A count or a seed: digits only.
template <class T>
bool to_number(const std::string& text, T& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The counts are int, so from_chars would read "-3" as a number. The leading check turns it
  // away. Empty text, "+5", trailing characters such as "12x", and values out of range are also
  // rejected.
  return !text.empty() && ec == std::errc() && end == text.data() + text.size() && text[0] != '-';
}

}  // namespace

int main(int argc, char** argv) {
  // When the arguments ask only for help or version, the answer is printed and its status
  // returned.
  if (auto done = pmsi::answer_help_or_version(argc, argv, "chaingen", kHelp)) return *done;
  std::uint64_t seed = 1;
  chaingen::Source source = chaingen::Source::rhs;
  std::string input, ano_out, hosp_out;
  chaingen::Faults f;
  // Table of the count options and the Faults field each one fills. Lookup is by exact name.
  struct Count {
    const char* name;
    int* value;
  } counts[] = {{"--wrong-keys", &f.wrong_keys},     {"--special", &f.special},
                {"--repeat-admin", &f.repeat_admin}, {"--missing-ano", &f.missing_ano},
                {"--missing-hosp", &f.missing_hosp}, {"--empty-lines", &f.empty_lines},
                {"--high-chars", &f.high_chars}};
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (pmsi::is_help_word(word)) {
      std::fputs(kHelp, stdout);
      return 0;
    }
    // Splits "--opt=value" into its name and joined value. A bare word has no joined value.
    const auto [name_view, joined] = pmsi::option_word(word);
    const std::string a(name_view);
    if (a == "--unsorted") {
      if (joined) return pmsi::usage_error(stderr, kProgram, "l'option --unsorted ne prend pas de valeur");
      f.unsorted = true;
      continue;
    }
    if (!joined && i + 1 >= argc) return pmsi::usage_error(stderr, kProgram, "valeur manquante après " + a);
    // Without "=", the next argument is taken whatever it looks like: "--seed --rhs" reads "--rhs"
    // as the seed.
    const std::string v = joined ? std::string(*joined) : argv[++i];
    bool known = true, number = true;
    // A repeated option keeps its last value. A second input option replaces both the source and
    // the file.
    if (a == "--seed") number = to_number(v, seed);
    else if (a == "--rhs") source = chaingen::Source::rhs, input = v;
    else if (a == "--link") source = chaingen::Source::link, input = v;
    else if (a == "--srha") source = chaingen::Source::srha, input = v;
    else if (a == "--ano-hosp") ano_out = v;
    else if (a == "--hosp-pmsi") hosp_out = v;
    else {
      known = false;
      for (auto& c : counts)
        if (a == c.name) known = true, number = to_number(v, *c.value);
    }
    // The unknown message shows the whole word, joined value included.
    if (!known) return pmsi::usage_error(stderr, kProgram, "option inconnue : " + word);
    if (!number) return pmsi::usage_error(stderr, kProgram, "nombre incorrect après " + a + " : " + v);
  }
  // Only an input is required. With no output path, nothing is written but the summary is still
  // printed.
  if (input.empty()) return pmsi::usage_error(stderr, kProgram, "entrée manquante : --rhs, --link ou --srha");
  auto stays = chaingen::read_stays(source, input, seed);
  if (!stays) return fail("'" + input + "' : " + stays.error());
  chaingen::Files files = chaingen::generate(stays.value(), f, seed);
  int rc = 0;
  std::string summary = "chaingen : " + std::to_string(stays->size()) + " séjours lus dans " + input;
  // A failed write sets the status to 1 and leaves out the summary. The other output is still
  // tried.
  auto write = [&](const std::string& path, const std::vector<std::string>& lines, const char* kind) {
    if (path.empty()) return;
    if (auto st = chaingen::write_lines(path, lines); !st) {
      rc = fail("'" + path + "' : " + st.error());
      return;
    }
    std::size_t records = 0;
    // Empty lines from --empty-lines are not counted as records. Special and repeated records are
    // counted.
    for (const auto& l : lines) records += !l.empty();
    summary += " ; " + path + " : " + std::to_string(records) + " enregistrements " + kind;
  };
  write(ano_out, files.ano_hosp, "ANO-HOSP");
  write(hosp_out, files.hosp_pmsi, "HOSP-PMSI");
  if (rc == 0) std::fprintf(stderr, "%s\n", summary.c_str());
  return rc;
}
