/*
 * Checks that the RHS records of one stay agree with its first record on sex, birth date,
 * hospitalisation type and the year of the week field, and for full-time stays also on postal code
 * and on week numbers not skipping ahead. It also checks that a presence day is not marked in two
 * successive records of the same week. Each finding goes through Findings, which writes a message
 * line when a message writer is set, keeps up to kStayCodeListMax codes and counts them all. After
 * the loop, one code line for the stay is written if there was any finding.
 */
#include "grouper/sequence.h"

#include <array>

#include "common/fields.h"
#include "common/textfile.h"
#include "formats/rhs.h"
#include "group_fields.h"
#include "rha_text.h"

namespace grouper {

namespace v1 = formats::rhs::v1;
namespace {

using detail::sub;

// add indexes this table directly with the finding code, so every code used must be a valid index.
// Entry 0 is empty.
constexpr std::string_view kMessages[] = {
    "",
    "Sexe inconstant",
    "Code postal inconstant",
    "Date de naissance inconstante",
    "Type d'hospit. inconstante",
    "Année du RHS inconstante",
    "Séquencement des N° de semaine incorrect",
    "Affectation du même jour de présence dans 2 RHS de la même semaine",
};

// Week number of a `week` field: its first 2 characters, a leading blank
// read as "0", as atoi reads them (which a leading blank does not change).
long week_number(std::string_view rhs) {
  return detail::atoi_of(detail::at(rhs, v1::week.offset, 2));
}

template <std::size_t N>
std::array<char, N + 1> c_text(std::string_view f) {
  std::array<char, N + 1> s{};
  for (std::size_t i = 0; i < N && i < f.size(); ++i) s[i] = f[i];
  return s;
}

class Findings {
 public:
  explicit Findings(const SequenceFiles& files) : files_(files) {}

  // index is the record's zero-based position in the stay; the first record is never reported.
  void add(std::string_view rhs, int index, int code) {
    if (files_.messages) {
      auto stay_number = c_text<7>(sub(rhs, v1::stay_number));
      files_.messages->printf("N° de séjour : %7.7s - RHS n° %d - Erreur : ", stay_number.data(),
                              index);
      files_.messages->text(kMessages[code]);
      files_.messages->write("\n");
    }
    // Codes past the list's capacity are still counted but not listed.
    if (listed_ < kStayCodeListMax) codes_[static_cast<std::size_t>(listed_++)] = code;
    ++count_;
  }

  int count() const { return count_; }

  // Writes "finess;semester;year;ordinal;count;" and then each listed code followed by ';'. The
  // ordinal is zero-padded to ten digits, so 42 gives "0000000042".
  void write_code_line(std::string_view first, long stay_ordinal, std::string_view semester_word,
                       std::string_view year_word) const {
    pmsi::TextWriter* out = files_.codes;
    if (!out || count_ == 0) return;
    auto finess = c_text<9>(sub(first, v1::finess));
    out->printf("%9.9s;%.*s;%.*s;%010ld;", finess.data(), static_cast<int>(semester_word.size()),
                semester_word.data(), static_cast<int>(year_word.size()), year_word.data(),
                stay_ordinal);
    out->printf("%d;", count_);
    for (int i = 0; i < listed_; ++i) out->printf("%d;", codes_[static_cast<std::size_t>(i)]);
    out->write("\n");
  }

 private:
  const SequenceFiles& files_;
  std::array<int, kStayCodeListMax> codes_{};
  int listed_ = 0;
  int count_ = 0;
};

}  // namespace

int check_stay_sequence(const SequenceFiles& files, std::span<const std::string> stay,
                        int rhs_count, long stay_ordinal, std::string_view semester_word,
                        std::string_view year_word) {
  // Checked before anything is written or counted.
  if (rhs_count > kSequenceMaxRhs) return kSequenceTooManyRhs;
  // A negative count reads as 0 and a count above the stay's size is cut to it. No records means 0
  // with no output.
  std::size_t n = rhs_count < 0 ? 0 : static_cast<std::size_t>(rhs_count);
  if (n > stay.size()) n = stay.size();
  if (n == 0) return 0;

  Findings findings(files);
  std::string_view r0 = stay[0];
  // Hospitalisation type "1" is the only one that turns on the postal code and week-gap checks.
  bool full_time = sub(r0, v1::hosp_type) == "1";
  long previous_week = week_number(r0);
  for (std::size_t i = 1; i < n; ++i) {
    std::string_view ri = stay[i];
    int index = static_cast<int>(i);
    if (sub(ri, v1::sex) != sub(r0, v1::sex)) findings.add(ri, index, kSexChanged);
    if (full_time && sub(ri, v1::postal_code) != sub(r0, v1::postal_code))
      findings.add(ri, index, kPostalCodeChanged);
    if (sub(ri, v1::birth_date) != sub(r0, v1::birth_date))
      findings.add(ri, index, kBirthDateChanged);
    if (sub(ri, v1::hosp_type) != sub(r0, v1::hosp_type)) findings.add(ri, index, kHospTypeChanged);
    // The four year characters that follow the two-character week number.
    if (detail::at(ri, v1::week.offset + 2, 4) != detail::at(r0, v1::week.offset + 2, 4))
      findings.add(ri, index, kWeekYearChanged);
    long week = week_number(ri);
    // Only a forward jump is reported: after week 12, week 14 is, while 13 or an earlier week is
    // not.
    if (full_time && week > previous_week + 1) findings.add(ri, index, kWeekSkipped);
    // Compared only with the record just before. Each day marked '1' in both adds its own finding,
    // so two shared days add two.
    if (week == previous_week) {
      std::string_view days = sub(ri, v1::presence_days);
      std::string_view previous_days = sub(stay[i - 1], v1::presence_days);
      for (std::size_t d = 0; d < days.size() && d < previous_days.size(); ++d)
        if (days[d] == '1' && previous_days[d] == '1') findings.add(ri, index, kSameDayTwice);
    }
    previous_week = week;
  }
  findings.write_code_line(r0, stay_ordinal, semester_word, year_word);
  return findings.count();
}

}  // namespace grouper
