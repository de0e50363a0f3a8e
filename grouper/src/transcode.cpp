// The CCAM transcoding pass: a copy of the input in which CCAM V0 act codes
// of M03 and M13 lines become V0bis codes, with its account in the run log.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/fields.h"
#include "common/paths.h"
#include "common/textfile.h"
#include "driver_console.h"
#include "formats/rhs.h"
#include "grouper/transcode.h"

namespace grouper {

namespace v1 = formats::rhs::v1;
namespace v23 = formats::rhs::v23;
using formats::rhs::kFormatCodeOffset;
using formats::rhs::kFormatCodeWidth;
using formats::rhs::kLeadingGroupingWidth;
using formats::rhs::kCcamActWidth;

namespace {

// Lines are taken in pieces of at most 1999 characters, as the loop reads
// them (a text-mode fgets with a buffer of 2000).
constexpr std::size_t kPiece = 1999;
// Raw blocks of the input; a line longer than a block goes out in pieces.
constexpr std::size_t kBlock = std::size_t{1} << 20;

// The pass copies its input whole, so it works on raw blocks rather than on
// text-mode lines: reading turns CR LF into LF and writing turns LF back into
// CR LF, so a line ended by CR LF that comes in one piece is written back
// byte for byte. Such lines (nearly all) are patched in the block and
// written with it; any other line (a bare LF, the last line without a break,
// an over-long line) is cut into text-mode pieces and written piece by piece
// as text-mode writing would. The output is the same as reading and writing
// every line in text mode, at the cost of one pass over the bytes.
class Pass {
 public:
  Pass(std::FILE* in, std::FILE* out, pmsi::TextWriter& log, TranscodeCounts& counts)
      : in_(in), out_(out), log_(log), counts_(counts), buf_(kBlock) {}

  void run() {
    std::size_t pos = 0, end = 0;
    bool eof = false;
    for (;;) {
      const char* data = buf_.data();
      const void* lf = std::memchr(data + pos, '\n', end - pos);
      if (lf) {
        const std::size_t stop = static_cast<std::size_t>(static_cast<const char*>(lf) - data) + 1;
        line(pos, stop - pos, true);
        pos = stop;
        continue;
      }
      if (eof) {
        if (pos < end) line(pos, end - pos, false);
        flush(end);
        break;
      }
      if (pos == 0 && end == buf_.size()) {
        // A block without a break: its whole pieces go out, keeping the last
        // byte, a CR that a LF may follow in the next block.
        while (end - pos > kPiece) {
          flush(pos);
          slow_piece(buf_.data() + pos, kPiece);
          pos += kPiece;
          flushed_ = pos;
        }
      }
      flush(pos);
      std::memmove(buf_.data(), buf_.data() + pos, end - pos);
      end -= pos;
      pos = flushed_ = 0;
      const std::size_t n = std::fread(buf_.data() + end, 1, buf_.size() - end, in_);
      if (n == 0) {
        eof = true;
        if (std::ferror(in_)) counts_.input_failed = true;
      }
      end += n;
    }
  }

 private:
  // The raw line [at, at + n), ending with its LF when has_lf.
  void line(std::size_t at, std::size_t n, bool has_lf) {
    char* p = buf_.data() + at;
    if (has_lf && n >= 2 && p[n - 2] == '\r' && n - 1 <= kPiece) {
      // One piece: its text is the raw line with CR LF read as LF, which the
      // piece sees while it is patched in place.
      p[n - 2] = '\n';
      transcode_piece(p, n - 1);
      p[n - 2] = '\r';
      return;
    }
    flush(at);
    const std::size_t text = has_lf && n >= 2 && p[n - 2] == '\r' ? n - 1 : n;
    if (text != n) p[n - 2] = '\n';
    for (std::size_t k = 0; k < text; k += kPiece) slow_piece(p + k, std::min(kPiece, text - k));
    flushed_ = at + n;
  }

  // A text-mode piece copied out, patched, and written with LF as CR LF.
  void slow_piece(const char* text, std::size_t n) {
    std::memcpy(piece_.data(), text, n);
    transcode_piece(piece_.data(), n);
    // A piece holds at most one LF, its last character.
    const bool lf = n > 0 && piece_[n - 1] == '\n';
    put(piece_.data(), lf ? n - 1 : n);
    if (lf) put("\r\n", 2);
  }

  void put(const char* data, std::size_t n) {
    if (std::fwrite(data, 1, n, out_) != n) counts_.output_failed = true;
  }

  // Writes the raw bytes [flushed_, upto) of the block.
  void flush(std::size_t upto) {
    if (upto > flushed_) put(buf_.data() + flushed_, upto - flushed_);
    flushed_ = upto;
  }

  void transcode_piece(char* data, std::size_t n);

  std::FILE* in_;
  std::FILE* out_;
  pmsi::TextWriter& log_;
  TranscodeCounts& counts_;
  std::vector<char> buf_;
  std::array<char, kPiece> piece_{};
  std::size_t flushed_ = 0;
  long line_number_ = 0;
};

// One piece of n characters, as a text-mode read gives it (ending with LF
// when the line ends in it); acts are replaced in place.
void Pass::transcode_piece(char* data, std::size_t n) {
  ++line_number_;
  std::string_view line(data, n);
  const std::string_view code = pmsi::field(line, kFormatCodeOffset, kFormatCodeWidth);
  // The CCAM formats (RHS version 3), with or without leading grouping.
  const formats::rhs::FormatSpec* format = formats::rhs::find_format(code);
  if (!format || format->act_width != kCcamActWidth) return;
  ++counts_.concerned;
  const std::size_t h = format->leading_grouping ? kLeadingGroupingWidth : 0;
  // Content without the line end: only acts wholly inside it count.
  const std::size_t content = (line.back() == '\n') ? n - 1 : n;
  const long announced = pmsi::read_atoi(pmsi::field(line, v23::act_count.offset + h, 2));
  for (long k = 0; k < announced; ++k) {
    const std::size_t at = v23::kActsOffset + h + static_cast<std::size_t>(k) * kCcamActWidth;
    if (at + kCcamActWidth > content) break;
    ++counts_.treated;
    std::array<char, 10> replacement{};
    char act[kCcamActWidth + 1] = {};
    line.substr(at, kCcamActWidth).copy(act, kCcamActWidth);
    const int found = lookup_ccam_v0(std::string_view(act, kCcamActWidth), replacement);
    if (found == -1) {
      ++counts_.deleted;
      const std::string stay(pmsi::field(line, v1::stay_number.offset + h, 7));
      const std::string ipp(pmsi::field(line, v1::ipp.offset + h, 20));
      const std::string um(pmsi::field(line, v1::um.offset + h, 4));
      const std::string week(pmsi::field(line, v1::week.offset + h, 6));
      log_.printf(
          "N° de ligne %d - N° de RHS : %7.7s - IPP : %20.20s - N° UM : %4.4s - N° Semaine : "
          "%6.6s : Code CCAM supprimé : %s \n",
          static_cast<int>(line_number_), stay.c_str(), ipp.c_str(), um.c_str(), week.c_str(), act);
    } else if (found == 1) {
      ++counts_.transcoded;
      std::copy_n(replacement.begin(), 7, data + at);
    }
  }
}

}  // namespace

TranscodeCounts transcode_ccam(const std::string& input_path, const std::string& output_path,
                               pmsi::TextWriter& log, const std::string& aux_err_path) {
  TranscodeCounts counts;
  auto input = pmsi::open_file(input_path, "rb");
  if (!input) {
    log.printf("Pb d'ouverture fichier d'entrée : %s\n", input_path.c_str());
    return counts;
  }
  auto output = pmsi::open_file(output_path, "wb");
  if (!output) {
    log.printf("Pb d'ouverture fichier de sortie : %s\n", output_path.c_str());
    return counts;
  }
  // transcod.err stays empty; the pass does not depend on it.
  {
    auto aux = pmsi::TextWriter::open(aux_err_path);
    if (!aux) detail::console_print(stdout, "Pb d'ouverture fichier d'entrée : transcod.err\n");
  }

  log.printf("-----------------------------------------------------------\n");
  log.printf("\n\n Résultat du transcodage CCAM V0 - CCAM V0bis\n");

  Pass(input->get(), output->get(), log, counts).run();

  log.printf("\n\nLe transcodage est réalisé sur tous les fichiers. \nIl n'est effectif que sur "
             "les fichiers de RHS utilisant des actes CCAM V0\n");
  log.printf("Nombre d'enregistrements concernés (RHS format M03 ou M13): %d\n",
             static_cast<int>(counts.concerned));
  if (counts.concerned > 0) {
    log.printf("Nb d'actes traités :%d\n", static_cast<int>(counts.treated));
    log.printf("Nb d'actes transcodés :%d\n", static_cast<int>(counts.transcoded));
    log.printf("Nb d'actes supprimés :%d\n", static_cast<int>(counts.deleted));
  }
  // Closed before the loop reads it; the last bytes are written here.
  if (std::fclose(output->release()) != 0) counts.output_failed = true;
  return counts;
}

}  // namespace grouper
