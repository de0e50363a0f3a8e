#pragma once
// The grouping that verdan computes for a record, with the compiled tables it
// reads: what a hospital's own grouper mostly finds too, so that a share of
// the read groupings can be that one.
#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "common/result.h"
#include "formats/rhs.h"

namespace rhsgen::detail {

class ComputedGrouping {
 public:
  // Opens the table files of `tables_dir` as verdan does at start-up (the
  // tree, diagnosis and CDAM files checked, then the four nomenclature
  // files opened); an error names what is missing or damaged.
  static pmsi::Result<std::unique_ptr<ComputedGrouping>> open(const std::string& tables_dir);
  ~ComputedGrouping();
  ComputedGrouping(const ComputedGrouping&) = delete;
  ComputedGrouping& operator=(const ComputedGrouping&) = delete;

  // The 9 characters of a read grouping (classification version, CM, GHJ,
  // return code) that equal the grouping verdan computes for `record`, as
  // format detection leaves it (no leading grouping), `act_width` being its
  // format's act width. Old CCAM codes are first replaced as verdan's
  // transcoding pass replaces them. Out-of-period weeks are not the
  // sender's concern: such a record gets the grouping of its content.
  std::array<char, formats::rhs::kReadGroupingWidth> of(std::string_view record, std::size_t act_width);

 private:
  struct State;
  explicit ComputedGrouping(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace rhsgen::detail
