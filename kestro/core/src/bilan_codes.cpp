// What each code of the grouper's controls means, as the Bilan explains it.
// The control codes are keyed by their own number (they reach the report as
// "Erreur de groupage : 900 - code"); a week that the grouping itself could
// not classify is keyed by its GHJ and return code (GHJ × 100 + return code).
#include <algorithm>

#include "kestro/bilan.h"

namespace kestro {

namespace {

// Field labels shared by the entries below; several codes name the same field, so kBirth serves
// codes 10 to 14 and kDiag2 serves 54 to 61.
constexpr const char* kFiness = "N° FINESS";
constexpr const char* kStay = "N° de séjour SSR";
constexpr const char* kHospType = "Type d'hospitalisation";
constexpr const char* kBirth = "Date de naissance";
constexpr const char* kSex = "Sexe";
constexpr const char* kEntryDate = "Date d'entrée";
constexpr const char* kEntryMode = "Mode d'entrée";
constexpr const char* kOrigin = "Provenance";
constexpr const char* kExitDate = "Date de sortie";
constexpr const char* kExitMode = "Mode de sortie";
constexpr const char* kDestination = "Destination";
constexpr const char* kPostal = "Code postal";
constexpr const char* kWeek = "Semaine";
constexpr const char* kPresence = "Jours de présence";
constexpr const char* kUm = "N° d'unité médicale";
constexpr const char* kDelay = "Date de début du délai";
constexpr const char* kDiag1 = "Diagnostic 1 (finalité principale)";
constexpr const char* kDiag2 = "Diagnostic 2 (manifestation morbide)";
constexpr const char* kDiag3 = "Diagnostic 3 (affection étiologique)";
constexpr const char* kDiagAssoc = "Diagnostic associé";
constexpr const char* kScores = "Scores de dépendance";
// Label of the field that field_of reads for code 78.
constexpr const char* kFlag = "Indicateur (position 154)";
constexpr const char* kDurations = "Durées d'activité";
constexpr const char* kActCount = "Nombre d'actes";
constexpr const char* kActs = "Actes";
// Used by the entries keyed by GHJ and return code for weeks the grouping tree could not classify;
// the outside-period entry uses kWeek instead.
constexpr const char* kGrouping = "Groupage";

// B and N only shorten the second column of the table: whether a code blocks its week. finish
// treats a code missing from the table as blocking.
constexpr bool B = true;   // blocking
constexpr bool N = false;  // non-blocking

// Sorted by code.
constexpr CodeInfo kCodes[] = {
    {1, N, kFiness,
     "N° FINESS absent ou mal formé (9 caractères attendus, le deuxième peut être une lettre)"},
    {2, B, kStay, "N° de séjour absent"},
    {3, B, kStay, "N° de séjour contenant un caractère autre qu'un chiffre"},
    {8, B, kHospType, "Type d'hospitalisation absent ou non numérique"},
    {9, B, kHospType, "Type d'hospitalisation différent de 1, 2, 3 ou 4"},
    {10, B, kBirth, "Date de naissance absente"},
    {11, B, kBirth, "Date de naissance incomplète ou contenant un caractère autre qu'un chiffre"},
    {12, B, kBirth, "Date de naissance impossible (jour, mois ou année invalide)"},
    {13, B, kBirth, "Date de naissance postérieure au lundi de la semaine du RHS"},
    {14, B, kBirth, "Âge de plus de 120 ans au lundi de la semaine du RHS"},
    {15, B, kSex, "Sexe absent ou non numérique"},
    {16, B, kSex, "Sexe différent de 1 ou 2"},
    {17, N, kUm, "N° d'unité médicale absent"},
    {19, B, kEntryDate,
     "Date d'entrée absente en hospitalisation complète, ou incomplète, ou contenant un caractère autre "
     "qu'un chiffre"},
    {20, B, kEntryDate, "Date d'entrée impossible (jour, mois ou année invalide)"},
    {21, N, kEntryDate, "Date d'entrée postérieure à la date du jour"},
    {22, N, kEntryDate, "Date d'entrée d'une année antérieure ou égale à 1990"},
    {23, N, kEntryMode, "Mode d'entrée absent en hospitalisation complète, ou non numérique"},
    {24, N, kEntryMode, "Mode d'entrée différent de 0, 6, 7 ou 8"},
    {25, N, kOrigin, "Provenance absente alors que le mode d'entrée est 0, 6 ou 7"},
    {26, N, kOrigin,
     "Provenance incompatible avec le mode d'entrée (1 à 4 pour les modes 0, 6, 7 ; 5 à 7 pour le mode 8)"},
    {27, N, kOrigin, "Provenance renseignée sans mode d'entrée, ou différente de 1 à 7"},
    {29, N, kExitDate, "Date de sortie incomplète"},
    {30, N, kExitDate, "Date de sortie contenant un caractère autre qu'un chiffre"},
    {31, N, kExitDate, "Date de sortie impossible (jour, mois ou année invalide)"},
    {32, B, kExitDate, "Date de sortie antérieure à la date d'entrée"},
    {33, N, kExitDate, "Date de sortie postérieure à la date du jour"},
    {34, N, kExitMode, "Mode de sortie absent alors que la date de sortie est renseignée"},
    {35, N, kExitMode, "Mode de sortie non numérique"},
    {36, N, kExitMode, "Mode de sortie différent de 0, 6, 7, 8 ou 9"},
    {37, N, kDestination, "Destination absente alors que le mode de sortie est 0, 6 ou 7"},
    {38, N, kDestination, "Destination différente de 1, 2, 3 ou 4 pour un mode de sortie 0, 6 ou 7"},
    {39, N, kDestination,
     "Destination incompatible avec le mode de sortie, ou renseignée sans mode de sortie"},
    {40, N, kPostal, "Code postal absent ou incomplet"},
    {41, N, kPostal, "Code postal contenant un caractère autre qu'un chiffre"},
    {42, B, kWeek, "N° de semaine hors de 1 à 53"},
    {43, B, kWeek, "Année de la semaine postérieure à l'année en cours"},
    {44, N, kWeek, "Année de la semaine antérieure à 1990"},
    {45, B, kWeek, "Semaine antérieure à la semaine de la date d'entrée (hospitalisation complète)"},
    {46, B, kWeek, "Semaine postérieure à la semaine de la date de sortie (hospitalisation complète)"},
    {47, B, kPresence,
     "Jours de présence invalides (caractères autres que 0, 1 ou blanc) ou aucun jour de présence"},
    {48, B, kDelay, "Date de début du délai impossible"},
    {49, B, kDelay, "Semaine du RHS antérieure à la semaine de la date de début du délai"},
    {50, B, kDiag1, "Finalité principale absente ou inconnue de la table des diagnostics"},
    {51, B, kDiag1,
     "Finalité principale ne commençant pas par Z, ou code interdit à cette place (groupe 38-210)"},
    {52, B, kDiag1, "Finalité principale : code interdit à cette place (groupe 38-212)"},
    {53, B, kDiag1, "Code non autorisé en finalité principale"},
    {54, B, kDiag2, "Manifestation morbide principale absente"},
    {55, B, kDiag2, "Manifestation morbide principale commençant par U, V, W, X ou Y"},
    {56, B, kDiag2,
     "Manifestation morbide principale commençant par Z alors que la finalité principale est ZAIGU"},
    {57, B, kDiag2, "Manifestation morbide principale identique à la finalité principale"},
    {58, B, kDiag2, "Manifestation morbide principale inconnue de la table des diagnostics"},
    {59, B, kDiag2, "Manifestation morbide principale : code interdit à cette place (groupe 38-210)"},
    {60, B, kDiag2, "Manifestation morbide principale : code interdit à cette place (groupe 38-212)"},
    {61, B, kDiag2, "Code non autorisé en manifestation morbide principale"},
    {63, B, kDiag3, "Affection étiologique commençant par R, U, V, W, X, Y ou Z"},
    {64, N, kDiag3, "Affection étiologique identique à la finalité principale ou à la manifestation morbide"},
    {65, B, kDiag3, "Affection étiologique inconnue de la table des diagnostics"},
    {66, B, kDiag3, "Affection étiologique : code interdit à cette place (groupe 38-210)"},
    {67, B, kDiag3, "Affection étiologique : code interdit à cette place (groupe 38-212)"},
    {68, B, kDiag3, "Code non autorisé en affection étiologique"},
    {70, N, kDiagAssoc, "Diagnostic associé inconnu de la table des diagnostics"},
    {71, N, kDiagAssoc, "Diagnostic associé : code interdit à cette place (groupe 38-210)"},
    {72, N, kDiagAssoc, "Diagnostic associé : code interdit à cette place (groupe 38-212)"},
    {73, N, kDiagAssoc, "Code non autorisé en diagnostic associé"},
    {74, B, kActCount, "Nombre d'actes absent"},
    {75, B, kActCount, "Nombre d'actes contenant un caractère autre qu'un chiffre"},
    {76, B, kActCount, "Plus de 10 actes"},
    {77, B, kScores, "Score de dépendance différent de 1, 2, 3 ou 4"},
    {78, B, kFlag, "Indicateur différent de 1 ou 2"},
    {79, B, kDurations, "Durée d'activité absente"},
    {80, B, kDurations, "Durée d'activité contenant un caractère autre qu'un chiffre"},
    {81, B, kActs,
     "Code d'acte mal formé (CdAM : une lettre et 3 chiffres ; CCAM : 4 lettres et 4 chiffres)"},
    {82, N, kActs, "Acte inconnu de sa table"},
    {90401, B, kGrouping,
     "Groupage impossible : parcours de l'arbre de groupage trop long (plus de 1000 étapes)"},
    {90402, B, kGrouping, "Groupage impossible : branche de l'arbre de groupage inexistante"},
    {90403, B, kGrouping, "Groupage impossible : nœud hors de l'arbre de groupage"},
    {90496, B, kWeek, "RHS hors période : semaine en dehors du semestre du lancement"},
};

}  // namespace

// The whole table as a span, in ascending code order, without copying; it lives for the whole
// program.
std::span<const CodeInfo> all_codes() { return kCodes; }

// A binary search on code, so kCodes must stay sorted ascending: an entry out of order can be
// missed. For 18, lower_bound stops at 19, which differs, so nothing is found. The pointer
// returned points into the static table and never dangles; a code not in the table gives nullptr.
const CodeInfo* code_info(int code) {
  const auto* it = std::lower_bound(std::begin(kCodes), std::end(kCodes), code,
                                    [](const CodeInfo& c, int k) { return c.code < k; });
  return it != std::end(kCodes) && it->code == code ? it : nullptr;
}

}  // namespace kestro

namespace kestro {

std::string code_label(int code) {
  // Codes from 0 to 999 are shown as the number itself, for example 42 gives "42".
  if (code >= 0 && code < 1000) return std::to_string(code);
  // Larger keys are split as GHJ × 100 + return code. 90496 gives "904-96", and 90401 gives
  // "904-1", since the return code is not padded.
  return std::to_string(code / 100) + "-" + std::to_string(code % 100);
}

}  // namespace kestro
