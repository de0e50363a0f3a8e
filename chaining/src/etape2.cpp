#include "chaining/etape2.h"

#include <cstdint>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <system_error>

#include "chaining/crclavix_interface.h"
#include "chaining/files.h"
#include "chaining/pseudo_date.h"
#include "chaining/records.h"
#include "common/fields.h"
#include "common/format.h"
#include "common/paths.h"
#include "common/textfile.h"
#include "formats/chaining_files.h"
#include "formats/seal.h"
#include "formats/srha.h"

namespace chaining {
namespace {

namespace ano_pmsi = formats::ano_pmsi;
namespace srha = formats::srha;
using formats::Field;

struct Counts {
  std::int32_t ano_pmsi_lines = 0;
  std::int32_t srha_lines = 0;
  std::int32_t written = 0;
  std::int32_t sound = 0;
  std::int32_t srha_only = 0;
  std::int32_t ano_pmsi_only = 0;
  std::int32_t repeated_ano_pmsi = 0;
  std::int32_t repeated_srha = 0;
};

// One sorted input: its current line, line number and the stay number of the
// previous line, for the repeat check.
struct Side {
  Side(LineReader& reader, Field stay_field) : in(reader), stay(stay_field) {}
  LineReader& in;
  Field stay;
  std::string_view record;  // in the reader's block
  std::int32_t line = 0;
  bool done = false;
  KeyCopy previous_stay;
  bool has_previous = false;
};

// The stay's year as atoi reads it; 4 digits, the usual case, without the
// call.
int read_year(std::string_view year) {
  if (year.size() == 4) {
    int v = 0;
    for (char c : year) {
      const unsigned d = static_cast<unsigned char>(c) - '0';
      if (d > 9) return static_cast<int>(pmsi::read_atoi(year));
      v = v * 10 + static_cast<int>(d);
    }
    return v;
  }
  return static_cast<int>(pmsi::read_atoi(year));
}

// The characters of an SRHA line and of an ANO-PMSI line that hold the
// fields of a chaining line.
constexpr std::size_t kSrhaFieldsEnd = srha::stay_ordinal.end();
constexpr std::size_t kAnoPmsiFieldsEnd = ano_pmsi::anonymous_number.end();
static_assert(srha::finess.end() <= kSrhaFieldsEnd && srha::month_year.end() <= kSrhaFieldsEnd &&
              ano_pmsi::key_block_head.end() <= kAnoPmsiFieldsEnd);

// A record as "%s" prints it: up to its first NUL. Only the findings need it.
std::string text(std::string_view record) { return std::string(record.substr(0, record.find('\0'))); }

class Merge {
 public:
  Merge(LineReader& ano_pmsi, LineReader& srha, pmsi::TextWriter& err, pmsi::TextWriter& sha,
        pmsi::TextWriter& ano)
      : ano_pmsi_{ano_pmsi, ano_pmsi::stay_number},
        srha_{srha, srha::stay_number},
        err_(err),
        sha_(sha),
        ano_(ano) {}

  void run();
  const Counts& counts() const { return n_; }

 private:
  // Reads on to the next line whose stay number differs from the previous
  // line's; returns false at the end of the file and the repeated line on a
  // repeat (the caller reports it and reads on).
  enum class Read { line, repeat, end };
  Read read(Side& side, std::int32_t& lines);
  void next_ano_pmsi();
  void next_srha();
  void write_srha(const std::string_view* partner);

  Side ano_pmsi_;
  Side srha_;
  pmsi::TextWriter& err_;
  pmsi::TextWriter& sha_;
  pmsi::TextWriter& ano_;
  Counts n_;
  char status_ = '0';  // chaining status of the next line written
};

Merge::Read Merge::read(Side& side, std::int32_t& lines) {
  do {
    if (!side.in.next(side.record)) {
      side.done = true;
      return Read::end;
    }
  } while (side.record.empty());
  side.line = ++lines;
  std::string_view stay = field(side.record, side.stay);
  if (side.has_previous && compare_key(stay, side.previous_stay.view(), side.stay.width) == 0)
    return Read::repeat;  // the first line of a stay number is the one used
  side.previous_stay.assign(stay);
  side.has_previous = true;
  return Read::line;
}

void Merge::next_ano_pmsi() {
  while (read(ano_pmsi_, n_.ano_pmsi_lines) == Read::repeat) {
    err_.printf(
        "B10 - Fichier HOSP-PMSI : N° de SSR correspondant à plusieurs N° Anonyme -> Problème de "
        "'recyclage' des n° de SSR : \n\t[ligne %d] [%s] \n",
        ano_pmsi_.line, text(ano_pmsi_.record).c_str());
    ++n_.repeated_ano_pmsi;
  }
}

void Merge::next_srha() {
  while (read(srha_, n_.srha_lines) == Read::repeat) {
    err_.printf(
        "B11 - N° de SSR correspondant à plusieurs SRHA mod -> Problème de tri du fichier de SSR : "
        "\n\t[ligne %d] [%40.40s ...] \n",
        srha_.line, text(srha_.record).c_str());
    ++n_.repeated_srha;
  }
}

void Merge::write_srha(const std::string_view* partner) {
  const std::string_view s = srha_.record;
  ++n_.written;
  // The final SRHA line: the line without its chaining prefix.
  sha_.write_line(pmsi::field(s, srha::kPrefixLength, std::string_view::npos));

  std::string_view finess = field(s, srha::finess), month_year = field(s, srha::month_year),
                   ordinal = field(s, srha::stay_ordinal);
  char line[kChainingLineLength];
  if (partner && holds_whole(s, kSrhaFieldsEnd) && holds_whole(*partner, kAnoPmsiFieldsEnd)) {
    // Whole fields, the usual case: each is copied at its width, the key
    // block and the day count written in their places (they never hold a
    // NUL), as the general way below would print them; every field through
    // put_padded costs more than the rest of the merge.
    std::string_view anonymous = field(*partner, ano_pmsi::anonymous_number);
    char* out = copy_field(line, s, srha::finess);
    out = copy_field(out, s, srha::month_year);
    out = copy_field(out, *partner, ano_pmsi::key_block_head);
    *out++ = status_;
    out = copy_field(out, *partner, ano_pmsi::anonymous_number);
    put_day_count(out, field(s, srha::first_week_monday), read_year(field(s, srha::year)), anonymous);
    out = copy_field(out + 4, s, srha::stay_ordinal);
    *out = '\n';
  } else if (partner) {
    std::string_view anonymous = field(*partner, ano_pmsi::anonymous_number);
    char block[kKeyBlockLength];
    put_key_block(block, field(*partner, ano_pmsi::key_block_head), status_, anonymous);
    char days[4];
    put_day_count(days, field(s, srha::first_week_monday), read_year(field(s, srha::year)), anonymous);
    put_chaining_line(line, finess, month_year, {block, sizeof block}, {days, sizeof days}, ordinal);
  } else {
    put_chaining_line_alone(line, finess, month_year, status_, ordinal);
  }
  ano_.write_line({line, sizeof line - 1});  // the line without its "\n"
  if (status_ == '0') ++n_.sound;
  status_ = '0';
}

void Merge::run() {
  next_ano_pmsi();
  next_srha();
  while (!(ano_pmsi_.done && srha_.done)) {
    if (ano_pmsi_.done) {
      err_.printf(
          "A10B  - N° de SSR dans fichier RHA modifié mais pas dans le fichier ANO-PMSI "
          "(fini):\n\t[ligne %d] [%40.40s ...]  \n",
          srha_.line, text(srha_.record).c_str());
      ++n_.srha_only;
      status_ = '1';
      write_srha(nullptr);
      next_srha();
      continue;
    }
    if (srha_.done) {
      err_.printf(
          "A20B - N° de SSR dans fichier ANO-PMSI mais pas dans le fichier de SRHA modifié (fini) "
          ":\n\t[ligne %d] [%s] \n",
          ano_pmsi_.line, text(ano_pmsi_.record).c_str());
      ++n_.ano_pmsi_only;
      next_ano_pmsi();
      continue;
    }
    int c = compare_key(field(ano_pmsi_.record, ano_pmsi::stay_number),
                        field(srha_.record, srha::stay_number), srha::stay_number.width);
    if (c < 0) {
      err_.printf(
          "A20 - N° de SSR dans fichier ANO-PMSI mais pas dans le fichier de SRHA modifié:\n\t[ligne "
          "%d] [%s] \n",
          ano_pmsi_.line, text(ano_pmsi_.record).c_str());
      ++n_.ano_pmsi_only;
      next_ano_pmsi();
    } else if (c > 0) {
      err_.printf(
          "A10  - N° de SSR dans fichier RHA modifié mais pas dans le fichier ANO-PMSI :\n\t[ligne "
          "%d] [%40.40s ...]  \n",
          srha_.line, text(srha_.record).c_str());
      ++n_.srha_only;
      status_ = '1';
      write_srha(nullptr);
      next_srha();
    } else {
      write_srha(&ano_pmsi_.record);
      next_ano_pmsi();
      next_srha();
    }
  }
}

// The sum of N.rha for its seal, made on another thread while the merge
// runs: the file is as long as the merge's inputs, and its sum, one byte after
// the other, would otherwise come after the merge. Nothing else writes N.rha
// during etape2; the seal still checks its size before taking the sum up.
class SumAhead {
 public:
  explicit SumAhead(const std::string& rha_path) {
    try {
      sum_ = std::async(std::launch::async, [rha_path] { return formats::sum_rha(rha_path); });
    } catch (const std::system_error&) {
      // No thread to spare: the seal reads the file itself.
    }
  }
  // The sum, once made; null when it could not be (the seal then reads the
  // file and reports what goes wrong).
  const formats::FileSum* get() {
    if (sum_.valid()) done_.emplace(sum_.get());
    return done_ && *done_ ? &done_->value() : nullptr;
  }

 private:
  std::future<pmsi::Result<formats::FileSum>> sum_;
  std::optional<pmsi::Result<formats::FileSum>> done_;
};

// Seals N.rha with the key of N.ano. Without the library the key buffer
// keeps its "0000"; a missing N.rha is reported and nothing is created.
// Each problem is written to the error file and counted as a failure of the
// run: an RHA file sealed without the key of its chaining file, or not
// sealed, must not be taken for a result.
void seal(std::string_view program_dir, const std::string& ano_path, const std::string& rha_path,
          const formats::FileSum* rha_sum, pmsi::TextWriter& err, WriteCheck& check) {
  Key key{kKeyBufferFill[0], kKeyBufferFill[1], kKeyBufferFill[2], kKeyBufferFill[3]};
  std::optional<FileKeys> keys;
  if (auto k = FileKeys::load(program_dir)) {
    keys.emplace(std::move(k.value()));
  } else {
    err.printf("Problème de chargement de la DLL crclavix \n");
    check.add_failure("Problème de chargement de la DLL crclavix \n");
  }
  if (keys) {
    FileKeys::Outcome o = keys->key(pmsi::resolve(ano_path));
    if (o.status != 0) {
      err.printf("Problème lors de la réalisation de la CRC de contrôle sur %s", ano_path.c_str());
      check.add_failure("Problème lors de la réalisation de la CRC de contrôle sur " + ano_path + "\n");
    }
    key = o.key;
  }
  if (!formats::seal_rha(rha_path, key, rha_sum).ok()) {
    err.printf("Problème lors du scellement du fichier %s\n", rha_path.c_str());
    check.add_failure("Problème lors du scellement du fichier " + rha_path + "\n");
  }
  if (keys) keys->release();
}

void write_counts(pmsi::TextWriter& log, const Counts& n) {
  log.printf("Nombre d'enregistrements SRHA mod: %d\n", n.srha_lines);
  log.printf("Nombre d'enregistrements ANO-PMSI: %d\n\n", n.ano_pmsi_lines);
  log.printf("Nombre d'enregistrements écrits dans le fichier SRHA final : %d\n", n.written);
  log.printf("     dont nombre d'enregistrements sans erreur: %d\n\n\n", n.sound);
  log.printf("Nombre d'enregistrements écrits dans le fichier de chainage : %d\n", n.written);
  log.printf(" Nombre d'enreg. dont N° SSR présent dans SRHA modifié mais pas dans ANO-PMSI : %d\n",
             n.srha_only);
  log.printf(" Nombre d'enreg. dont N° SSR présent dans ANO-PMSI mais pas dans SRHA mod : %d\n",
             n.ano_pmsi_only);
  if (n.repeated_ano_pmsi)
    log.printf(
        " Nombre d'enreg avec N° de SSR correspondant à plusieurs N° Anonyme -> Problème de "
        "'recyclage' des n° de SSR: %d \n",
        n.repeated_ano_pmsi);
  if (n.repeated_srha)
    log.printf(
        " Nombre d'enreg avec N° de SSR correspondant à plusieurs SRHA mod-> Problème de tri du "
        "fichier de SSR : %d \n",
        n.repeated_srha);
}

}  // namespace

void put_key_block(char* out, std::string_view head, char status, std::string_view anonymous_number) {
  namespace kb = formats::key_block;
  out = put_padded(out, head, kb::head.width);
  *out++ = status;
  put_padded(out, anonymous_number, kb::anonymous_number.width);
}

void put_chaining_line(char* out, std::string_view finess, std::string_view month_year,
                       std::string_view key_block, std::string_view day_count,
                       std::string_view stay_ordinal) {
  namespace line = formats::chaining_line;
  out = put_padded(out, finess, line::finess.width);
  out = put_padded(out, month_year, line::month_year.width);
  out = put_padded(out, key_block, line::key_block.width);
  out = put_padded(out, day_count, line::day_count.width);
  out = put_padded(out, stay_ordinal, line::stay_ordinal.width);
  *out = '\n';
}

void put_chaining_line_alone(char* out, std::string_view finess, std::string_view month_year, char status,
                             std::string_view stay_ordinal) {
  namespace line = formats::chaining_line;
  namespace kb = formats::key_block;
  out = put_padded(out, finess, line::finess.width);
  out = put_padded(out, month_year, line::month_year.width);
  std::memcpy(out, "99999", kb::head.width);
  out[kb::status.offset] = status;
  // The anonymous number and the day count that follows it.
  std::memset(out + kb::anonymous_number.offset, 'X',
              line::stay_ordinal.offset - line::key_block.offset - kb::anonymous_number.offset);
  out = put_padded(out + (line::stay_ordinal.offset - line::key_block.offset), stay_ordinal,
                   line::stay_ordinal.width);
  *out = '\n';
}

std::string key_block(std::string_view head, char status, std::string_view anonymous_number) {
  // "%5.5s%c%17.17s"
  char block[kKeyBlockLength];
  put_key_block(block, head, status, anonymous_number);
  return std::string(block, sizeof block);
}

std::string chaining_line(std::string_view finess, std::string_view month_year, std::string_view key_block,
                          std::string_view day_count, std::string_view stay_ordinal) {
  // "%9.9s%6.6s%23.23s%4.4s%7.7s\n"
  char line[kChainingLineLength];
  put_chaining_line(line, finess, month_year, key_block, day_count, stay_ordinal);
  return std::string(line, sizeof line);
}

std::string chaining_line_alone(std::string_view finess, std::string_view month_year, char status,
                                std::string_view stay_ordinal) {
  // "%9.9s%6.6s99999%cXXXXXXXXXXXXXXXXXXXXX%7.7s\n"
  char line[kChainingLineLength];
  put_chaining_line_alone(line, finess, month_year, status, stay_ordinal);
  return std::string(line, sizeof line);
}

int etape2(std::string_view program_dir, std::string_view base_name, std::string* console) {
  const std::string w = work_dir(program_dir);
  const std::string base = w + std::string(base_name);
  const std::string sha_path = base + ".sha", ano_path = base + ".ano", rha_path = base + ".rha";
  auto err = pmsi::TextWriter::open(w + "etape1.err", pmsi::WriteMode::append);
  if (!err) return 1;
  auto log = pmsi::TextWriter::open(w + "etape1.log", pmsi::WriteMode::append);
  if (!log) return 1;

  const std::string ano_pmsi_path = w + "ANO-PMSI.$$$.srt";
  auto ano_pmsi = LineReader::open(ano_pmsi_path);
  if (!ano_pmsi) {
    err->printf("Pb d'ouverture fichier ANO-PMSI : %s\n", ano_pmsi_path.c_str());
    return 1;
  }
  const std::string srha_path = w + "SRHAb.$$$.srt";
  auto srha = LineReader::open(srha_path);
  if (!srha) {
    err->printf("Pb d'ouverture fichier de SRHA modifié: %s\n", srha_path.c_str());
    return 1;
  }
  auto sha = pmsi::TextWriter::open(sha_path);
  if (!sha) {
    err->printf("Pb d'ouverture fichier de SRHA modifié: %s\n", sha_path.c_str());
    return 1;
  }
  auto ano = pmsi::TextWriter::open(ano_path);
  if (!ano) {
    err->printf("Pb d'ouverture fichier de SRHA modifié: %s\n", ano_path.c_str());
    return 1;
  }

  SumAhead rha_sum(rha_path);
  Merge merge(ano_pmsi.value(), srha.value(), err.value(), sha.value(), ano.value());
  merge.run();

  WriteCheck check(err.value(), w + "etape1.err");
  // Each check runs, whatever the others found.
  bool whole = check.read_whole(ano_pmsi.value(), "Pb de lecture fichier ANO-PMSI", ano_pmsi_path);
  whole = check.read_whole(srha.value(), "Pb de lecture fichier de SRHA modifié", srha_path) && whole;
  whole = check.close(ano.value(), ano_path) && whole;
  whole = check.close(sha.value(), sha_path) && whole;
  if (whole) seal(program_dir, ano_path, rha_path, rha_sum.get(), err.value(), check);
  write_counts(log.value(), merge.counts());
  check.close(log.value(), w + "etape1.log");
  return check.finish(console) ? 0 : 1;
}

}  // namespace chaining
