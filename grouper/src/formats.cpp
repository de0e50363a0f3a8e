// Format detection and the version-1 shape of RHS records.
#include <algorithm>
#include <cstring>

#include "common/fields.h"
#include "formats/rhs.h"
#include "grouper/detect_format.h"
#include "group_fields.h"

namespace grouper {

namespace v1 = formats::rhs::v1;
namespace v23 = formats::rhs::v23;
using formats::rhs::FormatSpec;
using formats::rhs::find_format;
using formats::rhs::kFormatCodeOffset;
using formats::rhs::kFormatCodeWidth;
using formats::rhs::kLeadingGroupingWidth;
using formats::rhs::kReadGroupingWidth;
using formats::rhs::kCdamActWidth;
using formats::rhs::kCcamActWidth;

namespace {

std::string_view format_code_of(std::string_view line) {
  return pmsi::field(line, kFormatCodeOffset, kFormatCodeWidth);
}

}  // namespace

int format_version(std::string_view code) {
  const FormatSpec* f = find_format(code);
  return f ? f->version : 0;
}

Detection detect_format(std::string& line) {
  Detection d;
  d.read_grouping.fill(' ');
  d.version = format_version(format_code_of(line));

  if (d.version % 2 == 0) {
    // Leading grouping, also assumed for a line whose code is unknown. A line
    // too short to hold it keeps blanks where it has no characters.
    std::string_view head = pmsi::field(line, 0, kReadGroupingWidth);
    std::copy(head.begin(), head.end(), d.read_grouping.begin());
    line.erase(0, std::min(line.size(), kLeadingGroupingWidth));
  }

  d.result = format_version(format_code_of(line)) == 0 ? kUnknownFormat : kAccepted;

  if (d.version <= 2) {
    d.min_length = v1::kLength;
    d.act_width = kCdamActWidth;
  } else if (d.version <= 4) {
    d.min_length = v23::kLength;
    d.act_width = kCdamActWidth;
  } else {
    d.min_length = v23::kLength;
    d.act_width = kCcamActWidth;
  }

  // The act count ends the fixed part; the line must hold exactly that many
  // acts. A size fault takes precedence over an unknown code.
  if (line.size() < d.min_length) {
    d.result = kSizeIncompatible;
  } else {
    const long n = detail::atoi_of(pmsi::field(line, d.min_length - 2, 2));
    const long expected = static_cast<long>(d.min_length) + n * static_cast<long>(d.act_width);
    if (static_cast<long>(line.size()) != expected) d.result = kSizeIncompatible;
  }
  return d;
}

void to_version1_shape(std::string_view record, std::string& out) {
  const FormatSpec* own = formats::rhs::find_own_format(format_code_of(record));
  if (!own || own->rhs_version == 1) {
    out.assign(record);
    return;
  }
  // Sized once and filled in place: the shape is rebuilt for every record.
  const std::string_view head = pmsi::field(record, 0, v23::diagnoses.offset);
  const std::string_view tail =
      record.size() > v23::diagnoses.end() ? record.substr(v23::diagnoses.end()) : std::string_view();
  out.resize(head.size() + v23::kDiagCount * v1::kDiagWidth + tail.size());
  char* p = std::copy(head.begin(), head.end(), out.data());
  for (std::size_t i = 0; i < v23::kDiagCount; ++i, p += v1::kDiagWidth) {
    char* diag = p;
    const std::string_view src =
        pmsi::field(record, v23::diagnoses.offset + i * v23::kDiagWidth, v1::kDiagWidth);
    if (src.size() == v1::kDiagWidth) {  // the usual case: a copy of constant width
      std::memcpy(diag, src.data(), v1::kDiagWidth);
    } else {
      std::fill(diag, diag + v1::kDiagWidth, ' ');
      std::copy(src.begin(), src.end(), diag);
    }
    // Padding "+" among the kept 6 characters, from the 6th back to the 3rd.
    for (std::size_t q = v1::kDiagWidth; q >= 3; --q) {
      if (diag[q - 1] != '+') break;
      diag[q - 1] = ' ';
    }
  }
  std::copy(tail.begin(), tail.end(), p);
}

}  // namespace grouper
