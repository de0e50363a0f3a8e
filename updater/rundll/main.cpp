// rundll LIBRARY,Entry: runs the entry of the library; exit 0 on success,
// 1 with a message otherwise.
#include <cstdio>

#include "common/command_line.h"
#include "rundll.h"

namespace {

// The text printed for -h or --help by answer_help_or_version.
constexpr char kHelp[] =
    "Usage : rundll BIBLIOTHEQUE,PointDEntree\n"
    "Charge la bibliothèque BIBLIOTHEQUE et exécute son point d'entrée\n"
    "PointDEntree, une fonction sans argument qui rend un HRESULT, comme\n"
    "DllRegisterServer : l'inscription d'une bibliothèque par Setup. Le mot est\n"
    "coupé à sa dernière virgule ; le point d'entrée s'arrête au premier blanc et\n"
    "son nom est cherché tel quel, puis sans tenir compte de la casse.\n"
    "\n"
    "Options :\n"
    "  -h, --help      affiche cette aide et quitte\n"
    "  -V, --version   affiche la version et quitte\n"
    "\n"
    "Statut : 0 succès, 1 échec (une ligne sur la sortie d'erreur).\n";

}  // namespace

int main(int argc, char** argv) {
  // A value here ends the program at once with that status.
  if (auto done = pmsi::answer_help_or_version(argc, argv, "rundll", kHelp)) return *done;
  // Only argv[1] is read; any further arguments are ignored.
  if (argc < 2) {
    std::fprintf(stderr, "rundll : usage : rundll BIBLIOTHEQUE,PointDEntree\n");
    return 1;
  }
  // A word without a comma, or with an empty entry, stops here with the parse error printed after
  // the word.
  auto call = pmsi::rundll::parse_call(argv[1]);
  if (!call) {
    std::fprintf(stderr, "rundll : %s : %s\n", argv[1], call.error().c_str());
    return 1;
  }
  pmsi::Status done = pmsi::rundll::run_call(*call);
  // A load failure, a missing entry and a negative code all arrive here as one message line.
  if (!done) {
    std::fprintf(stderr, "rundll : %s\n", done.error().c_str());
    return 1;
  }
  return 0;
}
