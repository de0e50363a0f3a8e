#include "chaining/etape1.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "chaining/crclavix_interface.h"
#include "chaining/files.h"
#include "chaining/records.h"
#include "common/paths.h"
#include "formats/chaining_files.h"
#include "common/textfile.h"

namespace chaining {
namespace {

namespace ano_hosp = formats::ano_hosp;
namespace ano_pmsi = formats::ano_pmsi;
namespace hosp_pmsi = formats::hosp_pmsi;
using formats::kLinkNoAnoHosp;
using formats::kLinkSound;
using formats::kLinkWrongKey;

struct Counts {
  std::int32_t ano_hosp_lines = 0;
  std::int32_t hosp_pmsi_lines = 0;
  std::int32_t written = 0;
  std::int32_t sound = 0;
  std::int32_t ano_hosp_only = 0;
  std::int32_t hosp_pmsi_only = 0;
  std::int32_t special = 0;
  std::int32_t repeated_admin = 0;
  std::int32_t wrong_keys = 0;
};

// The ANO-HOSP record a HOSP-PMSI record was linked to, kept for the
// following HOSP-PMSI records with the same administrative number: the
// head of every ANO-PMSI line written for it ("%4.4s%c%17.17s").
struct Link {
  char head[kLinkedHeadLength];
  char status;
};

// The special ANO-HOSP record. Its first 8 characters are looked at first,
// in one piece: every record is checked.
bool is_special(std::string_view record) {
  constexpr std::string_view special = ano_hosp::special_record;
  return record.size() >= ano_hosp::length && std::memcmp(record.data(), special.data(), 8) == 0 &&
         record.substr(0, ano_hosp::length) == special;
}

// A record as "%s" prints it: up to its first NUL. Only the findings need it.
std::string text(std::string_view record) { return std::string(record.substr(0, record.find('\0'))); }

class Merge {
 public:
  Merge(LineReader& ano_hosp, LineReader& hosp_pmsi, pmsi::TextWriter& err,
        pmsi::TextWriter& ano_pmsi, const RecordKeys* keys)
      : ano_in_(ano_hosp), hosp_in_(hosp_pmsi), err_(err), out_(ano_pmsi), keys_(keys) {}

  void run();
  const Counts& counts() const { return n_; }

 private:
  // The key check of the current ANO-HOSP record, made once per record.
  bool ano_key_sound() {
    if (ano_sound_ < 0) ano_sound_ = key_sound(ano_) ? 1 : 0;
    return ano_sound_ == 1;
  }
  bool key_sound(std::string_view record) const {
    // Without the library no key can be verified, and an unverified key is
    // not reported as sound.
    return keys_ && keys_->sound(record, ano_hosp::keyed_from);
  }
  void next_ano_hosp();
  void next_hosp_pmsi();
  Link link_to_ano_hosp();
  void write_linked(const Link& link);
  void write_unlinked();
  std::string_view hosp() const { return {hosp_, hosp_pmsi::length}; }
  void count_written(char status) {
    ++n_.written;
    if (status == kLinkSound) ++n_.sound;
  }

  LineReader& ano_in_;
  LineReader& hosp_in_;
  pmsi::TextWriter& err_;
  pmsi::TextWriter& out_;
  const RecordKeys* keys_;
  Counts n_;

  // ANO-HOSP side.
  std::string_view ano_;   // current record, in the reader's block
  std::int32_t ano_line_ = 0;
  bool ano_held_ = false;  // a record read that still has its key to check
  int ano_sound_ = -1;     // its key check: -1 not made yet, 0 wrong, 1 sound
  bool ano_done_ = false;
  KeyCopy ano_previous_admin_;
  bool ano_has_previous_ = false;

  // HOSP-PMSI side.
  char hosp_[hosp_pmsi::length + 1] = {};  // current record, 27 characters and a NUL
  std::int32_t hosp_line_ = 0;
  bool hosp_done_ = false;
  KeyCopy hosp_previous_admin_;
  bool hosp_has_previous_ = false;
  std::optional<Link> hosp_link_;  // the link of the current record, if any
};

void Merge::next_ano_hosp() {
  for (;;) {
    if (ano_held_) {
      ano_held_ = false;
      if (!ano_key_sound()) {
        err_.printf("C10 - Problème de calcul de clé d'intégrité sur ANO-HOSP :\n\t[ligne %d] [%s]\n",
                    ano_line_, text(ano_).c_str());
        ++n_.wrong_keys;
      }
    }
    ano_sound_ = -1;
    if (!ano_in_.next(ano_)) {
      ano_done_ = true;
      return;
    }
    if (is_special(ano_)) {
      ++n_.ano_hosp_lines;
      err_.printf(
          "A14 - N° ANO-HOSP spécial (Problème lié à une anomalie de l'enregistrement VID-HOSP "
          "associé) :\n\t[ligne %d] [%s]\n",
          n_.ano_hosp_lines, text(ano_).c_str());
      ++n_.special;
      continue;
    }
    if (ano_.empty()) continue;
    ano_line_ = ++n_.ano_hosp_lines;
    ano_held_ = true;
    std::string_view admin = field(ano_, ano_hosp::admin_number);
    if (ano_has_previous_ &&
        compare_key(admin, ano_previous_admin_.view(), ano_hosp::admin_number.width) == 0) {
      // The first record of a number is the one used.
      err_.printf(
          "B10 - N° Admisnistratif ayant plusieurs n° Anonyme dans fichier ANO-HOSP : \n\t[ligne %d] "
          "[%s] \n",
          ano_line_, text(ano_).c_str());
      ++n_.repeated_admin;
      continue;
    }
    ano_previous_admin_.assign(admin);
    ano_has_previous_ = true;
    return;
  }
}

void Merge::next_hosp_pmsi() {
  for (;;) {
    std::string_view raw;
    if (!hosp_in_.next(raw)) {
      hosp_done_ = true;
      return;
    }
    // Every line is brought to 27 characters: completed with blanks or cut.
    // A whole line, the usual case, is copied at its fixed length (a copy of
    // known length takes a few moves, not a call).
    if (raw.size() >= hosp_pmsi::length) {
      std::memcpy(hosp_, raw.data(), hosp_pmsi::length);
    } else {
      std::memcpy(hosp_, raw.data(), raw.size());
      std::memset(hosp_ + raw.size(), ' ', hosp_pmsi::length - raw.size());
    }
    hosp_line_ = ++n_.hosp_pmsi_lines;
    std::string_view admin = field(hosp(), hosp_pmsi::admin_number);
    if (!hosp_has_previous_ ||
        compare_key(admin, hosp_previous_admin_.view(), hosp_pmsi::admin_number.width) != 0) {
      hosp_previous_admin_.assign(admin);
      hosp_has_previous_ = true;
      hosp_link_.reset();
      return;
    }
    // Another stay of the same administrative number: it shares the fate of
    // the previous record.
    if (hosp_link_) {
      write_linked(*hosp_link_);
      continue;
    }
    if (ano_done_)
      err_.printf("A20B - Fichier ANO-HOSP fini avant fichier HOSP-PMSI :\n\t[ligne %d] [%s] \n",
                  hosp_line_, hosp_);
    else
      err_.printf(
          "A20 - N° Administratif dans fichier HOSP-PMSI mais pas dans le fichier de ANO-HOSP : "
          "\n\t[ligne %d] [%s] \n",
          hosp_line_, hosp_);
    write_unlinked();
    ++n_.hosp_pmsi_only;
  }
}

Link Merge::link_to_ano_hosp() {
  Link link;
  link.status = ano_key_sound() ? kLinkSound : kLinkWrongKey;
  constexpr std::size_t kFieldsEnd = ano_hosp::anonymous_number.end();
  static_assert(ano_hosp::ano_code.end() <= kFieldsEnd);
  if (holds_whole(ano_, kFieldsEnd)) {
    // Whole fields, the usual case: copied at their widths, as
    // put_linked_head prints them.
    char* out = copy_field(link.head, ano_, ano_hosp::ano_code);
    *out++ = link.status;
    copy_field(out, ano_, ano_hosp::anonymous_number);
  } else {
    put_linked_head(link.head, field(ano_, ano_hosp::ano_code), link.status,
                    field(ano_, ano_hosp::anonymous_number));
  }
  return link;
}

void Merge::write_linked(const Link& link) {
  char line[ano_pmsi::length + 1];
  std::memcpy(line, link.head, kLinkedHeadLength);
  put_stay_number(line + kLinkedHeadLength, field(hosp(), hosp_pmsi::stay_number));
  out_.write_line({line, sizeof line - 1});  // the line without its "\n"
  count_written(link.status);
}

void Merge::write_unlinked() {
  char line[ano_pmsi::length + 1];
  put_unlinked_line(line, kLinkNoAnoHosp, field(hosp(), hosp_pmsi::stay_number));
  out_.write_line({line, sizeof line - 1});  // the line without its "\n"
  count_written(kLinkNoAnoHosp);
}

void Merge::run() {
  next_ano_hosp();
  next_hosp_pmsi();
  while (!(ano_done_ && hosp_done_)) {
    if (ano_done_) {
      err_.printf(
          "A20B - N° Administratif dans fichier HOSP-PMSI mais pas dans le fichier de ANO-HOSP "
          "(fini): \n\t [ligne %d] [%s] \n",
          hosp_line_, hosp_);
      write_unlinked();
      ++n_.hosp_pmsi_only;
      next_hosp_pmsi();
      continue;
    }
    if (hosp_done_) {
      err_.printf(
          "A10B - N° Administratif dans fichier ANO-HOSP  mais pas dans le fichier HOSP-PMSI "
          "(fini): \n\t[ligne %d] [%s] \n",
          ano_line_, text(ano_).c_str());
      ++n_.ano_hosp_only;
      next_ano_hosp();
      continue;
    }
    int c = compare_key(field(ano_, ano_hosp::admin_number), field(hosp(), hosp_pmsi::admin_number),
                        ano_hosp::admin_number.width);
    if (c < 0) {
      err_.printf(
          "A10 - N° Administratif dans fichier ANO-HOSP  mais pas dans le fichier HOSP-PMSI : "
          "\n\t[ligne %d] [%s] \n",
          ano_line_, text(ano_).c_str());
      ++n_.ano_hosp_only;
      next_ano_hosp();
    } else if (c > 0) {
      err_.printf(
          "A20 - N° Administratif dans fichier HOSP-PMSI mais pas dans le fichier de ANO-HOSP : "
          "\n\t [ligne %d] [%s] \n",
          hosp_line_, hosp_);
      write_unlinked();
      ++n_.hosp_pmsi_only;
      next_hosp_pmsi();
    } else {
      Link link = link_to_ano_hosp();
      write_linked(link);
      hosp_link_ = link;
      next_ano_hosp();
      next_hosp_pmsi();
    }
  }
}

void write_counts(pmsi::TextWriter& log, const Counts& n) {
  log.printf("\nNombre d'enregistrements fichier ANO-HOSP: %d\n", n.ano_hosp_lines);
  log.printf("Nombre d'enregistrements fichier HOSP-PMSI: %d\n\n", n.hosp_pmsi_lines);
  log.printf("Nombre d'enregistrements écrits dans le fichier ANO-PMSI: %d\n", n.written);
  log.printf("     dont nombre d'enregistrements sans erreur: %d\n\n\n", n.sound);
  log.printf(" Nombre d'enreg. dont N° Adm présent dans ANO-HOSP mais pas dans HOSP-PMSI : %d\n",
             n.ano_hosp_only);
  log.printf(" Nombre d'enreg. dont N° Adm présent dans HOSP-PMSI mais pas dans ANO-HOSP : %d\n",
             n.hosp_pmsi_only);
  if (n.special) log.printf(" Nombre d'enreg. avec ANO-HOSP spécial : %d\n", n.special);
  if (n.repeated_admin)
    log.printf(
        " Nombre d'enreg de correpondant à des N° Adm ayant plusieurs n° Anonyme (ANO-HOSP): %d \n",
        n.repeated_admin);
  log.printf(" Nombre d'enreg. d'ANO-HOSP avec CRC incorrecte : %d\n", n.wrong_keys);
}

}  // namespace

void put_linked_head(char* out, std::string_view ano_code, char status,
                     std::string_view anonymous_number) {
  out = put_padded(out, ano_code, 4);
  *out++ = status;
  put_padded(out, anonymous_number, 17);
}

void put_stay_number(char* out, std::string_view stay_number) {
  put_padded(out, stay_number, 7);
  out[7] = '\n';
}

void put_unlinked_line(char* out, char status, std::string_view stay_number) {
  std::memcpy(out, "9999", 4);
  out[4] = status;
  std::memset(out + 5, 'X', 17);
  put_stay_number(out + kLinkedHeadLength, stay_number);
}

std::string linked_line(std::string_view ano_code, char status, std::string_view anonymous_number,
                        std::string_view stay_number) {
  // "%4.4s%c%17.17s%7.7s\n"
  char line[ano_pmsi::length + 1];
  put_linked_head(line, ano_code, status, anonymous_number);
  put_stay_number(line + kLinkedHeadLength, stay_number);
  return std::string(line, sizeof line);
}

std::string unlinked_line(char status, std::string_view stay_number) {
  // "9999%cXXXXXXXXXXXXXXXXX%7.7s\n"
  char line[ano_pmsi::length + 1];
  put_unlinked_line(line, status, stay_number);
  return std::string(line, sizeof line);
}

int etape1(std::string_view program_dir, std::string_view ano_hosp_path, std::string_view hosp_pmsi_path,
           std::string* console) {
  const std::string w = work_dir(program_dir);
  auto err = pmsi::TextWriter::open(w + "etape1.err", pmsi::WriteMode::append);
  if (!err) return 1;
  auto log = pmsi::TextWriter::open(w + "etape1.log", pmsi::WriteMode::append);
  if (!log) return 1;

  const std::string ano_hosp_name(ano_hosp_path), hosp_pmsi_name(hosp_pmsi_path);
  auto ano_hosp = LineReader::open(ano_hosp_name);
  if (!ano_hosp) {
    err->printf("Pb d'ouverture fichier ANO-HOSP : %s\n", ano_hosp_name.c_str());
    return 1;
  }
  auto hosp_pmsi = LineReader::open(hosp_pmsi_name);
  if (!hosp_pmsi) {
    err->printf("Pb d'ouverture fichier HOSP-PMSI : %s\n", hosp_pmsi_name.c_str());
    return 1;
  }
  const std::string ano_pmsi_path = w + "ANO-PMSI.$$$";
  auto ano_pmsi = pmsi::TextWriter::open(ano_pmsi_path);
  if (!ano_pmsi) {
    err->printf("Pb d'ouverture fichier ANO-PMSI : %s\n", ano_pmsi_path.c_str());
    return 1;
  }
  std::optional<RecordKeys> keys;
  if (auto k = RecordKeys::load(program_dir))
    keys.emplace(std::move(k.value()));
  else
    err->printf("Problème de chargement de DLL crclavix \n");

  Merge merge(ano_hosp.value(), hosp_pmsi.value(), err.value(), ano_pmsi.value(),
              keys ? &*keys : nullptr);
  merge.run();
  write_counts(log.value(), merge.counts());

  if (keys) keys->release();
  WriteCheck check(err.value(), w + "etape1.err");
  // Without the library no ANO-HOSP key could be checked: the run's files are
  // written as always, but it is no result to chain on.
  if (!keys) check.add_failure("Problème de chargement de DLL crclavix \n");
  check.read_whole(ano_hosp.value(), "Pb de lecture fichier ANO-HOSP", ano_hosp_name);
  check.read_whole(hosp_pmsi.value(), "Pb de lecture fichier HOSP-PMSI", hosp_pmsi_name);
  check.close(ano_pmsi.value(), ano_pmsi_path);
  check.close(log.value(), w + "etape1.log");
  return check.finish(console) ? 0 : 1;
}

}  // namespace chaining
