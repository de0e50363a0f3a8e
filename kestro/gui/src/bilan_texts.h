/*
 * Fixed French UTF-8 texts shared by the Bilan window and its HTML page. The window converts each
 * one with QString::fromUtf8, while the page writes the bytes directly into a document declared as
 * utf-8. Placeholders %1, %2 and %3 are filled with QString::arg. kCannotWrite has the path and
 * the system's reason appended by plain concatenation instead.
 */
#pragma once
// The texts of the Bilan window and of its HTML page, in French (UTF-8).
namespace kestro::gui::detail {

inline constexpr char kBilanTitle[] = "Bilan du traitement";
// %1 receives the base name; the result is the window's heading label and the page's title and h1.
inline constexpr char kBilanHeading[] = "Bilan du traitement %1";
// Shown in the state label while the background thread reads the launch's files.
inline constexpr char kBilanReading[] = "Lecture des fichiers du traitement…";
inline constexpr char kBilanNoLaunch[] =
    "Aucun traitement dans le dossier de travail : lancez d'abord un traitement.";
// Stands in for any negative count, both in the window's tables and labels and in the page.
inline constexpr char kNotRecorded[] = "non enregistré";

// Title of the window's group box holding the counts grid.
inline constexpr char kSummaryGroup[] = "Résumé";
inline constexpr char kRhsRead[] = "RHS lus";
inline constexpr char kStays[] = "Séjours";
inline constexpr char kWeeksGrouped[] = "Semaines groupées";
inline constexpr char kWeeksBlocking[] = "Semaines en erreur bloquante";
inline constexpr char kWeeksWarning[] = "Semaines avec avertissement";
inline constexpr char kOutOfPeriod[] = "RHS hors période";
inline constexpr char kFormatErrors[] = "Erreurs de format";
inline constexpr char kSequenceErrors[] = "Erreurs de séquence";
inline constexpr char kSameGrouping[] = "Groupage identique";
// The two chaining rows are added only when the Bilan is chained, as linked / not linked.
inline constexpr char kEtape1[] = "Chaînage étape 1 (liés / non liés)";
inline constexpr char kEtape2[] = "Chaînage étape 2 (liés / non liés)";
inline constexpr char kDifferingWeeks[] = "Semaines groupées différemment";

inline constexpr char kFilterLabel[] = "Filtrer :";
// Placeholder of the filter field, which matches case-insensitively in every column of the codes
// table.
inline constexpr char kFilterHint[] = "code, champ ou texte";
inline constexpr char kErrorsGroup[] = "Erreurs par code";
inline constexpr char kColCode[] = "Code";
inline constexpr char kColCount[] = "Nombre";
inline constexpr char kColBlocking[] = "Bloquant";
inline constexpr char kColField[] = "Champ";
inline constexpr char kColDescription[] = "Description";
inline constexpr char kYes[] = "Oui";
inline constexpr char kNo[] = "Non";
// Description given to a code that has no info, in the window's table and in the page.
inline constexpr char kUnknownCode[] = "Code inconnu";

// Shown above the records table until a code is chosen.
inline constexpr char kRecordsNone[] = "Cliquez sur un code pour voir ses enregistrements.";
// %1 is the code label. Used when a code's records are all listed, or when it has none.
inline constexpr char kRecordsOf[] =
    "Enregistrements du code %1 (double-clic : le fichier de RHS trié à cette ligne)";
// %1 is the code, %2 the number of records listed, %3 the code's total count. With 100 records
// kept out of 250 it reads "les 100 premiers sur 250".
inline constexpr char kRecordsFirst[] =
    "Enregistrements du code %1 : les %2 premiers sur %3 (double-clic : le fichier de RHS trié à cette "
    "ligne)";
inline constexpr char kColLine[] = "Ligne";
inline constexpr char kColStay[] = "Séjour";
inline constexpr char kColWeek[] = "Semaine";
inline constexpr char kColValue[] = "Valeur";

// Also the alt text of the CM chart image in the page.
inline constexpr char kCmChartTitle[] = "Semaines par CM";
inline constexpr char kCmSeries[] = "Semaines";
inline constexpr char kCodesChartTitle[] = "Erreurs bloquantes par code";
inline constexpr char kCodesSeries[] = "Enregistrements";
// Appended to a chart's title when the chart has no bar at all.
inline constexpr char kChartEmpty[] = "(aucune donnée)";

inline constexpr char kSaveCsv[] = "Enregistrer en CSV…";
inline constexpr char kSaveHtml[] = "Enregistrer en HTML…";
inline constexpr char kClose[] = "Fermer";
// Also serves as the key under which the last directory chosen for CSV saves is remembered.
inline constexpr char kSaveCsvTitle[] = "Enregistrer le bilan (CSV)";
inline constexpr char kSaveCsvFilter[] = "Fichier CSV (*.csv)";
inline constexpr char kSaveHtmlTitle[] = "Enregistrer le bilan (HTML)";
inline constexpr char kSaveHtmlFilter[] = "Page HTML (*.html)";
// %1 is the full path written; shown in the state label after a successful save.
inline constexpr char kSaved[] = "Bilan enregistré dans %1";
// Followed by the file name, " : " and the system's reason.
inline constexpr char kCannotWrite[] = "Impossible d'enregistrer ";

// The HTML page.
inline constexpr char kHtmlCounts[] = "Chiffres du traitement";
// The window's codes group uses kErrorsGroup, whose text is the same.
inline constexpr char kHtmlCodes[] = "Erreurs par code";
inline constexpr char kHtmlCms[] = "Semaines par CM";
inline constexpr char kHtmlGhjs[] = "GHJ les plus fréquents";
// Also the title of the window's group box holding the differences table.
inline constexpr char kHtmlDifferences[] = "Différences de groupage";
inline constexpr char kHtmlCharts[] = "Graphiques";
inline constexpr char kColCm[] = "CM";
inline constexpr char kColGhj[] = "GHJ";
inline constexpr char kColWeeks[] = "Semaines";
inline constexpr char kColPercent[] = "% des semaines groupées";
inline constexpr char kColRead[] = "Groupage lu";
// The short forms head the window's narrow differences table; the long ones head the page's table.
inline constexpr char kColReadShort[] = "Lu";
inline constexpr char kColComputedShort[] = "Calculé";
inline constexpr char kColComputed[] = "Groupage calculé";
inline constexpr char kHtmlRhsFile[] = "Fichier de RHS";
inline constexpr char kHtmlWorkDir[] = "Dossier de travail";
// Written into the page without escaping, as are the codes and shares "none" paragraphs.
inline constexpr char kHtmlNone[] = "Aucune.";

}  // namespace kestro::gui::detail
