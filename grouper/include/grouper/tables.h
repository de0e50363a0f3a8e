#pragma once
// The nomenclature tables of the grouper: the decision tree (arbressr.tab),
// the diagnoses (diag10sr.tab), the CDAM acts (actecssr.tab), the CCAM acts
// (ccamcssr.tab) and the geographic codes (codegeog.tab).
//
// A run owns one Tables object. check_tables is the start-up presence check;
// open_tables opens the four nomenclature files lazily on the first grouping
// call (a file whose opening failed is tried again on the next call; the
// version check of a file runs once, in the call that opens it). Each file is
// read into memory once when it is opened; every lookup is bounded by the
// file's bytes, so no file content, however damaged, makes a lookup read
// outside it: a lookup that would run off the data gives record 0 / class 0.
//
// The binary layout and the code arithmetic are formats/tables.h, shared with
// the table compiler (tools/tabc).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/textfile.h"
#include "formats/tables.h"

namespace pmsi {

// ---------------------------------------------------------------------------
// Lookup results of one record, rebuilt by every grouping call.

inline constexpr int kDiagnosisSlotCount = 8;
inline constexpr int kActSlotCount = 10;

struct DiagnosisSlot {
  std::array<char, 6> code{};       // as given, blank-padded
  std::uint8_t positions = 0;       // diag_positions (record byte 0)
  std::array<std::uint8_t, formats::table_layout::kDiagnosisRecordMax - 1> data{};  // record bytes 1...
  std::uint8_t data_size = 0;       // record size - 1

  std::string_view code_text() const { return {code.data(), code.size()}; }
  // diag_category (record byte 1); 0 for record 0 of a well-formed table.
  std::uint8_t category() const { return data_size > 0 ? data[0] : 0; }
  // The group list holds the pair (first, second) among its whole pairs.
  bool has_group(std::uint8_t first, std::uint8_t second) const;
};

struct ActSlot {
  int width = 0;                    // 4 (CDAM) or 8 (CCAM); 0 when not set
  std::array<char, 8> code{};       // as given, blank-padded
  std::uint8_t act_class = 0;       // 0: not in the nomenclature

  std::string_view code_text() const { return {code.data(), static_cast<std::size_t>(width)}; }
};

// Bytes 0-5 of a tree record.
struct TreeNode {
  std::uint8_t test_type = 0;
  std::uint8_t p1 = 0;
  std::uint8_t p2 = 0;
  std::uint8_t highest_branch = 0;
  std::uint16_t child_index = 0;
};

// Codes of open_tables.
inline constexpr int kTablesOpen = 0;
inline constexpr int kTreeOpenFailure = 98;        // arbressr.tab
inline constexpr int kNomenclatureOpenFailure = 99;  // actecssr.tab, diag10sr.tab
inline constexpr int kVersionOrCcamFailure = 9;    // ccamcssr.tab, versions

// ---------------------------------------------------------------------------

class Tables {
 public:
  Tables();
  ~Tables();
  Tables(const Tables&) = delete;
  Tables& operator=(const Tables&) = delete;

  // Start-up check of arbressr.tab, diag10sr.tab and actecssr.tab in this
  // order, in tables_dir (which ends with a separator, or is empty for the
  // current directory). A missing file: "Tables non trouvees %s\n" with the
  // full path; a file whose trailer is not the table_sum of the bytes before
  // it (or too short to hold one): "Table altérée %s\n". Then ccamcssr.tab
  // and codegeog.tab, which may be missing: present, a file whose index
  // counts run past its end (a file cut short) is "Table altérée %s\n" too.
  // Every message is written to the log and returned as an error: the run
  // ends with exit code -1. On success gives the tree's classif_version (2
  // characters). The files are closed again.
  static Result<std::string> check_tables(std::string_view tables_dir, TextWriter& log);

  // Opens what is not yet open: tree (98), CDAM (99), CCAM (9), diagnoses
  // (99), stopping at the first non-zero code, whose message goes to the log.
  // A version different from the tree's gives 9 once, in the call that opens
  // the file, which stays open. version receives the tree's classif_version
  // and a NUL as soon as the tree is open. A header that cannot hold (records
  // or sections outside the limits or the file) counts as a failed opening.
  int open_tables(std::string_view tables_dir, std::span<char, 3> version, TextWriter& log);

  // Slot i (0-7): the diagnosis record of the 6-character code, record 0 when
  // it is blank or not found.
  void fetch_diagnosis(int i, std::string_view code);
  // The same lookup written straight into a slot of the caller's.
  void look_up_diagnosis(std::string_view code, DiagnosisSlot& slot);
  // Act slot i (0-9): 4-character CDAM code / 8-character CCAM code and its
  // act_class, 0 when not found. An out-of-range i does nothing.
  void lookup_cdam_act(int i, std::string_view code);
  void lookup_ccam_act(int i, std::string_view code);
  // The act_class alone of the same lookups, 0 when not found.
  std::uint8_t cdam_act_class(std::string_view code) const;
  std::uint8_t ccam_act_class(std::string_view code) const;

  const DiagnosisSlot& diagnosis(int i) const { return diagnoses_[clamp_slot(i, kDiagnosisSlotCount)]; }
  const ActSlot& act(int i) const { return acts_[clamp_slot(i, kActSlotCount)]; }

  // Node n of the tree section: nothing when the tree is not open, n is
  // negative, or the record does not lie wholly within the section. Inline,
  // from the nodes decoded when the tree was opened: the walk reads one node
  // per step, several per record.
  std::optional<TreeNode> tree_node(int n) const {
    const TreeNode* node = tree_node_at(n);
    return node ? std::optional<TreeNode>(*node) : std::nullopt;
  }
  // The same node in place, null when there is none.
  const TreeNode* tree_node_at(int n) const {
    if (n < 0 || static_cast<std::size_t>(n) >= tree_nodes_.size()) return nullptr;
    return &tree_nodes_[static_cast<std::size_t>(n)];
  }
  bool tree_open() const;
  // The tree's classif_version ("" until the tree is open).
  std::string_view tree_version() const;

  // codegeog.tab, opened by the driver at start-up for the geographic codes.
  // A missing file is not an error: geography_open() stays false.
  bool open_geography(std::string_view tables_dir);
  bool geography_open() const;
  // The geographic number of the first entry of department d (0...1019) whose
  // commune suffix is c; nothing when there is none, when the department has
  // no entries or when its entries would run off the file.
  std::optional<std::uint32_t> geographic_number(int department, int commune) const;

 private:
  static int clamp_slot(int i, int n) { return i < 0 ? 0 : (i >= n ? n - 1 : i); }

  std::vector<std::uint8_t> tree_, cdam_, ccam_, diagnoses_file_, geography_;
  bool tree_open_ = false, cdam_open_ = false, ccam_open_ = false, diag_open_ = false;
  bool geography_open_ = false;
  std::vector<TreeNode> tree_nodes_;  // every whole record of the tree section
  std::size_t cdam_start_ = 0, cdam_end_ = 0;
  std::size_t ccam_start_ = 0;
  std::size_t keys_start_ = 0, keys_end_ = 0;
  std::size_t records_start_ = 0, records_end_ = 0, diag_record_ = 0;
  char version_[3] = {0, 0, 0};

  std::array<DiagnosisSlot, kDiagnosisSlotCount> diagnoses_{};
  std::array<ActSlot, kActSlotCount> acts_{};

  // The slots of the codes looked up last, direct-mapped on the code: a
  // stay repeats its diagnoses week after week and a few codes make most of
  // a file. A slot depends only on the code and the open file (the key holds
  // every byte of the code, so the slot's code too), so a hit gives what the
  // key scan gives. Used only once the diagnoses file is open.
  struct DiagnosisCacheEntry {
    std::uint64_t key = 0;  // the code's bytes and its length; 0: empty
    DiagnosisSlot slot;
  };
  static constexpr std::size_t kDiagnosisCacheSize = 1024;
  std::vector<DiagnosisCacheEntry> diagnosis_cache_;
  std::size_t diagnosis_record_offset(std::string_view code) const;
};

}  // namespace pmsi
