#pragma once
// Setup --silencieux DOSSIER: the installation as OK would run it, without
// any window. Standard output holds only the ORVEL reminder and the final
// message; every other text is a line on standard error.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "updater/installer.h"

namespace pmsi::setup {

inline constexpr char kSilentFlag[] = "--silencieux";

// Setup --help, and Setup --silencieux --help.
inline constexpr char kHelp[] =
    "Usage : Setup\n"
    "  ou : Setup --silencieux DOSSIER\n"
    "Installe la mise à jour qui se trouve à côté du programme dans le dossier du\n"
    "produit : celui que l'on choisit dans la fenêtre ou, avec --silencieux,\n"
    "DOSSIER, sans fenêtre.\n"
    "\n"
    "Options :\n"
    "  --silencieux DOSSIER, --silencieux=DOSSIER\n"
    "                        installe dans DOSSIER comme le ferait OK dans la\n"
    "                        fenêtre, sans affichage : le rappel ORVEL et le\n"
    "                        message de fin vont sur la sortie standard, tout\n"
    "                        autre texte sur la sortie d'erreur, une ligne chacun\n"
    "  -h, --help            affiche cette aide et quitte\n"
    "  -V, --version         affiche la version et quitte\n"
    "\n"
    "Statut avec --silencieux : 0 installé, 1 refus ou échec, 2 erreur\n"
    "d'utilisation.\n";

// words: what follows the flag. Exit code: 0 installed, 1 refused or failed,
// 2 usage error. "--help" or "--version" alone is answered, nothing installed.
int run_silent(const std::vector<std::string>& words, const updater::InstallerConfig& config,
               updater::Starter& starter, const std::function<bool()>& another_instance, std::FILE* out,
               std::FILE* err);

}  // namespace pmsi::setup
