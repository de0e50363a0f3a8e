#include "computed_grouping.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "common/fields.h"
#include "common/textfile.h"
#include "grouper/group.h"
#include "grouper/tables.h"
#include "grouper/transcode.h"

namespace rhsgen::detail {

namespace {
#ifdef _WIN32
constexpr const char* kNullDevice = "NUL";
#else
constexpr const char* kNullDevice = "/dev/null";
#endif
}  // namespace

struct ComputedGrouping::State {
  std::string tables_dir;
  pmsi::Tables tables;
  // The tables' own messages (verdan's log lines) are not wanted: open()
  // words its errors itself, and the tables stay open once it has succeeded.
  pmsi::TextWriter messages;
  grouper::GroupResult result;
  std::string record;  // scratch: the record after the transcoding pass

  State(std::string dir, pmsi::FilePtr file) : tables_dir(std::move(dir)), messages(std::move(file)) {}
};

ComputedGrouping::ComputedGrouping(std::unique_ptr<State> state) : state_(std::move(state)) {}
ComputedGrouping::~ComputedGrouping() = default;

pmsi::Result<std::unique_ptr<ComputedGrouping>> ComputedGrouping::open(const std::string& tables_dir) {
  pmsi::FilePtr file(std::fopen(kNullDevice, "wb"));
  if (!file) return pmsi::Error{std::string("'") + kNullDevice + "': cannot be opened"};
  auto state = std::make_unique<State>(tables_dir, std::move(file));
  // Named as verdan names its tables directory: empty is the current one.
  const std::string shown = tables_dir.empty() ? std::string(".") : tables_dir;
  auto checked = pmsi::Tables::check_tables(state->tables_dir, state->messages);
  if (!checked) return pmsi::Error{"the grouper's tables in '" + shown + "': " + checked.error()};
  std::array<char, 3> version{};
  const int code = state->tables.open_tables(state->tables_dir, version, state->messages);
  if (code != pmsi::kTablesOpen) {
    return pmsi::Error{"the grouper's tables in '" + shown + "' cannot be opened (code " +
                       std::to_string(code) + ")"};
  }
  return std::unique_ptr<ComputedGrouping>(new ComputedGrouping(std::move(state)));
}

std::array<char, formats::rhs::kReadGroupingWidth> ComputedGrouping::of(std::string_view record,
                                                                  std::size_t act_width) {
  State& s = *state_;
  s.record.assign(record);
  if (act_width == formats::rhs::kCcamActWidth) {
    // verdan's transcoding pass: each act wholly on the line, up to the count
    // the record announces, gets the first 7 characters of its V0bis code.
    namespace v23 = formats::rhs::v23;
    const long announced = pmsi::read_atoi(pmsi::field(s.record, v23::act_count.offset, v23::act_count.width));
    for (long k = 0; k < announced; ++k) {
      const std::size_t at = v23::kActsOffset + static_cast<std::size_t>(k) * formats::rhs::kCcamActWidth;
      if (at + formats::rhs::kCcamActWidth > s.record.size()) break;
      std::array<char, 10> replacement{};
      if (grouper::lookup_ccam_v0(std::string_view(s.record).substr(at, formats::rhs::kCcamActWidth), replacement) == 1)
        std::copy_n(replacement.begin(), 7, s.record.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
  grouper::group_rhs(s.record, act_width, s.tables, s.tables_dir, s.messages, s.result);
  std::array<char, formats::rhs::kReadGroupingWidth> out;
  out.fill(' ');
  const std::string_view version = s.tables.tree_version();
  std::copy_n(version.begin(), std::min<std::size_t>(version.size(), 2), out.begin());
  // As the RHA line writes them: "%02d%03d%02d", cut to the field's width.
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%02d%03d%02d", s.result.cm, s.result.ghj, s.result.return_code);
  std::copy_n(text, std::min<std::size_t>(static_cast<std::size_t>(std::max(n, 0)), out.size() - 2), out.begin() + 2);
  return out;
}

}  // namespace rhsgen::detail
