// The zip component against the readers the authority uses: Info-ZIP (join a
// set with "zip -s 0", then "unzip -t") and 7-Zip ("7z t"). Volume sizes such
// as 100,000 and 200,000, not multiples of 16,384: Info-ZIP's join is itself
// faulty for those when an entry spans three segments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "test_support/bytes.h"
#include "zipper/zip_set.h"
#include "zipper/zipper.h"

namespace fs = std::filesystem;

namespace {

using pmsi::test::noise;
using pmsi::test::read_bytes;
using pmsi::test::write_bytes;

// An entry's bytes kept in memory, with what the reader asked of it.
struct Collected : zipper::EntryOutput {
  std::string bytes;
  bool opened = false, closed = false, discarded = false;
  pmsi::Status refuse_open;  // an error here is what open() answers
  pmsi::Status open() override {
    if (!refuse_open) return refuse_open;
    opened = true;
    return {};
  }
  bool write(const void* data, std::size_t n) override {
    bytes.append(static_cast<const char*>(data), n);
    return true;
  }
  bool close() override { return closed = true; }
  void discard() override { discarded = true; }
};

int run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

class ZipperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (auto& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    dir_ = fs::temp_directory_path() / ("zipper_" + name + "_" + std::to_string(std::random_device{}()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "src");
    fs::create_directories(dir_ / "dest");
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir_);
  }

  // Files named f0.bin, f1.bin... with the given sizes; returns the CR list.
  std::string make_files(const std::vector<std::size_t>& sizes) {
    std::string list;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      fs::path p = dir_ / "src" / ("f" + std::to_string(i) + ".bin");
      write_bytes(p, noise(sizes[i], static_cast<unsigned>(i + 1)));
      if (i) list += '\r';
      list += p.string();
    }
    return list;
  }

  std::string archive() const { return (dir_ / "dest" / "arhssr.zip").string(); }

  // Joins the set with Info-ZIP, tests it with unzip and 7-Zip, and compares
  // every extracted file with its source.
  void expect_readable(const fs::path& folder, std::size_t files) {
    std::string zip = (folder / "arhssr.zip").string();
    fs::path whole = dir_ / "whole.zip";
    fs::remove(whole);
    ASSERT_EQ(run("zip -s 0 '" + zip + "' --out '" + whole.string() + "'"), 0);
    EXPECT_EQ(run("unzip -t '" + whole.string() + "'"), 0);
    EXPECT_EQ(run("cd '" + folder.string() + "' && 7z t arhssr.zip"), 0);
    fs::path out = dir_ / "out";
    fs::remove_all(out);
    ASSERT_EQ(run("unzip -q '" + whole.string() + "' -d '" + out.string() + "'"), 0);
    for (std::size_t i = 0; i < files; ++i) {
      std::string name = "f" + std::to_string(i) + ".bin";
      EXPECT_EQ(read_bytes(out / name), read_bytes(dir_ / "src" / name)) << name;
    }
  }

  // Our own reader of the set gives every file back, under its name, from
  // the last segment alone.
  void expect_zip_set_reads(const fs::path& folder, std::size_t files) {
    auto set = zipper::ZipSet::open((folder / "arhssr.zip").string());
    ASSERT_TRUE(set) << set.error();
    EXPECT_EQ(set->segment_count(), segments(folder).size());
    ASSERT_EQ(set->entries().size(), files);
    for (std::size_t i = 0; i < files; ++i) {
      const auto& e = set->entries()[i];
      const std::string name = "f" + std::to_string(i) + ".bin";
      EXPECT_EQ(e.name, name);
      Collected out;
      ASSERT_TRUE(set->extract(e, out)) << name;
      EXPECT_TRUE(out.closed);
      EXPECT_FALSE(out.discarded);
      EXPECT_EQ(out.bytes, read_bytes(dir_ / "src" / name)) << name;
    }
  }

  std::vector<fs::path> segments(const fs::path& folder) const {
    std::vector<fs::path> found;
    for (auto& e : fs::directory_iterator(folder)) found.push_back(e.path());
    std::sort(found.begin(), found.end());
    return found;
  }

  fs::path dir_;
};

struct SplitCase {
  const char* label;
  std::uint64_t volume;
  std::vector<std::size_t> sizes;
  std::size_t segments;  // 1: an ordinary archive
};

void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.label; }

class SplitSets : public ZipperTest, public ::testing::WithParamInterface<SplitCase> {};

TEST_P(SplitSets, ReadBackByInfoZipAnd7Zip) {
  const auto& c = GetParam();
  zipper::Zipper z;
  z.set_compression_level(0);
  z.set_spanning_mode(2);
  z.set_files_to_process(make_files(c.sizes));
  z.set_zip_filename(archive());
  z.set_volume_size(c.volume);
  ASSERT_EQ(z.add(), 0);

  auto segs = segments(dir_ / "dest");
  ASSERT_EQ(segs.size(), c.segments);
  for (std::size_t i = 0; i + 1 < segs.size(); ++i) {
    char ext[32];
    std::snprintf(ext, sizeof ext, ".z%02zu", i + 1);
    EXPECT_EQ(segs[i].filename().string(), std::string("arhssr") + ext);
  }
  EXPECT_EQ(segs.back().filename(), "arhssr.zip");
  for (auto& s : segs) EXPECT_LE(fs::file_size(s), c.volume) << s;
  std::string head = read_bytes(segs.front()).substr(0, 4);
  // A set starts with the spanning signature; an archive that fits has none.
  EXPECT_EQ(head, c.segments > 1 ? std::string("PK\x07\x08") : std::string("PK\x03\x04"));
  expect_readable(dir_ / "dest", c.sizes.size());
  expect_zip_set_reads(dir_ / "dest", c.sizes.size());
}

// Deflated entries of an ordinary archive, and a split set read through its
// last segment: what is damaged or missing is refused with its French reason,
// and an entry that does not check gets discarded.
TEST_F(ZipperTest, ZipSetRefusesDamage) {
  zipper::Zipper single;
  single.set_compression_level(6);
  single.set_files_to_process(make_files({20000, 0, 3000}));
  single.set_zip_filename(archive());
  ASSERT_EQ(single.add(), 0);
  {
    std::string text(30000, 'a');
    write_bytes(dir_ / "src" / "f0.bin", text);  // compressible: deflated
    zipper::Zipper again;
    again.set_compression_level(6);
    again.set_files_to_process((dir_ / "src" / "f0.bin").string());
    again.set_zip_filename(archive());
    ASSERT_EQ(again.add(), 0);
    auto set = zipper::ZipSet::open(archive());
    ASSERT_TRUE(set) << set.error();
    ASSERT_EQ(set->entries().size(), 1u);
    EXPECT_EQ(set->entries()[0].method, 8);
    Collected out;
    ASSERT_TRUE(set->extract(set->entries()[0], out));
    EXPECT_EQ(out.bytes, text);

    // A byte of the data changed: the CRC tells.
    std::string bytes = read_bytes(archive());
    bytes[40] = static_cast<char>(bytes[40] ^ 0x01);
    write_bytes(archive(), bytes);
    auto damaged = zipper::ZipSet::open(archive());
    ASSERT_TRUE(damaged) << damaged.error();
    Collected bad;
    auto st = damaged->extract(damaged->entries()[0], bad);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), "archive endommagée (CRC incorrect pour f0.bin)");
    EXPECT_TRUE(bad.closed);
    EXPECT_TRUE(bad.discarded);

    // An output that cannot be opened gets nothing, and its reason is kept.
    Collected refused;
    refused.refuse_open = pmsi::Error{"écriture impossible de f0.bin"};
    st = set->extract(set->entries()[0], refused);
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error(), "écriture impossible de f0.bin");
    EXPECT_TRUE(refused.bytes.empty());
  }

  zipper::Zipper split;
  split.set_compression_level(0);
  split.set_spanning_mode(2);
  split.set_files_to_process(make_files({150000, 10}));
  split.set_zip_filename(archive());
  split.set_volume_size(65536);
  ASSERT_EQ(split.add(), 0);
  // Left by an older, longer set: not part of this one.
  write_bytes(dir_ / "dest" / "arhssr.z09", "old segment");
  auto set = zipper::ZipSet::open(archive());
  ASSERT_TRUE(set) << set.error();
  EXPECT_EQ(set->segment_count(), 3u);
  fs::remove(dir_ / "dest" / "arhssr.z01");
  auto missing = zipper::ZipSet::open(archive());
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "segment manquant : " + (dir_ / "dest" / "arhssr.z01").string() +
                                 " (l'archive compte 3 segments)");

  write_bytes(archive(), "PK\x05\x06 too short");
  EXPECT_EQ(zipper::ZipSet::open(archive()).error(), "archive endommagée (fin d'archive absente)");
}

// "exact": the first file's data ends on the last byte of the first segment
// (4-byte spanning signature + 30-byte header + "f0.bin"). 65,536 is a
// multiple of 16,384: its entries span two segments at most, which Info-ZIP
// joins correctly.
INSTANTIATE_TEST_SUITE_P(
    Layouts, SplitSets,
    ::testing::Values(SplitCase{"fits", 100000, {5000, 0, 7000}, 1}, SplitCase{"two", 100000, {150000}, 2},
                      SplitCase{"empty_file_among_many", 100000, {250000, 0, 1234, 60000}, 4},
                      SplitCase{"entry_over_three_segments", 200000, {450000, 3000}, 3},
                      SplitCase{"smallest_volume", 65536, {120000, 10}, 2},
                      SplitCase{"exact_boundary", 100000, {100000 - 4 - 30 - 6, 500}, 2}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// The removable medium: every disk holds arhssr.zip; the test plays the user
// who takes each full disk out (copying it as arhssr.z01, .z02...) and puts
// an empty one in.
TEST_F(ZipperTest, RemovableMediumPromptsForEachDisk) {
  fs::path kept = dir_ / "kept";
  fs::create_directories(kept);
  std::vector<int> asked;
  zipper::Zipper z;
  z.set_compression_level(0);
  z.set_spanning_mode(2);
  z.set_files_to_process(make_files({180000, 30000}));
  z.set_zip_filename(archive());
  z.set_removable_medium(true);
  z.set_volume_size(100000);
  z.set_new_disk_handler([&](int disk) {
    asked.push_back(disk);
    char name[32];
    std::snprintf(name, sizeof name, "arhssr.z%02d", disk - 1);
    fs::rename(archive(), kept / name);
    return true;
  });
  EXPECT_TRUE(z.multidisk_mode());
  ASSERT_EQ(z.add(), 0);
  EXPECT_EQ(asked, (std::vector<int>{2, 3}));
  EXPECT_EQ(segments(dir_ / "dest"), std::vector<fs::path>{archive()});
  fs::rename(archive(), kept / "arhssr.zip");
  expect_readable(kept, 2);
}

// A medium that fills up: its free space says so, or (worse) it claims room
// and then refuses a write, here in the middle of the second local header
// (4 + 36 + 119,950 = 119,990 bytes, 10 bytes of the next header fit).
struct FillCase {
  const char* label;
  std::uint64_t free;
  std::uint64_t write_limit;
  std::vector<std::size_t> sizes;
  std::vector<int> prompts;
  std::uint64_t first_segment;
};

void PrintTo(const FillCase& c, std::ostream* os) { *os << c.label; }

class MediumFillsUp : public ZipperTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(MediumFillsUp, NextDiskTakesOverAndSetReadsBack) {
  const auto& c = GetParam();
  fs::path kept = dir_ / "kept";
  fs::create_directories(kept);
  std::uint64_t used = 0;
  std::vector<int> asked;
  zipper::Medium medium;
  medium.free_space = [&](const std::string&) { return c.free; };
  medium.write = [&](std::FILE* f, const void* data, std::size_t n) {
    std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, c.write_limit - used));
    std::size_t w = std::fwrite(data, 1, k, f);
    used += w;
    if (w < n) errno = ENOSPC;
    return w;
  };
  zipper::Zipper z;
  z.set_compression_level(0);
  z.set_spanning_mode(2);
  z.set_files_to_process(make_files(c.sizes));
  z.set_zip_filename(archive());
  z.set_removable_medium(true);
  z.set_medium(medium);
  z.set_new_disk_handler([&](int disk) {
    asked.push_back(disk);
    char name[32];
    std::snprintf(name, sizeof name, "arhssr.z%02d", disk - 1);
    fs::rename(archive(), kept / name);
    used = 0;
    return true;
  });
  ASSERT_EQ(z.add(), 0);
  EXPECT_EQ(asked, c.prompts);
  fs::rename(archive(), kept / "arhssr.zip");
  EXPECT_EQ(fs::file_size(kept / "arhssr.z01"), c.first_segment);
  for (auto& s : segments(kept)) EXPECT_LE(fs::file_size(s), std::min(c.free, c.write_limit)) << s;
  expect_readable(kept, c.sizes.size());
}

INSTANTIATE_TEST_SUITE_P(
    Removable, MediumFillsUp,
    ::testing::Values(FillCase{"free_space", 90000, UINT64_MAX, {250000}, {2, 3}, 90000},
                      FillCase{"write_refused", 300000, 120000, {119950, 250000, 30000}, {2, 3, 4}, 119990}),
    [](const auto& param_info) { return std::string(param_info.param.label); });

// A full disk inserted as disk 2: code 150, and the medium tells the message
// apart (multidisk mode).
TEST_F(ZipperTest, FullDiskInsertedGives150) {
  int disk_in_drive = 1;
  zipper::Medium medium = zipper::default_medium();
  medium.free_space = [&](const std::string&) -> std::uint64_t { return disk_in_drive == 1 ? 100000 : 500; };
  zipper::Zipper z;
  z.set_compression_level(0);
  z.set_spanning_mode(2);
  z.set_files_to_process(make_files({150000}));
  z.set_zip_filename(archive());
  z.set_removable_medium(true);
  z.set_medium(medium);
  z.set_new_disk_handler([&](int disk) {
    fs::rename(archive(), dir_ / "disk1.zip");
    disk_in_drive = disk;
    return true;
  });
  EXPECT_EQ(z.add(), zipper::kDiskFull);
  EXPECT_TRUE(z.multidisk_mode());
  EXPECT_TRUE(segments(dir_ / "dest").empty());
}

// Cancel on the prompt for disk 2, with the first disk still in the drive or
// already taken out: code 190 and nothing that claims to be an archive.
TEST_F(ZipperTest, CancelOnDiskTwoLeavesNoArchive) {
  for (bool swapped : {false, true}) {
    SCOPED_TRACE(swapped ? "disk 1 taken out" : "disk 1 still in");
    fs::path first = dir_ / "disk1.zip";
    zipper::Zipper z;
    z.set_compression_level(0);
    z.set_spanning_mode(2);
    z.set_files_to_process(make_files({250000}));
    z.set_zip_filename(archive());
    z.set_removable_medium(true);
    z.set_volume_size(100000);
    z.set_new_disk_handler([&](int disk) {
      EXPECT_EQ(disk, 2);
      if (swapped) fs::rename(archive(), first);
      return false;
    });
    EXPECT_EQ(z.add(), zipper::kAborted);
    EXPECT_TRUE(segments(dir_ / "dest").empty());
    if (swapped) {
      EXPECT_NE(run("unzip -t '" + first.string() + "'"), 0);
    }
  }
}

TEST_F(ZipperTest, SameDiskInsertedThreeTimesGives420) {
  int prompts = 0;
  zipper::Zipper z;
  z.set_compression_level(0);
  z.set_spanning_mode(2);
  z.set_files_to_process(make_files({150000}));
  z.set_zip_filename(archive());
  z.set_removable_medium(true);
  z.set_volume_size(100000);
  z.set_new_disk_handler([&](int) { return ++prompts > 0; });
  EXPECT_EQ(z.add(), zipper::kWrongDisk);
  EXPECT_EQ(prompts, 3);
  EXPECT_TRUE(segments(dir_ / "dest").empty());
}

TEST_F(ZipperTest, SingleArchiveStoresFileNamesAndReplacesOldOne) {
  fs::create_directories(dir_ / "src" / "sub");
  write_bytes(dir_ / "src" / "sub" / "B.sha", std::string(20000, 'x'));
  std::string list = make_files({3000}) + "\r" + (dir_ / "src" / "sub" / "B.sha").string() + "\r";
  write_bytes(archive(), "old archive");
  zipper::Zipper z;
  z.set_compression_level(6);
  z.set_spanning_mode(2);
  z.set_files_to_process(list);
  z.set_zip_filename(archive());
  EXPECT_FALSE(z.multidisk_mode());
  ASSERT_EQ(z.add(), 0);
  EXPECT_EQ(segments(dir_ / "dest"), std::vector<fs::path>{archive()});
  EXPECT_EQ(run("unzip -t '" + archive() + "'"), 0);
  EXPECT_LT(fs::file_size(archive()), 3000u + 20000u);  // deflated
  fs::path out = dir_ / "out";
  ASSERT_EQ(run("unzip -q '" + archive() + "' -d '" + out.string() + "'"), 0);
  EXPECT_TRUE(fs::exists(out / "f0.bin"));
  EXPECT_EQ(read_bytes(out / "B.sha"), std::string(20000, 'x'));
}

// An older split set in the destination: the new one must never cost it a
// volume before the new set is whole, whether add() places the set itself or
// leaves it staged for the caller to commit.
class OlderSet : public ZipperTest {
 protected:
  std::vector<std::pair<fs::path, std::string>> old_;
  void SetUp() override {
    ZipperTest::SetUp();
    for (const char* n : {"arhssr.z01", "arhssr.z02", "arhssr.z03", "arhssr.zip"})
      old_.emplace_back(dir_ / "dest" / n, std::string("older ") + n);
    for (const auto& [p, bytes] : old_) write_bytes(p, bytes);
  }
  void expect_older_set_whole() {
    for (const auto& [p, bytes] : old_) EXPECT_EQ(read_bytes(p), bytes) << p;
  }
  zipper::Zipper& split(zipper::Zipper& z, bool staged = false) {
    z.set_staged(staged);
    z.set_compression_level(0);
    z.set_spanning_mode(2);
    z.set_files_to_process(make_files({150000}));
    z.set_zip_filename(archive());
    z.set_volume_size(100000);
    return z;
  }
};

TEST_F(OlderSet, AVolumeThatCannotBePlacedKeepsIt) {
  // A folder where the last segment goes: the set fails after its first
  // volume.
  fs::remove(archive());
  fs::create_directories(dir_ / "dest" / "arhssr.zip" / "x");
  old_.pop_back();
  zipper::Zipper z;
  EXPECT_EQ(split(z).add(), zipper::kAccess);
  expect_older_set_whole();
  EXPECT_EQ(segments(dir_ / "dest").size(), 4u) << "no temporary left";
}

TEST_F(OlderSet, StagedSetWaitsForCommitOrDiscard) {
  {
    zipper::Zipper z;
    ASSERT_EQ(split(z, true).add(), 0);
    expect_older_set_whole();
    const auto& set = z.set_files();
    ASSERT_EQ(set.size(), 2u);
    EXPECT_EQ(set.back().path, archive());
    std::uint64_t total = 0;
    for (const auto& f : set) {
      EXPECT_EQ(fs::file_size(f.staged), f.size) << f.staged;
      EXPECT_LE(f.size, 100000u);
      total += f.size;
    }
    EXPECT_GT(total, 150000u);
    z.discard();
    EXPECT_EQ(segments(dir_ / "dest").size(), 4u);
    expect_older_set_whole();
    ASSERT_EQ(z.add(), 0);
  }  // dropped uncommitted: discarded
  EXPECT_EQ(segments(dir_ / "dest").size(), 4u);

  zipper::Zipper z;
  ASSERT_EQ(split(z, true).add(), 0);
  EXPECT_TRUE(z.can_commit());
  for (const auto& [p, bytes] : old_) fs::remove(p);
  ASSERT_EQ(z.commit(), 0);
  EXPECT_EQ(segments(dir_ / "dest"), (std::vector<fs::path>{dir_ / "dest" / "arhssr.z01", archive()}));
  for (const auto& f : z.set_files()) {
    EXPECT_TRUE(f.staged.empty());
    EXPECT_EQ(fs::file_size(f.path), f.size);
  }
  expect_readable(dir_ / "dest", 1);
}

struct Refusal {
  const char* label;
  int code;
};

void PrintTo(const Refusal& c, std::ostream* os) { *os << c.label; }

class Refusals : public ZipperTest, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refusals, GiveTheirCodeAndWriteNothing) {
  const std::string label = GetParam().label;
  std::string list = make_files({1000, 2000});
  zipper::Zipper z;
  z.set_compression_level(0);
  z.set_spanning_mode(2);
  z.set_zip_filename(archive());
  if (label == "empty_list") list = "\r";
  if (label == "missing_folder") z.set_zip_filename((dir_ / "nowhere" / "arhssr.zip").string());
  if (label == "missing_file") list += "\r" + (dir_ / "src" / "absent.bin").string();
  if (label == "folder_listed") list += "\r" + (dir_ / "src").string();
  if (label == "repeated_name") {
    fs::create_directories(dir_ / "other");
    write_bytes(dir_ / "other" / "F1.BIN", "y");
    list += "\r" + (dir_ / "other" / "F1.BIN").string();
  }
  if (label == "volume_without_spanning") {
    z.set_spanning_mode(0);
    z.set_volume_size(100000);
  }
  if (label == "volume_too_small") z.set_volume_size(65535);
  z.set_files_to_process(list);
  EXPECT_EQ(z.add(), GetParam().code);
  EXPECT_TRUE(segments(dir_ / "dest").empty());
}

INSTANTIATE_TEST_SUITE_P(Codes, Refusals,
                         ::testing::Values(Refusal{"empty_list", 50}, Refusal{"missing_folder", 100},
                                           Refusal{"missing_file", 400}, Refusal{"folder_listed", 400},
                                           Refusal{"repeated_name", 370},
                                           Refusal{"volume_without_spanning", 410},
                                           Refusal{"volume_too_small", 500}),
                         [](const auto& param_info) { return std::string(param_info.param.label); });

}  // namespace
