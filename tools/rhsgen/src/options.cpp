/*
 * Turns the command-line words into an Options value, or into an error whose text quotes the
 * offending word and gives a reason in French. parse_options walks the words once. The help flags
 * set a flag and parsing goes on; every other word must be a known option whose value follows
 * after "=" or comes as the next word. Each value is checked by to_long, to_rate or to_weights
 * before it is stored, and the first failure returns at once, so later words are never examined.
 * help_text returns the fixed usage text for these options.
 */
#include <algorithm>
#include <charconv>
#include <iterator>
#include <cstdlib>
#include <string>

#include "rhsgen/rhsgen.h"

namespace rhsgen {

namespace {

// Builds the message as 'word' : why, quoting the word exactly as it was typed.
pmsi::Error bad(std::string_view word, std::string_view why) {
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on operator+.
  std::string text = "'";
  text.append(word).append("' : ").append(why);
  return pmsi::Error{std::move(text)};
}

// Succeeds only when from_chars consumes the whole string: "12x" fails because p stops at 'x', and
// an empty string, a leading '+' or blank, or a value overflowing long all fail through ec.
bool to_long(std::string_view s, long& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

bool to_rate(std::string_view s, double& out) {
  // Decimal "0.05" or percentage "5%".
  std::string text(s);
  // Only a trailing '%' counts, so "%" alone leaves an empty string and is rejected on the next
  // line.
  bool percent = !text.empty() && text.back() == '%';
  if (percent) text.pop_back();
  if (text.empty()) return false;
  double v = 0;
  // chars_format::fixed stops before an exponent, so "5e-2" parses only "5" and then fails the end
  // check.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, std::chars_format::fixed);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  // "5%" becomes 5 / 100 = 0.05.
  if (percent) v /= 100;
  // The negated test rejects NaN as well as values outside 0 to 1; both ends are accepted, so
  // "100%" passes and "101%" does not.
  if (!(v >= 0 && v <= 1)) return false;
  out = v;
  return true;
}

// "M01,M13:3" -> weights by format index.
bool to_weights(std::string_view s, std::array<int, 6>& out) {
  // Formats not named in the list keep weight 0.
  out.fill(0);
  while (!s.empty()) {
    auto comma = s.find(',');
    std::string_view item = s.substr(0, comma);
    // The last item has no comma after it. A trailing comma simply ends the loop, but an empty
    // item such as the one in ",M01" or "M01,,M13" matches no code and fails.
    s = comma == std::string_view::npos ? std::string_view{} : s.substr(comma + 1);
    // An item without ":weight" counts as 1.
    long weight = 1;
    auto colon = item.find(':');
    if (colon != std::string_view::npos) {
      // A weight must be a whole number from 0 to 1000.
      if (!to_long(item.substr(colon + 1), weight) || weight < 0 || weight > 1000) return false;
      item = item.substr(0, colon);
    }
    bool found = false;
    for (std::size_t i = 0; i < kFormatCodes.size(); ++i)
      if (item == kFormatCodes[i]) {
        // Repeated codes add up: "M01,M01:2" gives M01 a weight of 3.
        out[i] += static_cast<int>(weight);
        found = true;
      }
    if (!found) return false;
  }
  // At least one weight must be positive, so "M01:0" alone is rejected.
  for (int w : out)
    if (w > 0) return true;
  return false;
}

}  // namespace

// Options start from their member defaults. A repeated option overwrites the earlier value, and an
// error stops parsing at the first bad word.
pmsi::Result<Options> parse_options(const std::vector<std::string_view>& words) {
  Options o;
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string_view word = words[i];
    std::string_view value;
    // Help is matched exactly and does not stop parsing: the words after it are still checked, and
    // "--help=x" falls through to the unknown-option error.
    if (word == "-h" || word == "--help") {
      o.help = true;
      continue;
    }
    // Only the first '=' splits the word, so the value may itself contain '='; "--seed=" gives an
    // empty value, which then fails its check.
    auto eq = word.find('=');
    std::string_view name = word.substr(0, eq);
    static constexpr std::string_view kNames[] = {
        "--seed", "--semester", "--year", "--count", "-n", "--formats", "--finess",
        "--tables-src", "--output", "-o", "--format-errors", "--blocking", "--non-blocking",
        "--sequence", "--out-of-period", "--ccam-v0", "--ccam-deleted", "--ccam-v0-list",
        "--identical", "--tables"};
    // A lone "-" is not taken as an option name; it ends up as an unexpected argument below.
    if (name.size() > 1 && name[0] == '-' &&
        std::find(std::begin(kNames), std::end(kNames), name) == std::end(kNames))
      return bad(name, "option inconnue");
    if (eq != std::string_view::npos) {
      value = word.substr(eq + 1);
    } else if (name.size() > 1 && name[0] == '-') {
      // The next word is taken as the value even if it starts with '-', so "--output -n" writes to
      // a file named "-n".
      if (i + 1 >= words.size()) return bad(word, "valeur manquante");
      value = words[++i];
    } else {
      return bad(word, "argument inattendu");
    }
    long n = 0;
    double rate = 0;
    if (name == "--seed") {
      // Negative seeds are rejected; any value up to the largest long is accepted.
      if (!to_long(value, n) || n < 0) return bad(value, "la graine est un nombre à partir de 0");
      o.seed = static_cast<std::uint64_t>(n);
    } else if (name == "--semester") {
      if (value != "1" && value != "2") return bad(value, "le semestre est 1 ou 2");
      // value is exactly "1" or "2" here, so subtracting '0' gives 1 or 2.
      o.semester = value[0] - '0';
    } else if (name == "--year") {
      if (!to_long(value, n) || n < 1998 || n > 2003) return bad(value, "l'année va de 1998 à 2003");
      o.year = static_cast<int>(n);
    } else if (name == "--count" || name == "-n") {
      if (!to_long(value, n) || n < 0) return bad(value, "le nombre de lignes est un nombre à partir de 0");
      o.count = n;
    } else if (name == "--formats") {
      if (!to_weights(value, o.format_weights))
        return bad(value, "les formats sont une liste comme M01,M13:3 (codes M01 M11 M02 M12 M03 M13)");
    } else if (name == "--finess") {
      // Only the length is checked, not which characters are used.
      if (value.size() != 9) return bad(value, "le FINESS a 9 caractères");
      o.finess = std::string(value);
    } else if (name == "--tables-src") {
      o.tables_src = std::string(value);
    } else if (name == "--output" || name == "-o") {
      o.output = std::string(value);
    } else if (name == "--ccam-v0" || name == "--ccam-deleted") {
      // The conditional picks which member receives the rate.
      if (!to_rate(value, rate)) return bad(value, "un taux va de 0 à 1, ou est un pourcentage");
      (name == "--ccam-v0" ? o.old_ccam.rate : o.old_ccam.deleted) = rate;
    } else if (name == "--ccam-v0-list") {
      o.ccam_v0_list = std::string(value);
    } else if (name == "--identical") {
      if (!to_rate(value, rate)) return bad(value, "une part va de 0 à 1, ou est un pourcentage");
      o.identical = rate;
    } else if (name == "--tables") {
      o.tables = std::string(value);
    } else if (name == "--format-errors" || name == "--blocking" || name == "--non-blocking" ||
               name == "--sequence" || name == "--out-of-period") {
      // The five fault rates share one range check; exactly one of the following assignments
      // matches the name.
      if (!to_rate(value, rate)) return bad(value, "un taux va de 0 à 1, ou est un pourcentage");
      if (name == "--format-errors") o.faults.format = rate;
      if (name == "--blocking") o.faults.blocking = rate;
      if (name == "--non-blocking") o.faults.non_blocking = rate;
      if (name == "--sequence") o.faults.sequence = rate;
      if (name == "--out-of-period") {
        // 0.9 itself is allowed.
        if (rate > 0.9) return bad(value, "le taux hors période est au plus 0.9");
        o.faults.out_of_period = rate;
      }
    } else {
      // Every name in kNames has a branch above, so this is reached by a word without a leading
      // dash that contains '=', such as "seed=3".
      return bad(name, "option inconnue");
    }
  }
  return o;
}

// The text is a raw string literal, printed as is.
std::string help_text() {
  return R"(Usage : rhsgen [OPTION]...
Écrit un fichier de résumés hebdomadaires de séjour (RHS) pour le groupeur :
texte Windows-1252, fins de ligne CR LF, enregistrements dans l'ordre du tri
de kestro (numéro de séjour, année, semaine, date d'entrée, date de sortie).
Mêmes options, mêmes octets.

Options (la valeur suit l'option, en mot suivant ou après un signe égal) :
  --seed N           la graine des tirages (1 par défaut)
  --semester 1|2     le semestre du fichier (1 par défaut)
  --year AAAA        l'année du fichier, de 1998 à 2003 (2003 par défaut)
  -n, --count N      le nombre de lignes écrites, copies fautives comprises
                     (1000 par défaut)
  --formats LISTE    les formats et leurs poids, tirés par séjour : M01, M11,
                     M02, M12, M03, M13, chacun suivi au choix de ":poids" (par
                     défaut les six, de poids 1). Un fichier mêlé est ordonné
                     selon les champs de chaque enregistrement.
  --finess CODE      le FINESS de l'établissement, 9 caractères (750000001 par
                     défaut)
  --tables-src DOSSIER
                     les sources de la classification de démonstration où
                     prendre diagnostics, actes et groupages (par défaut
                     data/tables du projet s'il existe, sinon une petite liste
                     intégrée)
  -o, --output FICHIER
                     le fichier écrit (par défaut la sortie standard)
  --ccam-v0 R        par acte CCAM d'une ligne M03/M13 : un code ancien que
                     le transcodage du groupeur rencontre au lieu d'un code
                     actuel (0 par défaut)
  --ccam-deleted R   parmi ces codes anciens, la part de codes supprimés, que
                     le transcodage laisse tels quels (un acte inconnu des
                     tables) ; les autres sont des codes V0, qu'il remplace
                     (0.2 par défaut)
  --ccam-v0-list FICHIER
                     la liste CCAM V0 du groupeur, lignes "v0 CODE V0BIS" et
                     "deleted CODE" (par défaut data/ccam/ccam_v0.txt du
                     projet s'il existe, sinon les exemples intégrés)
  --identical R      la part des lignes M11, M12 et M13 dont le groupage lu
                     (CM, GHJ, code retour) est celui que verdan calcule pour
                     la ligne telle qu'écrite, défauts compris, comme le trouve
                     le plus souvent le groupeur d'un hôpital ; les autres
                     reçoivent un groupage tiré au hasard (un taux de 0 à 1, ou
                     un pourcentage ; 0.9 par défaut). Une ligne hors période
                     reçoit le groupage de son contenu.
  --tables DOSSIER   les tables compilées que lit verdan, pour calculer ce
                     groupage (par défaut le dossier de rhsgen, le dossier des
                     programmes ; non lues avec --identical 0)
Défauts (un taux de 0 à 1, ou un pourcentage comme 5% ; 0 par défaut) :
  --format-errors R  par RHS : une copie en plus de la ligne, que la détection
                     du format rejette (longueur fausse, code de format
                     inconnu)
  --blocking R       par RHS : un champ fautif au code de contrôle bloquant
  --non-blocking R   par RHS : un champ fautif au code de contrôle non
                     bloquant
  --sequence R       par séjour de 2 RHS ou plus : une incohérence entre ses
                     semaines (sexe, code postal, date de naissance, type
                     d'hospitalisation, une semaine manquante, un jour de
                     présence donné deux fois)
  --out-of-period R  la part des lignes dont la semaine est hors du semestre :
                     des semaines après le semestre 1, avant le semestre 2,
                     pour qu'un séjour garde une année (0.9 au plus ; atteinte
                     autant que des séjours passent cette limite)
  -h, --help         affiche cette aide et quitte
  -V, --version      affiche la version et quitte
Un résumé de ce qui a été écrit va sur la sortie d'erreur.

Statut : 0 succès, 1 échec, 2 erreur d'utilisation.
)";
}

}  // namespace rhsgen
