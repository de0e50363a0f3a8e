// etape2 N: chaining step 2.
#include <cstdio>
#include <string>

#include "chaining/etape2.h"
#include "common/command_line.h"
#include "common/paths.h"

namespace {

// French help text for -h or --help; N names the run's files N.sha and N.ano, and the N.rha to
// seal.
constexpr char kHelp[] =
    "Usage : etape2 N\n"
    "Seconde étape du chaînage : rapproche ANO-PMSI.$$$.srt et SRHAb.$$$.srt, triés\n"
    "sur le numéro de séjour, dans le dossier de travail du dossier du programme,\n"
    "écrit le fichier de SRHA N.sha et le fichier de chaînage N.ano, puis scelle\n"
    "N.rha avec la clef de N.ano. Les constats s'ajoutent à etape1.err, les\n"
    "comptes à etape1.log.\n"
    "\n"
    "Options, seules sur la ligne de commande :\n"
    "  -h, --help      affiche cette aide et quitte\n"
    "  -V, --version   affiche la version et quitte\n"
    "\n"
    "Statut : 0 succès, 1 si un fichier ne peut être ouvert, lu ou écrit en entier,\n"
    "ou si N.rha ne peut être scellé.\n";

}  // namespace

int main(int argc, char** argv) {
  // A help or version request ends the program here with its exit code, before any file is
  // touched.
  if (auto done = pmsi::answer_help_or_version(argc, argv, "etape2", kHelp)) return *done;
  std::string console;
  // A missing N becomes an empty base name; argv[0] is read only when argc allows it.
  const int code =
      chaining::etape2(pmsi::program_dir(argc > 0 ? argv[0] : ""), argc > 1 ? argv[1] : "", &console);
  // What etape1.err could not hold is printed after the run.
  std::fputs(console.c_str(), stderr);
  return code;
}
