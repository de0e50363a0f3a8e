// The nomenclature tables: start-up check, lazy opening with version checks,
// and the lookups. Each file is read whole when it is opened; every read is
// checked against the bounds taken from its headers, which are themselves
// checked against the file size when the file is opened.
#include <algorithm>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/paths.h"
#include "common/table_sum.h"
#include "grouper/tables.h"

namespace pmsi {
namespace {

namespace L = formats::table_layout;
using formats::ccam_bucket_number;
using formats::diagnosis_category_number;
using formats::diagnosis_suffix_key;
using Bytes = std::vector<std::uint8_t>;

// Loads the nomenclature table files whole into byte vectors and answers code lookups from them.
// check_tables verifies the trailing sum of the tree, diagnosis and CDAM files, checks the index
// bounds of the CCAM and geography files when they are present, and returns the tree's version.
// open_tables then loads the tree, CDAM, CCAM and diagnosis files in that order, each only once,
// and compares each later file's two version bytes with the tree's. The lookups read only inside
// the section offsets kept at opening, and fall back to class 0 or record 0 when a code is not
// found. read_whole_file gives nothing when the open or any read fails.
std::optional<Bytes> read_whole_file(const std::string& path) {
  auto file = open_file(path, "rb");
  if (!file) return std::nullopt;
  Bytes bytes;
  std::uint8_t buf[65536];
  for (;;) {
    std::size_t n = std::fread(buf, 1, sizeof buf, file->get());
    bytes.insert(bytes.end(), buf, buf + n);
    if (n < sizeof buf) break;
  }
  if (std::ferror(file->get())) return std::nullopt;
  return bytes;
}

// Big-endian reads with no bounds check: the caller must know that off + 1 (or off + 3 for be32)
// lies in b. For example, bytes 12 34 56 78 give 0x1234 and 0x12345678.
std::uint32_t be16(const Bytes& b, std::size_t off) { return (std::uint32_t{b[off]} << 8) | b[off + 1]; }
std::uint32_t be32(const Bytes& b, std::size_t off) { return (be16(b, off) << 16) | be16(b, off + 2); }

// Bytes [off, off + n) lie in [0, limit).
bool within(std::uint64_t off, std::uint64_t n, std::uint64_t limit) { return off <= limit && n <= limit - off; }

// One section of a table file: its one-byte record size and the byte range [start, end) it covers
// in the file.
struct Section {
  std::size_t record = 0, start = 0, end = 0;
};

// Section header k; nothing when the headers or the section do not lie
// within the file.
std::optional<Section> section(const Bytes& b, int k) {
  // Section headers follow the file header one after another, so header k starts k header sizes
  // past the file header.
  std::size_t h = L::kFileHeaderSize + L::kSectionHeaderSize * static_cast<std::size_t>(k);
  if (!within(h, L::kSectionHeaderSize, b.size())) return std::nullopt;
  // Start and length are kept in 64 bits, so start + length cannot wrap before within compares it
  // with the file size.
  std::uint64_t length = be32(b, h + L::kSectionLengthOffset);
  std::uint64_t start = be32(b, h + L::kSectionStartOffset);
  if (!within(start, length, b.size())) return std::nullopt;
  // The record size is a single header byte, so it is at most 255.
  return Section{b[h + L::kRecordSizeOffset], static_cast<std::size_t>(start),
                 static_cast<std::size_t>(start + length)};
}

// Only the first two version characters are compared; version_ holds exactly those two, followed
// by a NUL.
bool same_version(const Bytes& b, const char* version) {
  return b[L::kVersionOffset] == static_cast<std::uint8_t>(version[0]) &&
         b[L::kVersionOffset + 1] == static_cast<std::uint8_t>(version[1]);
}

// Reads the digits of s[from, min(to, size)) up to the first non-digit. For example, "A12B" from 1
// to 4 gives 12, and a non-digit at from gives 0.
int decimal_prefix(std::string_view s, std::size_t from, std::size_t to) {
  int v = 0;
  for (std::size_t i = from; i < to && i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') break;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

// A code shorter than N is padded with spaces, so an empty code gives N spaces; a longer code is
// cut to N characters.
template <std::size_t N>
void copy_code(std::array<char, N>& to, std::string_view code) {
  if (code.size() >= N) {  // the usual case, done for every code: a copy of constant width
    std::memcpy(to.data(), code.data(), N);
    return;
  }
  to.fill(' ');
  std::copy_n(code.begin(), code.size(), to.begin());
}

// The two tables that may be missing must not be cut short when present:
// every count of their indexes lies within the file. A cut table would lose
// the codes past the cut without a word.
bool ccam_holds(const Bytes& b) {
  // The first section header must lie in the file before its start offset is read.
  if (!within(L::kFileHeaderSize, L::kSectionHeaderSize, b.size())) return false;
  const std::size_t start = be32(b, L::kFileHeaderSize + L::kSectionStartOffset);
  // The bytes from start up to the key entries must lie in the file before the bucket counts at
  // start + 2n are read.
  if (!within(start, L::kCcamKeysOffset, b.size())) return false;
  std::uint64_t entries = 0;
  for (std::size_t n = 0; n < static_cast<std::size_t>(L::kBucketCount); ++n)
    entries = std::max<std::uint64_t>(entries, be16(b, start + 2 * n));
  return within(start + L::kCcamKeysOffset, L::kKeyEntrySize * entries, b.size());
}

// The same bound for the geography file: its department counts and its entries sit at fixed
// offsets, not in sections.
bool geography_holds(const Bytes& b) {
  const std::size_t index_size = 2 * static_cast<std::size_t>(L::kDepartmentCount);
  if (!within(L::kGeographyIndexOffset, index_size, b.size())) return false;
  std::uint64_t entries = 0;
  for (std::size_t at = L::kGeographyIndexOffset; at < L::kGeographyIndexOffset + index_size; at += 2)
    entries = std::max<std::uint64_t>(entries, be16(b, at));
  return within(L::kGeographyEntriesOffset, L::kGeographyEntrySize * entries, b.size());
}

}  // namespace

// data[0] is never part of a pair. When data_size is 2 or less there is no pair; when it is 3,
// only data[1] and data[2] are compared.
bool DiagnosisSlot::has_group(std::uint8_t first, std::uint8_t second) const {
  // Pairs at record bytes 2-3, 4-5, ...: data bytes 1-2, 3-4, ...
  for (std::size_t j = 1; j + 1 < data_size; j += 2)
    if (data[j] == first && data[j + 1] == second) return true;
  return false;
}

Tables::Tables() = default;
Tables::~Tables() = default;

// The name == L::kTreeFile test compares pointers, which holds because name is taken from that
// same constant.
Result<std::string> Tables::check_tables(std::string_view tables_dir, TextWriter& log) {
  std::string version;
  for (const char* name : {L::kTreeFile, L::kDiagnosisFile, L::kCdamFile}) {
    std::string path = join(tables_dir, name);
    auto bytes = read_whole_file(path);
    if (!bytes) {
      log.printf("Tables non trouvees %s\n", path.c_str());
      return Error{"Tables non trouvees " + path};
    }
    const Bytes& b = *bytes;
    bool intact = b.size() >= L::kTrailerSize;
    if (intact) {
      std::size_t n = b.size() - L::kTrailerSize;
      // The last kTrailerSize bytes must equal table_sum over every byte before them. A file
      // shorter than the trailer counts as altered.
      Sum4 sum = table_sum(std::span<const std::uint8_t>(b.data(), n));
      intact = std::equal(sum.begin(), sum.end(), b.begin() + static_cast<std::ptrdiff_t>(n));
    }
    if (name == L::kTreeFile) {
      intact = intact && b.size() >= L::kFileHeaderSize + L::kTrailerSize;
      // The tree must also hold its file header, so the version characters at kVersionOffset can
      // be read.
      if (intact) version.assign(reinterpret_cast<const char*>(b.data()) + L::kVersionOffset, L::kVersionWidth);
    }
    if (!intact) {
      log.printf("Table altérée %s\n", path.c_str());
      return Error{"Table altérée " + path};
    }
  }
  // An absent optional table is skipped. A present one that cannot be read, or whose counts run
  // past its end, fails the check.
  const std::pair<const char*, bool (*)(const Bytes&)> optional_tables[] = {
      {L::kCcamFile, ccam_holds}, {L::kGeographyFile, geography_holds}};
  for (const auto& [name, holds] : optional_tables) {
    std::string path = join(tables_dir, name);
    if (!exists(path)) continue;
    auto bytes = read_whole_file(path);
    if (!bytes || !holds(*bytes)) {
      log.printf("Table altérée %s\n", path.c_str());
      return Error{"Table altérée " + path};
    }
  }
  return version;
}

// The tree must be opened first: its version_ is what the CDAM, CCAM and diagnosis files are
// compared against. Each open flag is set once its file is loaded, so a later call skips that file
// and its version check. The version is copied to the caller on every call that gets past the
// tree.
int Tables::open_tables(std::string_view tables_dir, std::span<char, 3> version, TextWriter& log) {
  if (!tree_open_) {
    auto b = read_whole_file(join(tables_dir, L::kTreeFile));
    auto s = b ? section(*b, 0) : std::nullopt;
    if (!s || s->record < L::kTreeRecordMin || s->record > L::kTreeRecordMax) {
      log.printf("Pb d'ouverture des tables arbre: %d\n", kTreeOpenFailure);
      return kTreeOpenFailure;
    }
    tree_ = std::move(*b);
    tree_nodes_.clear();
    // Nodes are cut from whole records of the first section; a last partial record that does not
    // fit before end is dropped.
    for (std::size_t off = s->start; within(off, s->record, s->end); off += s->record)
      tree_nodes_.push_back(TreeNode{tree_[off + L::kNodeTestType], tree_[off + L::kNodeP1], tree_[off + L::kNodeP2],
                                     tree_[off + L::kNodeHighestBranch],
                                     static_cast<std::uint16_t>(be16(tree_, off + L::kNodeChildIndex))});
    version_[0] = static_cast<char>(tree_[L::kVersionOffset]);
    version_[1] = static_cast<char>(tree_[L::kVersionOffset + 1]);
    version_[2] = '\0';
    tree_open_ = true;
  }
  std::copy_n(version_, 3, version.begin());

  // A CDAM record is one byte: the class of the act whose index cdam_act_class computes.
  if (!cdam_open_) {
    auto b = read_whole_file(join(tables_dir, L::kCdamFile));
    auto s = b ? section(*b, 0) : std::nullopt;
    if (!s || s->record != 1) {
      log.printf("Pb d'ouverture de la table des actes CDAM: %d\n", kNomenclatureOpenFailure);
      return kNomenclatureOpenFailure;
    }
    cdam_ = std::move(*b);
    cdam_start_ = s->start;
    cdam_end_ = s->end;
    cdam_open_ = true;
    if (!same_version(cdam_, version_)) {
      log.printf("Version des tables incompatible (Arbre - Actes) \n");
      return kVersionOrCcamFailure;
    }
  }

  if (!ccam_open_) {
    auto b = read_whole_file(join(tables_dir, L::kCcamFile));
    // Record size and length of this section are not used: the counts must
    // lie within the file.
    bool holds = b && within(L::kFileHeaderSize, L::kSectionHeaderSize, b->size());
    std::size_t start = 0;
    if (holds) {
      // Only the start of the keys is kept here. ccam_act_class bounds each run of key entries by
      // the file size, since no end is stored.
      start = be32(*b, L::kFileHeaderSize + L::kSectionStartOffset);
      holds = within(start, L::kCcamKeysOffset, b->size());
    }
    if (!holds) {
      log.printf("Pb d'ouverture de la table des actes CCAM: %d\n", kVersionOrCcamFailure);
      return kVersionOrCcamFailure;
    }
    ccam_ = std::move(*b);
    ccam_start_ = start;
    ccam_open_ = true;
    if (!same_version(ccam_, version_)) {
      log.printf("Version des tables incompatible (Arbre - Actes) \n");
      return kVersionOrCcamFailure;
    }
  }

  if (!diag_open_) {
    auto b = read_whole_file(join(tables_dir, L::kDiagnosisFile));
    auto keys = b ? section(*b, 0) : std::nullopt;
    auto records = b ? section(*b, 1) : std::nullopt;
    // The keys section must reach its key entries, so the category counts before them lie in it.
    // The records section must hold at least one whole record, so that record 0 is always a valid
    // fallback.
    bool holds = keys && records && keys->end - keys->start >= L::kDiagnosisKeysOffset &&
                 records->record >= L::kDiagnosisRecordMin && records->record <= L::kDiagnosisRecordMax &&
                 records->end - records->start >= records->record;
    if (!holds) {
      log.printf("Pb d'ouverture des tables des diags : %d\n", kNomenclatureOpenFailure);
      return kNomenclatureOpenFailure;
    }
    diagnoses_file_ = std::move(*b);
    keys_start_ = keys->start;
    keys_end_ = keys->end;
    records_start_ = records->start;
    records_end_ = records->end;
    diag_record_ = records->record;
    diag_open_ = true;
    if (!same_version(diagnoses_file_, version_)) {
      log.printf("Version des tables incompatible (Arbre - Diags) \n");
      return kVersionOrCcamFailure;
    }
  }
  return kTablesOpen;
}

// The category number picks the run [first, last) of key entries from the cumulative counts, and
// the run is scanned for the suffix key. For example, with counts 10 at k-1 and 14 at k, entries
// 10 to 13 are scanned. A match gives a record number; a blank or unknown code, or a run outside
// the keys section, gives record 0.
std::size_t Tables::diagnosis_record_offset(std::string_view code) const {
  const Bytes& b = diagnoses_file_;
  std::uint32_t record = 0;
  auto category = diagnosis_category_number(code);
  auto suffix = diagnosis_suffix_key(code);
  if (!code.empty() && code[0] != ' ' && category && *category < L::kCategoryCount && suffix) {
    std::size_t k = static_cast<std::size_t>(*category);
    std::uint32_t first = k == 0 ? 0 : be16(b, keys_start_ + 2 * (k - 1));
    std::uint32_t last = be16(b, keys_start_ + 2 * k);
    std::size_t entries = keys_start_ + L::kDiagnosisKeysOffset;
    if (first < last && within(entries + L::kKeyEntrySize * first, L::kKeyEntrySize * (last - first), keys_end_)) {
      for (std::uint32_t e = first; e < last; ++e) {
        std::size_t off = entries + L::kKeyEntrySize * e;
        if (be16(b, off) == static_cast<std::uint32_t>(*suffix)) {
          record = be16(b, off + 2);
          break;
        }
      }
    }
  }
  // For example, record 5 with a record size of 9 lies at records_start_ + 45. A record number
  // past the section falls back to record 0.
  std::size_t off = records_start_ + std::size_t{record} * diag_record_;
  if (!within(off, diag_record_, records_end_)) off = records_start_;  // record 0
  return off;
}

void Tables::fetch_diagnosis(int i, std::string_view code) {
  if (i < 0 || i >= kDiagnosisSlotCount) return;
  look_up_diagnosis(code, diagnoses_[static_cast<std::size_t>(i)]);
}

// Records are cached in a direct-mapped table that is filled only while the diagnosis table is
// open. A code of 8 or more characters, or a closed table, is read without the cache.
void Tables::look_up_diagnosis(std::string_view code, DiagnosisSlot& slot) {
  const auto read_record = [&](DiagnosisSlot& into) {
    copy_code(into.code, code);
    into.positions = 0;
    into.data.fill(0);
    into.data_size = 0;
    if (!diag_open_) return;
    const Bytes& b = diagnoses_file_;
    // The first record byte goes to positions and the remaining diag_record_ - 1 bytes go to data.
    into.data_size = static_cast<std::uint8_t>(diag_record_ - 1);
    const std::size_t off = diagnosis_record_offset(code);
    into.positions = b[off];
    std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(off + 1), into.data_size, into.data.begin());
  };

  std::uint64_t key = 0;
  if (code.size() == 6) {  // every code of a record
    // Two loads put together in a register: a 6-byte copy into the key would
    // be two stores read back as one load, which stalls.
    std::uint32_t low;
    std::uint16_t high;
    std::memcpy(&low, code.data(), 4);
    std::memcpy(&high, code.data() + 4, 2);
    // Codes of 6 characters always take this path and codes of other lengths never do, so the byte
    // order differing from the loop below cannot give one code two keys.
    key = ((std::uint64_t{high} << 32 | low) << 8) | 7;
  } else if (code.size() <= 7) {
    for (char c : code) key = (key << 8) | static_cast<unsigned char>(c);
    // The low byte holds the length plus one, so an empty code gets key 1 and codes of different
    // lengths get different keys.
    key = (key << 8) | (code.size() + 1);  // never 0
  }
  if (key == 0 || !diag_open_) return read_record(slot);
  if (diagnosis_cache_.empty()) diagnosis_cache_.resize(kDiagnosisCacheSize);
  // The top 10 bits of the multiplicative hash, reduced modulo the cache size, pick the entry. A
  // colliding code replaces the entry's record.
  DiagnosisCacheEntry& e = diagnosis_cache_[((key * 0x9E3779B97F4A7C15u) >> 54) % kDiagnosisCacheSize];
  if (e.key != key) {
    e.key = key;
    read_record(e.slot);
  }
  // One whole copy of a slot written long before, in the usual case of a
  // hit: the caller's slot is not rebuilt field by field and read back.
  slot = e.slot;
}

void Tables::lookup_cdam_act(int i, std::string_view code) {
  if (i < 0 || i >= kActSlotCount) return;
  ActSlot& slot = acts_[static_cast<std::size_t>(i)];
  slot.width = 4;
  copy_code(slot.code, code.substr(0, 4));
  std::fill(slot.code.begin() + 4, slot.code.end(), ' ');
  slot.act_class = cdam_act_class(code);
}

// Takes the letter and up to three digits. For example, "B123" gives index 1 * 1000 + 123 = 1123,
// and the byte at cdam_start_ + 1123 is used when it lies before cdam_end_. Lowercase letters
// count as uppercase, and index 0 (as in "A000") gives class 0.
std::uint8_t Tables::cdam_act_class(std::string_view code) const {
  if (!cdam_open_ || code.empty() || code[0] == ' ') return 0;
  char c = code[0];
  int letter = c >= 'a' && c <= 'z' ? c - 'a' : c - 'A';
  if (letter < 0 || letter > 25) return 0;
  int index = letter * 1000 + decimal_prefix(code, 1, 4);
  if (index <= 0) return 0;
  std::size_t off = cdam_start_ + static_cast<std::size_t>(index);
  return off < cdam_end_ ? cdam_[off] : 0;
}

void Tables::lookup_ccam_act(int i, std::string_view code) {
  if (i < 0 || i >= kActSlotCount) return;
  ActSlot& slot = acts_[static_cast<std::size_t>(i)];
  slot.width = 8;
  copy_code(slot.code, code);
  slot.act_class = ccam_act_class(code);
}

std::uint8_t Tables::ccam_act_class(std::string_view code) const {
  if (!ccam_open_) return 0;
  auto bucket = ccam_bucket_number(code);
  if (!bucket) return 0;
  const Bytes& b = ccam_;
  std::size_t n = static_cast<std::size_t>(*bucket);
  std::uint32_t first = n == 0 ? 0 : be16(b, ccam_start_ + 2 * (n - 1));
  std::uint32_t last = be16(b, ccam_start_ + 2 * n);
  std::size_t entries = ccam_start_ + L::kCcamKeysOffset;
  if (first >= last || !within(entries + L::kKeyEntrySize * first, L::kKeyEntrySize * (last - first), b.size()))
    return 0;
  // Each 4-byte key entry holds the fourth character's offset from 'A', a 16-bit number from
  // characters 4 to 7, and the class. For example, "ABCD1234" is matched on 3 and 1234.
  std::uint8_t letter = static_cast<std::uint8_t>((code.size() > 3 ? code[3] : ' ') - 'A');
  std::uint32_t number = static_cast<std::uint32_t>(decimal_prefix(code, 4, 8));
  for (std::uint32_t e = first; e < last; ++e) {
    std::size_t off = entries + L::kKeyEntrySize * e;
    if (b[off] == letter && be16(b, off + 1) == number) return b[off + 3];
  }
  return 0;
}

bool Tables::tree_open() const { return tree_open_; }

// The view is empty when the tree is not open.
std::string_view Tables::tree_version() const { return tree_open_ ? std::string_view(version_, 2) : std::string_view(); }

bool Tables::open_geography(std::string_view tables_dir) {
  auto b = read_whole_file(join(tables_dir, L::kGeographyFile));
  // A failed read keeps any geography file loaded earlier and reports whether one is open. Bounds
  // are checked later, at each lookup.
  if (!b) return geography_open_;
  geography_ = std::move(*b);
  geography_open_ = true;
  return true;
}

bool Tables::geography_open() const { return geography_open_; }

std::optional<std::uint32_t> Tables::geographic_number(int department, int commune) const {
  // department + 1 must be a valid index, since counts department and department + 1 bound the run
  // of entries.
  if (!geography_open_ || department < 0 || department + 1 >= L::kDepartmentCount) return std::nullopt;
  const Bytes& b = geography_;
  std::size_t at = L::kGeographyIndexOffset + 2 * static_cast<std::size_t>(department);
  if (!within(at, 4, b.size())) return std::nullopt;
  std::uint32_t first = be16(b, at), last = be16(b, at + 2);
  for (std::uint32_t e = first; e < last; ++e) {
    std::size_t off = L::kGeographyEntriesOffset + L::kGeographyEntrySize * e;
    if (!within(off, L::kGeographyEntrySize, b.size())) break;
    // An entry holds the commune byte followed by a 24-bit number. For example, 05 01 02 03
    // matches commune 5 and gives 0x010203. A commune above 255 never matches.
    if (b[off] == commune) return (std::uint32_t{b[off + 1]} << 16) | be16(b, off + 2);
  }
  return std::nullopt;
}

}  // namespace pmsi
