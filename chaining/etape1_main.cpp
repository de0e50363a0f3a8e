// etape1 ANO-HOSP HOSP-PMSI: chaining step 1.
#include <cstdio>
#include <string>

#include "chaining/etape1.h"
#include "common/command_line.h"
#include "common/paths.h"

namespace {

// French help text for -h or --help, restating the merge, its output ANO-PMSI.$$$ and the exit
// statuses.
constexpr char kHelp[] =
    "Usage : etape1 ANO-HOSP HOSP-PMSI\n"
    "Première étape du chaînage : rapproche le fichier ANO-HOSP (le numéro anonyme\n"
    "de chaque numéro administratif) du fichier HOSP-PMSI (le numéro administratif\n"
    "de chaque séjour), triés tous deux sur le numéro administratif, vérifie la\n"
    "clef d'intégrité de chaque enregistrement ANO-HOSP et écrit une ligne\n"
    "ANO-PMSI par séjour dans ANO-PMSI.$$$, dans le dossier de travail du dossier\n"
    "du programme. Les constats s'ajoutent à etape1.err, les comptes à etape1.log.\n"
    "\n"
    "Options, seules sur la ligne de commande :\n"
    "  -h, --help      affiche cette aide et quitte\n"
    "  -V, --version   affiche la version et quitte\n"
    "\n"
    "Statut : 0 succès, 1 si un fichier ne peut être ouvert, lu ou écrit en entier.\n";

}  // namespace

int main(int argc, char** argv) {
  // A help or version request yields an exit code here and ends the program before any file is
  // opened.
  if (auto done = pmsi::answer_help_or_version(argc, argv, "etape1", kHelp)) return *done;
  std::string console;
  // Missing arguments are passed as empty paths, never null pointers; argv[0] is read only when
  // argc allows it.
  const int code = chaining::etape1(pmsi::program_dir(argc > 0 ? argv[0] : ""), argc > 1 ? argv[1] : "",
                                    argc > 2 ? argv[2] : "", &console);
  // Failures that etape1.err could not hold are printed here, after the run.
  std::fputs(console.c_str(), stderr);
  return code;
}
