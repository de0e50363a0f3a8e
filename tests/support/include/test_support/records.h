#pragma once
// Records for tests, built from the layouts of formats/: one RHS that passes
// every control of the grouper, in any of the six formats. Tests overwrite the
// fields they are about.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "formats/field.h"
#include "formats/rhs.h"

namespace test_support {

// Writes text over the record at the field, cut or blank-padded to its width.
inline void put_field(std::string& record, const formats::Field& f, std::string_view text) {
  std::string value(text.substr(0, f.width));
  value.resize(f.width, ' ');
  record.replace(f.offset, f.width, value);
}

// An RHS line (without line end) of the given format that passes every
// control: hospitalisation type 2, week 10 of 2003 (Monday 3 March 2003),
// five days of presence, diagnoses Z500 (category 11) and S7200, no act. A
// format with leading grouping gets 12 leading characters holding no read
// grouping and its code, before the record of its version without grouping.
inline std::string valid_rhs(std::string_view format_code = "M01") {
  namespace rhs = formats::rhs;
  namespace v1 = rhs::v1;
  namespace v23 = rhs::v23;
  const rhs::FormatSpec* format = rhs::find_format(format_code);
  if (!format) throw std::invalid_argument("valid_rhs: unknown format " + std::string(format_code));
  std::string r(format->min_length, ' ');
  // The record's own code: the version's code without leading grouping.
  const std::string_view own_code =
      rhs::kFormats[static_cast<std::size_t>((format->version - 1) / 2 * 2)].code;
  put_field(r, v1::finess, "123456789");
  put_field(r, v1::format_code, own_code);
  put_field(r, v1::stay_number, "0000001");
  put_field(r, v1::hosp_type, "2");
  put_field(r, v1::ipp, "IPP0000000000000001");
  put_field(r, v1::birth_date, "15061950");
  put_field(r, v1::sex, "1");
  put_field(r, v1::postal_code, "75001");
  put_field(r, v1::entry_date, "03032003");
  put_field(r, v1::entry_mode, "6");
  put_field(r, v1::entry_origin, "1");
  put_field(r, v1::week, "102003");
  put_field(r, v1::presence_days, "1111100");
  put_field(r, v1::um, "0001");
  const bool v1_shape = format->min_length == v1::kLength;
  const std::size_t diag_width = v1_shape ? v1::kDiagWidth : v23::kDiagWidth;
  formats::Field diag_1 = formats::sub(v1_shape ? v1::diag_1 : v23::diagnoses, 0, diag_width);
  put_field(r, diag_1, "Z500");
  put_field(r, formats::Field{"diag_2", diag_1.end(), diag_width}, "S7200");
  put_field(r, v1_shape ? v1::scores : v23::scores, "123412");
  put_field(r, v1_shape ? v1::flag_153 : v23::flag_153, "1");
  const formats::Field durations = v1_shape ? v1::durations : v23::durations;
  for (std::size_t k = 0; k < 12; ++k) put_field(r, formats::sub(durations, 4 * k, 4), "0120");
  put_field(r, v1_shape ? v1::act_count : v23::act_count, "00");
  if (!format->leading_grouping) return r;
  std::string head(rhs::kLeadingGroupingWidth, ' ');
  put_field(head, rhs::leading::format_code, format->code);
  return head + r;
}

}  // namespace test_support
