// verdan: groups the weekly summaries (RHS) of a semester.
// verdan RHS_FILE OUT_NAME SEMESTER YEAR CHAINING_MODE
#include <span>

#include "common/command_line.h"
#include "grouper/driver.h"

namespace {

// The usage text that answer_help_or_version is given, in French, with the exit statuses 0, 1 and
// 255 stated at its end.
constexpr char kHelp[] =
    "Usage : verdan FICHIER_RHS NOM_SORTIE SEMESTRE ANNEE MODE_CHAINAGE\n"
    "Groupe les RHS d'un semestre. Le programme lit $$$in.srt, les RHS de\n"
    "FICHIER_RHS triés par kestro, dans le dossier de travail WKS du dossier du\n"
    "programme, avec les tables de ce dossier, et écrit dans WKS les fichiers\n"
    "NOM_SORTIE.log (le compte rendu), .fmt.err, .rha, .dif, .ctrls et .suite.err,\n"
    "et NOM_SORTIE.sha sans chaînage (srhab.$$$ en chaînage, et hospmsi.$$$ en\n"
    "mode 1).\n"
    "\n"
    "Arguments :\n"
    "  FICHIER_RHS     le fichier de RHS d'origine, nommé dans le compte rendu\n"
    "  NOM_SORTIE      le nom des fichiers écrits, sans leur extension\n"
    "  SEMESTRE        1 ou 2\n"
    "  ANNEE           l'année, de 1998 à 2003\n"
    "  MODE_CHAINAGE   0 sans chaînage, 1 chaînage avec le lien des RHS,\n"
    "                  2 chaînage avec le fichier HOSP-PMSI de l'établissement\n"
    "\n"
    "Options, seules sur la ligne de commande :\n"
    "  -h, --help      affiche cette aide et quitte\n"
    "  -V, --version   affiche la version et quitte\n"
    "\n"
    "Statut : 0 succès, 1 aucune ligne acceptée, 255 échec (dit dans le compte\n"
    "rendu, ou sur la sortie d'erreur).\n";

}  // namespace

int main(int argc, char** argv) {
  // When the call gives back a status for -h, --help, -V or --version, main returns it and no
  // grouping runs.
  if (auto done = pmsi::answer_help_or_version(argc, argv, "verdan", kHelp)) return *done;
  // The span covers all argc entries, the program name included, and grouper::verdan's result
  // becomes the exit status.
  return grouper::verdan(std::span<const char* const>(argv, static_cast<std::size_t>(argc)));
}
