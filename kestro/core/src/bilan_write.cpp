// The Bilan written out: a summary for a terminal, a spreadsheet file and
// JSON for scripts (its schema: docs/bilan-schema.json).
#include <charconv>
#include <cstdio>

#include "common/cp1252.h"
#include "kestro/bilan.h"

namespace kestro {

namespace {

// Each cap below limits only the terminal summary; the CSV and JSON writers list every code,
// record, share and difference.
constexpr std::size_t kTextCodes = 10;        // codes listed by the summary
constexpr std::size_t kTextLinesPerCode = 5;  // lines given for each
// Caps the CM list and the GHJ list separately, at ten rows each.
constexpr std::size_t kTextGroups = 10;
// Caps the listed read/computed pairs; the header line still gives the full number of differing
// weeks.
constexpr std::size_t kTextDifferences = 10;

// Two decimals with the point given, whatever the locale of the process (the
// window runs in the user's, where printf's "%.2f" writes a comma).
std::string fixed2(double v, char point) {
  char buf[64];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
  // If to_chars fails, the string is empty rather than partial, because the end pointer falls back
  // to buf.
  std::string s(buf, ec == std::errc() ? end : buf);
  // Only the decimal point is replaced, so 12.5 becomes "12.50" and then "12,50" when point is
  // ','.
  for (char& c : s)
    if (c == '.') c = point;
  return s;
}

// A negative count means the figure is not known; for example, -1 with "inconnu" gives "inconnu"
// and 0 gives "0".
std::string count_or(std::int64_t n, const char* unknown) { return n < 0 ? unknown : std::to_string(n); }

// Used for weeks_warning in both the summary and the CSV, where a negative count means the grouper
// did not record it.
const char* kWarningsUnknown = "non enregistrés par le groupeur";

std::string plural(std::int64_t n, const char* one, const char* many) {
  // Only n above 1 takes the plural, so 0 and 1 both give the singular, as in "0 semaine".
  return std::to_string(n) + " " + (n > 1 ? many : one);
}

std::string code_title(const BilanCode& c) {
  // Codes below 1000 are titled "Code", and the others "Groupage"; the label text itself comes
  // from code_label.
  return c.code < 1000 ? "Code " + code_label(c.code) : "Groupage " + code_label(c.code);
}

// ---------------------------------------------------------------- text

std::string pad(std::string s, std::size_t width) {
  std::size_t chars = 0;
  // Counts characters rather than bytes by skipping UTF-8 continuation bytes (10xxxxxx). "Séjours"
  // is 8 bytes but 7 characters, so padding it to 38 adds 31 spaces and accented labels stay
  // aligned.
  for (unsigned char c : s) chars += (c & 0xC0) != 0x80;
  // A string already at or past the width is returned unchanged, never cut.
  if (chars < width) s.append(width - chars, ' ');
  return s;
}

}  // namespace

// The sections come out in a fixed order: run header, counts, chaining, codes, format errors,
// sequence problems, CM and GHJ shares, then differences. Each optional section is skipped when
// its data is empty or unknown.
std::string bilan_text(const Bilan& b) {
  std::string o;
  auto line = [&o](const std::string& s = {}) { o += s + "\n"; };
  const BilanCounts& c = b.counts;
  line("Bilan du lancement " + b.base + " (" + b.work_dir + ")");
  if (!b.rhs_file.empty()) line("Fichier RHS : " + b.rhs_file);
  line();
  // Labels are padded to 38 characters, so every value starts in the same column after "  " and ":
  // ".
  auto row = [&](const char* label, const std::string& value) { line("  " + pad(label, 38) + ": " + value); };
  row("RHS lus", count_or(c.rhs_read, "inconnu"));
  row("Séjours", count_or(c.stays, "inconnu"));
  row("Semaines groupées", count_or(c.weeks_grouped, "inconnu"));
  row("Semaines en erreur (bloquante)", count_or(c.weeks_blocking, "inconnu"));
  row("Semaines avec erreur non bloquante", count_or(c.weeks_warning, kWarningsUnknown));
  row("RHS hors période", count_or(c.out_of_period, "inconnu"));
  row("Enregistrements au format incorrect", count_or(c.format_errors, "inconnu"));
  row("Séjours avec un problème de suite", count_or(c.sequence_errors, "inconnu"));
  // The row only appears when same_grouping is known (not negative), since its percentage means
  // nothing otherwise.
  if (c.same_grouping >= 0)
    row("Semaines groupées à l'identique",
        std::to_string(c.same_grouping) + " (" + fixed2(c.same_grouping_percent, ',') + " %)");
  if (b.chained) {
    line();
    line("Chaînage");
    auto step = [&](const char* name, const BilanChainingStep& s) {
      // A negative linked count means the step gave no result; returning the void row call ends
      // the lambda.
      if (s.linked < 0) return row(name, "pas de résultat");
      row(name, plural(s.linked, "enregistrement chaîné sans erreur", "enregistrements chaînés sans erreur") +
                    ", " + count_or(s.not_linked, "?") + " avec erreur");
    };
    step("Étape 1 (ANO-HOSP et HOSP-PMSI)", b.etape1);
    step("Étape 2 (ANO-PMSI et SRHA)", b.etape2);
    for (const BilanFinding& f : b.chaining_findings)
      line("    " + f.code + " : " + std::to_string(f.count) + " - " + f.text);
  }

  line();
  if (b.codes.empty()) {
    line("Aucune semaine en erreur.");
  } else {
    line("Erreurs par code, les plus fréquentes d'abord");
    line(
        "(lignes : numéros de ligne du fichier trié $$$in.srt.recod du dossier de travail, comme dans le "
        "rapport)");
    // At most kTextCodes codes are shown, in the order they are stored in b.codes.
    for (std::size_t i = 0; i < b.codes.size() && i < kTextCodes; ++i) {
      const BilanCode& k = b.codes[i];
      std::string head = "  " + pad(code_title(k), 16) + plural(k.count, "semaine", "semaines") + ", " +
                         (k.blocking ? "bloquant" : "non bloquant");
      line(head);
      // A code with no info entry still gets its line, saying this version does not know it.
      if (k.info)
        line("      " + std::string(k.info->field) + " : " + std::string(k.info->description));
      else
        line("      Code inconnu de cette version du programme");
      std::string where = "      Lignes :";
      // At most kTextLinesPerCode records are listed per code, joined with ", ".
      for (std::size_t j = 0; j < k.records.size() && j < kTextLinesPerCode; ++j) {
        const BilanRecord& r = k.records[j];
        where += (j ? ", " : " ") + std::to_string(r.line) + " (séjour " + r.stay + ", semaine " + r.week;
        // An empty value adds nothing. A value of spaces only prints "valeur vide". Otherwise the
        // value is trimmed at both ends: "  AB " gives from=2 and last=3, so substr(2, 2) is "AB".
        if (!r.value.empty()) {
          const auto from = r.value.find_first_not_of(' ');
          where +=
              from == std::string::npos
                  ? ", valeur vide"
                  : ", valeur « " + r.value.substr(from, r.value.find_last_not_of(' ') + 1 - from) + " »";
        }
        where += ")";
      }
      // The ellipsis depends on the code's week count, not on how many records are stored, so it
      // appears whenever count exceeds five.
      if (k.count > static_cast<std::int64_t>(kTextLinesPerCode)) where += ", ...";
      line(where);
    }
    // For example, 13 codes with a cap of 10 prints "... et 3 autres codes".
    if (b.codes.size() > kTextCodes)
      line("  ... et " +
           plural(static_cast<std::int64_t>(b.codes.size() - kTextCodes), "autre code", "autres codes"));
  }
  if (!b.format_records.empty()) {
    line();
    line("Enregistrements au format incorrect (fichier " + b.base + ".fmt.err)");
    // Format errors are cut at five lines, with no ellipsis marking the rest.
    for (std::size_t j = 0; j < b.format_records.size() && j < kTextLinesPerCode; ++j) {
      const BilanRecord& r = b.format_records[j];
      line("  ligne " + std::to_string(r.line) + " : " + r.value);
    }
  }
  if (!b.sequence_findings.empty()) {
    line();
    line("Problèmes de suite de RHS (fichier " + b.base + ".suite.err)");
    // Every sequence finding is listed; the count is padded to 8 characters before its text.
    for (const BilanFinding& f : b.sequence_findings) line("  " + pad(std::to_string(f.count), 8) + f.text);
  }

  // The key column (prefix plus key) is padded to 10 and the week count to 9, then the percentage
  // follows with a comma.
  auto shares = [&](const char* title, const char* what, const std::vector<BilanShare>& v) {
    if (v.empty()) return;
    line();
    line(title);
    for (std::size_t i = 0; i < v.size() && i < kTextGroups; ++i)
      line("  " + pad(std::string(what) + " " + v[i].key, 10) + pad(std::to_string(v[i].weeks), 9) +
           fixed2(v[i].percent, ',') + " %");
  };
  shares("Semaines groupées par CM", "CM", b.cms);
  shares("GHJ les plus fréquents", "GHJ", b.ghjs);

  // The header gives the total of differing weeks, while the pairs below are capped at
  // kTextDifferences.
  if (!b.differences.empty()) {
    line();
    line("Groupage lu et groupage calculé différents : " + plural(b.differing_weeks, "semaine", "semaines"));
    for (std::size_t i = 0; i < b.differences.size() && i < kTextDifferences; ++i) {
      const BilanDifference& d = b.differences[i];
      line("  lu CM/GHJ " + d.read + " -> calculé " + d.computed + " : " + std::to_string(d.weeks));
    }
  }
  return o;
}

// ---------------------------------------------------------------- CSV

namespace {

// UTF-8 to Windows-1252, a character it cannot hold as "?".
std::string to_cp1252(std::string_view s) {
  // Fast path: the whole text converts at once, which is the usual case.
  if (auto whole = pmsi::utf8_to_cp1252(s)) return *whole;
  std::string out;
  // Fallback that converts one UTF-8 sequence at a time. The lead byte sets its length: 4 from
  // 0xF0, 3 from 0xE0, 2 from 0xC0, and 1 otherwise (ASCII or a stray byte). For example, "é"
  // starts with 0xC3 and so takes 2 bytes.
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = 1;
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0xF0)
      n = 4;
    else if (c >= 0xE0)
      n = 3;
    else if (c >= 0xC0)
      n = 2;
    // A sequence cut short by the end of the text is clamped to the bytes left.
    n = std::min(n, s.size() - i);
    auto one = pmsi::utf8_to_cp1252(s.substr(i, n));
    // Each sequence that does not convert becomes a single "?", whatever its byte length.
    out += one ? *one : std::string("?");
    i += n;
  }
  return out;
}

// One cell: quoted when it holds the separator, a quote or a line end; a
// text from the files or a name that a spreadsheet would take for a formula
// (its first character one that starts one, a tab or a CR among them) is
// kept as text.
std::string cell(std::string_view s, bool from_file = false) {
  std::string v(s);
  // For example, "-3" read from a file becomes "'-3". Fixed labels pass from_file=false and keep
  // their first character.
  if (from_file && !v.empty() && std::string_view("=+-@\t\r").find(v[0]) != std::string_view::npos)
    v.insert(0, "'");
  // A cell is quoted only when it holds ';', '"', CR or LF; otherwise it is returned as it is.
  if (v.find_first_of(";\"\r\n") == std::string::npos) return v;
  std::string q = "\"";
  for (char c : v) {
    // Embedded quotes are doubled, so a"b becomes "a""b".
    if (c == '"') q += '"';
    q += c;
  }
  return q + "\"";
}

// Unknown (negative) numbers become an empty cell rather than a word, so the column stays numeric.
std::string num(std::int64_t n) { return n < 0 ? std::string() : std::to_string(n); }

}  // namespace

// The sheet is built in UTF-8 with LF line ends, as blocks separated by empty rows. It is then
// converted to Windows-1252, and a CR is inserted before each LF.
std::string bilan_csv(const Bilan& b) {
  std::string o;
  // Cells are joined with ';' and not escaped here, so any text that may hold ';' or a quote must
  // go through cell() first. An empty list writes an empty line.
  auto row = [&o](std::initializer_list<std::string> cells) {
    bool first = true;
    for (const std::string& c : cells) {
      if (!first) o += ';';
      o += c;
      first = false;
    }
    o += "\n";
  };
  const BilanCounts& c = b.counts;
  row({"Bilan du lancement", cell(b.base, true)});
  row({"Dossier de travail", cell(b.work_dir, true)});
  row({"Fichier RHS", cell(b.rhs_file, true)});
  row({});
  row({"Chiffres"});
  row({"Indicateur", "Nombre", "Pourcentage"});
  row({"RHS lus", num(c.rhs_read)});
  row({"Séjours", num(c.stays)});
  row({"Semaines groupées", num(c.weeks_grouped)});
  row({"Semaines en erreur (bloquante)", num(c.weeks_blocking)});
  // Unlike the other counts, an unknown weeks_warning writes the explanatory text instead of an
  // empty cell.
  row({"Semaines avec erreur non bloquante", c.weeks_warning < 0 ? kWarningsUnknown : num(c.weeks_warning)});
  row({"RHS hors période", num(c.out_of_period)});
  row({"Enregistrements au format incorrect", num(c.format_errors)});
  row({"Séjours avec un problème de suite", num(c.sequence_errors)});
  // The percentage cell stays empty when same_grouping is unknown.
  row({"Semaines groupées à l'identique", num(c.same_grouping),
       c.same_grouping < 0 ? std::string() : fixed2(c.same_grouping_percent, ',')});
  // The chaining rows appear only for a chained run; chaining findings go into the "Problèmes"
  // block further down.
  if (b.chained) {
    row({"Chaînage étape 1 : chaînés sans erreur", num(b.etape1.linked)});
    row({"Chaînage étape 1 : avec erreur", num(b.etape1.not_linked)});
    row({"Chaînage étape 2 : chaînés sans erreur", num(b.etape2.linked)});
    row({"Chaînage étape 2 : avec erreur", num(b.etape2.not_linked)});
  }
  row({});
  row({"Codes"});
  row({"Code", "Semaines", "Bloquant", "Champ", "Description"});
  // Every code is written here, with no cap, and Champ and Description stay empty when the code
  // has no info.
  for (const BilanCode& k : b.codes)
    row({code_label(k.code), num(k.count), k.blocking ? "oui" : "non",
         k.info ? cell(k.info->field) : std::string(), k.info ? cell(k.info->description) : std::string()});
  row({});
  row({"Enregistrements"});
  row({"Code", "Ligne", "Séjour", "Semaine", "Valeur"});
  // Every record of every code comes first, then format records tagged "format" with an empty week
  // cell.
  for (const BilanCode& k : b.codes)
    for (const BilanRecord& r : k.records)
      row({code_label(k.code), num(r.line), cell(r.stay, true), cell(r.week, true), cell(r.value, true)});
  for (const BilanRecord& r : b.format_records)
    row({"format", num(r.line), cell(r.stay, true), "", cell(r.value, true)});
  row({});
  row({"CM"});
  row({"CM", "Semaines", "Pourcentage"});
  for (const BilanShare& s : b.cms) row({cell(s.key, true), num(s.weeks), fixed2(s.percent, ',')});
  row({});
  row({"GHJ"});
  row({"GHJ", "Semaines", "Pourcentage"});
  for (const BilanShare& s : b.ghjs) row({cell(s.key, true), num(s.weeks), fixed2(s.percent, ',')});
  row({});
  row({"Différences"});
  row({"Groupage lu", "Groupage calculé", "Semaines"});
  for (const BilanDifference& d : b.differences)
    row({cell(d.read, true), cell(d.computed, true), num(d.weeks)});
  // The "Problèmes" block is written only when there is at least one sequence or chaining finding.
  if (!b.sequence_findings.empty() || !b.chaining_findings.empty()) {
    row({});
    row({"Problèmes"});
    row({"Origine", "Code", "Description", "Nombre"});
    for (const BilanFinding& f : b.sequence_findings)
      row({"suite de RHS", "", cell(f.text, true), num(f.count)});
    for (const BilanFinding& f : b.chaining_findings)
      row({"chaînage", cell(f.code, true), cell(f.text, true), num(f.count)});
  }

  // Windows-1252, CR LF.
  const std::string bytes = to_cp1252(o);
  std::string out;
  // Reserves about one extra byte in sixteen for the CRs to come.
  out.reserve(bytes.size() + bytes.size() / 16);
  for (char ch : bytes) {
    // The conversion runs before CRs are added; LF is ASCII, so it is still a single byte in
    // Windows-1252.
    if (ch == '\n') out += '\r';
    out += ch;
  }
  return out;
}

// ---------------------------------------------------------------- JSON

namespace {

// Escapes quotes, backslashes and control characters. Bytes from 0x80 up are copied as they are,
// so UTF-8 text passes through unchanged.
std::string jstr(std::string_view s) {
  std::string o = "\"";
  for (unsigned char c : s) {
    switch (c) {
      case '"':
        o += "\\\"";
        break;
      case '\\':
        o += "\\\\";
        break;
      case '\n':
        o += "\\n";
        break;
      case '\r':
        o += "\\r";
        break;
      case '\t':
        o += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          o += buf;
        } else {
          o += static_cast<char>(c);
        }
    }
  }
  return o + "\"";
}

// Unknown (negative) numbers become JSON null.
std::string jnum(std::int64_t n) { return n < 0 ? "null" : std::to_string(n); }
// Always uses '.', whatever the locale, and always gives two decimals.
std::string jreal(double v) { return fixed2(v, '.'); }

template <class T, class F>
std::string jarray(const std::vector<T>& v, F each) {
  std::string o = "[";
  // Elements are joined with commas and no spaces; an empty vector gives "[]".
  for (std::size_t i = 0; i < v.size(); ++i) o += (i ? "," : "") + each(v[i]);
  return o + "]";
}

}  // namespace

// The result is one JSON object on a single line, ending with a newline. Unlike the summary, every
// list is written in full.
std::string bilan_json(const Bilan& b) {
  const BilanCounts& c = b.counts;
  std::string o = "{";
  o += "\"version\":1";
  o += ",\"base\":" + jstr(b.base);
  o += ",\"work_dir\":" + jstr(b.work_dir);
  o += ",\"rhs_file\":" + jstr(b.rhs_file);
  o += ",\"counts\":{\"rhs_read\":" + jnum(c.rhs_read) + ",\"stays\":" + jnum(c.stays) +
       ",\"weeks_grouped\":" + jnum(c.weeks_grouped) + ",\"weeks_blocking\":" + jnum(c.weeks_blocking) +
       ",\"weeks_warning\":" + jnum(c.weeks_warning) + ",\"out_of_period\":" + jnum(c.out_of_period) +
       ",\"format_errors\":" + jnum(c.format_errors) + ",\"sequence_errors\":" + jnum(c.sequence_errors) +
       ",\"same_grouping\":" + jnum(c.same_grouping) + ",\"same_grouping_percent\":" +
       (c.same_grouping < 0 ? std::string("null") : jreal(c.same_grouping_percent)) + "}";
  auto step = [](const BilanChainingStep& s) {
    return "{\"linked\":" + jnum(s.linked) + ",\"not_linked\":" + jnum(s.not_linked) + "}";
  };
  auto finding = [](const BilanFinding& f) {
    return "{\"code\":" + jstr(f.code) + ",\"text\":" + jstr(f.text) + ",\"count\":" + jnum(f.count) + "}";
  };
  // "chaining" is always present: an object for a chained run, null otherwise.
  if (b.chained)
    o += ",\"chaining\":{\"etape1\":" + step(b.etape1) + ",\"etape2\":" + step(b.etape2) +
         ",\"findings\":" + jarray(b.chaining_findings, finding) + "}";
  else
    o += ",\"chaining\":null";
  auto record = [](const BilanRecord& r) {
    return "{\"line\":" + jnum(r.line) + ",\"stay\":" + jstr(r.stay) + ",\"week\":" + jstr(r.week) +
           ",\"value\":" + jstr(r.value) + "}";
  };
  o += ",\"codes\":" + jarray(b.codes, [&](const BilanCode& k) {
         // The numeric code and its label are both written; field and description are null when
         // the code has no info.
         return "{\"code\":" + std::to_string(k.code) + ",\"label\":" + jstr(code_label(k.code)) +
                ",\"count\":" + jnum(k.count) + ",\"blocking\":" + (k.blocking ? "true" : "false") +
                ",\"field\":" + (k.info ? jstr(k.info->field) : "null") +
                ",\"description\":" + (k.info ? jstr(k.info->description) : "null") +
                ",\"records\":" + jarray(k.records, record) + "}";
       });
  // A format record's value is written under "reason", and no week is given.
  o += ",\"format_records\":" + jarray(b.format_records, [](const BilanRecord& r) {
         return "{\"line\":" + jnum(r.line) + ",\"stay\":" + jstr(r.stay) + ",\"reason\":" + jstr(r.value) +
                "}";
       });
  // Sequence findings carry no code, so only text and count are written.
  o += ",\"sequence_findings\":" + jarray(b.sequence_findings, [](const BilanFinding& f) {
         return "{\"text\":" + jstr(f.text) + ",\"count\":" + jnum(f.count) + "}";
       });
  auto share = [](const BilanShare& s) {
    return "{\"key\":" + jstr(s.key) + ",\"weeks\":" + jnum(s.weeks) + ",\"percent\":" + jreal(s.percent) +
           "}";
  };
  o += ",\"cms\":" + jarray(b.cms, share);
  o += ",\"ghjs\":" + jarray(b.ghjs, share);
  const BilanComparison& t = b.comparison;
  // Groups the total of differing weeks, the comparison report counts and the read/computed pairs
  // under one object.
  o += ",\"differences\":{\"weeks\":" + jnum(b.differing_weeks) +
       ",\"report\":{\"ghj_ghj\":" + jnum(t.ghj_ghj) + ",\"ghj_cm90\":" + jnum(t.ghj_cm90) +
       ",\"cm90_ghj\":" + jnum(t.cm90_ghj) + ",\"cm90_cm90\":" + jnum(t.cm90_cm90) +
       ",\"return_code\":" + jnum(t.return_code) + "},\"pairs\":" +
       jarray(b.differences,
              [](const BilanDifference& d) {
                return "{\"read\":" + jstr(d.read) + ",\"computed\":" + jstr(d.computed) +
                       ",\"weeks\":" + jnum(d.weeks) + "}";
              }) +
       "}";
  return o + "}\n";
}

}  // namespace kestro
