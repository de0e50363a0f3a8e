/*
 * Builds the whole program's help page and each command's own page from one constant table of
 * commands, so a command's synopsis, options and notes read the same in both. program_help walks
 * the table three times: first the usage lines, then the one-line command list, then each
 * command's options and notes. It ends with the general options and the status list that includes
 * lancer's status 3. command_help looks up a command by its exact name and assembles that
 * command's page, or returns the empty string when no entry matches.
 */
#include "help.h"

#include <algorithm>

namespace kestro::cli {

namespace {

// One command's help. description, options and notes carry their own line ends and are appended
// unchanged; name, synopsis and summary get their line ends or padding from the builders.
struct Command {
  // Compared exactly with the command word in command_help, and padded into a column in
  // program_help.
  const char* name;
  const char* synopsis;     // what follows "kestro-cli " on the usage line
  const char* summary;      // one line of the command list
  const char* description;  // what the command does
  const char* options;      // its options, one per line or more
  const char* notes;        // what it says on the terminal, its statuses
};

// A new command is one more entry here.
constexpr Command kCommands[] = {
    {"lancer", "lancer --rhs FICHIER --semestre 1|2 --annee AAAA [OPTION]...",
     "trie, groupe et chaîne les RHS d'un semestre",
     "Trie et groupe les RHS du fichier FICHIER pour la période donnée puis, avec\n"
     "--ano-hosp, chaîne les séjours aux numéros anonymes, comme le bouton Lancer\n"
     "de la fenêtre de kestro. Les fichiers produits sont dans le dossier de travail\n"
     "que nomme le message de fin ; le compte rendu du groupage et celui du\n"
     "chaînage sont nommés sur la sortie standard.\n",
     "  --rhs FICHIER            le fichier de RHS (obligatoire)\n"
     "  --semestre 1|2           le semestre des RHS du fichier (obligatoire)\n"
     "  --annee AAAA             l'année des RHS du fichier, de 1998 à 2003\n"
     "                           (obligatoire)\n"
     "  --ano-hosp FICHIER       le fichier ANO-HOSP : le groupage est suivi du\n"
     "                           chaînage\n"
     "  --hosp-pmsi FICHIER      avec --ano-hosp, le fichier HOSP-PMSI de\n"
     "                           l'établissement ; sans lui, le lien entre\n"
     "                           séjours et numéros administratifs est pris dans\n"
     "                           les RHS\n"
     "  --sans-chainage          sans --ano-hosp, groupe sans chaîner ; sans l'une\n"
     "                           ou l'autre, rien n'est lancé\n"
     "  --verbeux                écrit aussi les étapes du traitement sur la sortie\n"
     "                           d'erreur\n"
     "  --bilan                  affiche le bilan du lancement à la fin\n",
     "Chaque message et chaque question est une ligne sur la sortie d'erreur ; une\n"
     "question porte la réponse prise entre crochets : [OK] avec --sans-chainage,\n"
     "[Annuler] sans. Un refus dont le message ne nomme pas le fichier (« Fichier\n"
     "introuvable ! ») est suivi d'une ligne qui le nomme, par exemple « --rhs\n"
     "CHEMIN : fichier introuvable » ou « c'est un dossier, pas un fichier ».\n"},
    {"export", "export --rha FICHIER --destination DOSSIER [OPTION]...",
     "prépare l'archive à envoyer à la tutelle",
     "Vérifie le fichier de RHA d'un lancement avec chaînage et les fichiers qui\n"
     "l'accompagnent, les chiffre et écrit l'archive envoyée, DOSSIER/arhssr.zip,\n"
     "comme la fenêtre d'export de kestro.\n",
     "  --rha FICHIER            le fichier de RHA (obligatoire)\n"
     "  --destination DOSSIER    le dossier de l'archive (obligatoire)\n"
     "  --taille-volume OCTETS   écrit l'archive en volumes arhssr.z01, arhssr.z02,\n"
     "                           ..., arhssr.zip d'au plus OCTETS octets (65536 au\n"
     "                           moins) ; sans elle, disque après disque (support\n"
     "                           amovible)\n"
     "  --remplacer              remplace une archive déjà présente ; sans elle,\n"
     "                           une archive présente est gardée et rien n'est\n"
     "                           écrit\n",
     "Chaque message et chaque question est une ligne sur la sortie d'erreur ; une\n"
     "question porte la réponse prise entre crochets : [OK] pour l'insertion des\n"
     "disques, [Oui] au remplacement d'une archive présente avec --remplacer, [Non]\n"
     "sans. \"Exportation réalisée avec succès.\" va sur la sortie standard. Un refus\n"
     "dont le message ne nomme pas le fichier est suivi d'une ligne qui le nomme.\n"},
    {"bilan", "bilan [--base NOM] [--format texte|csv|json]",
     "résume un lancement : comptes, erreurs par code, groupes",
     "Écrit sur la sortie standard le bilan d'un lancement, lu dans les fichiers\n"
     "qu'il a laissés dans le dossier de travail : les comptes, les erreurs par code\n"
     "avec ce que vérifie chaque contrôle, les semaines par CM et par GHJ, les\n"
     "différences entre le groupage lu et le groupage calculé.\n",
     "  --base NOM               le lancement dont les fichiers s'appellent NOM.log,\n"
     "                           NOM.rha, ... ; par défaut le dernier\n"
     "  --format texte|csv|json  texte (par défaut) : un résumé lisible ; csv : pour\n"
     "                           un tableur (point-virgule, Windows-1252) ; json :\n"
     "                           pour les scripts\n",
     "Statut 1 quand il n'y a pas de lancement à résumer.\n"},
};

// Appended after the options on each command's own page only; the program page lists -h together
// with -V under the general options instead.
constexpr char kHelpOption[] = "  -h, --help               affiche cette aide et quitte\n";
// The status list for every command page except lancer's, because it has no status 3.
constexpr char kStatuses[] = "Statut : 0 succès, 1 refus ou échec, 2 erreur d'utilisation.\n";
// lancer's, and the whole program's.
constexpr char kLaunchStatuses[] =
    "Statut : 0 succès, 1 refus ou échec, 2 erreur d'utilisation, 3 lancement\n"
    "terminé après l'avertissement que la plupart des RHS sont hors de la période\n"
    "choisie (vérifiez le semestre et l'année).\n";

}  // namespace

std::string program_help() {
  std::string text;
  // text is empty only before the first synopsis is appended, so the first command gets "Usage :"
  // and each later one the "  ou :" continuation.
  for (const Command& c : kCommands)
    text.append(text.empty() ? "Usage : kestro-cli " : "  ou : kestro-cli ").append(c.synopsis).append("\n");
  text.append("  ou : kestro-cli COMMANDE --help\n");
  text.append(
      "Le traitement des RHS d'un semestre sans fenêtre, comme dans celles de kestro.\n"
      "\n"
      "Commandes :\n");
  for (const Command& c : kCommands) {
    std::string name = c.name;
    // Pads the name to at least ten characters and always leaves at least one space: "lancer" (6
    // letters) becomes 10 characters, and a twelve-letter name would become 13. The summaries line
    // up only for names shorter than ten letters.
    name.resize(std::max<std::size_t>(name.size() + 1, 10), ' ');
    text.append("  ").append(name).append(c.summary).append("\n");
  }
  // Each command's options and notes follow under their own heading; because the options text ends
  // with a line end, the extra "\n" leaves a blank line before the notes.
  for (const Command& c : kCommands)
    text.append("\nOptions de la commande ")
        .append(c.name)
        .append(" :\n")
        .append(c.options)
        .append("\n")
        .append(c.notes);
  text.append(
      "\n"
      "Options générales :\n"
      "  -h, --help               affiche cette aide et quitte\n"
      "  -V, --version            affiche la version et quitte\n"
      "\n"
      "Une option et sa valeur s'écrivent --option VALEUR ou --option=VALEUR.\n"
      "\n");
  // The program page ends with the full status list, status 3 included, because it covers lancer
  // too.
  text.append(kLaunchStatuses);
  return text;
}

std::string command_help(std::string_view command) {
  for (const Command& c : kCommands) {
    // string_view equality: a prefix or a word in another case never matches.
    if (command != c.name) continue;
    // The description ends with a line end, so "\nOptions :" leaves a blank line before the
    // heading. Only lancer gets the status list that includes 3.
    return std::string("Usage : kestro-cli ") + c.synopsis + "\n" + c.description + "\nOptions :\n" +
           c.options + kHelpOption + "\n" + c.notes + (command == "lancer" ? kLaunchStatuses : kStatuses);
  }
  // An unknown command gets the empty string, the only result without any text.
  return {};
}

}  // namespace kestro::cli
