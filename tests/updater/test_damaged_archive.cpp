// Damaged update archives: an entry whose two descriptions (local header and
// central directory) disagree, or whose name or type cannot be right, refuses
// the whole update before anything is written; random damage never gives a
// product of two versions.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <random>

#include "support.h"
#include "updater/archive.h"
#include "updater/installer.h"

namespace pmsi::updater {
namespace {

namespace fs = std::filesystem;
using test::ZipEntry;

const std::vector<ZipEntry> kUpdate{{"prog", "new program", ZipEntry::file, 0755, true},
                                    {"tab/t16.tab", "table 16 version 2", ZipEntry::file, -1, true},
                                    {"tab/t17.tab", "table 17 version 2", ZipEntry::file, -1, true},
                                    {"doc/aide.txt", std::string(2000, 'a') + " nouvelle aide"}};

// A product with the old version of every file, plus one the update leaves.
struct Product {
  test::TempDir dir;
  std::string p = dir.file("prod");
  std::string archive = dir.file("maj.cmp");
  Product() {
    test::write_bytes(p + "/prog", "old program");
    ::chmod((p + "/prog").c_str(), 0751);
    test::write_bytes(p + "/tab/t16.tab", "table 16 version 1");
    test::write_bytes(p + "/tab/t17.tab", "table 17 version 1");
    test::write_bytes(p + "/doc/aide.txt", "ancienne aide");
    test::write_bytes(p + "/garde.txt", "untouched");
  }
  std::map<std::string, std::string> snapshot() const { return test::snapshot(p, true); }
};

struct DamageCase {
  const char* what;
  std::function<void(std::string&)> damage;
  std::string refused_entry;
  std::string reason;
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.what; }

// Offsets of the fields in a central record and in a local header.
constexpr std::size_t kCentralCrc = 16, kCentralSize = 24, kCentralOffset = 42, kCentralName = 46;
constexpr std::size_t kLocalMethod = 8, kLocalCrc = 14, kLocalCompressed = 18, kLocalName = 30;

DamageCase in_central(const char* what, const std::string& entry, std::size_t field, int width, int delta,
                      std::string refused, std::string reason) {
  return {what,
          [=](std::string& z) {
            const std::size_t at = test::central_record(z, entry) + field;
            test::put_le(z, at, width, test::get_le(z, at, width) + static_cast<unsigned>(delta));
          },
          std::move(refused), std::move(reason)};
}
DamageCase in_local(const char* what, const std::string& entry, std::size_t field, int width, int delta,
                    std::string reason) {
  return {what,
          [=](std::string& z) {
            const std::size_t at = test::local_header(z, entry) + field;
            test::put_le(z, at, width, test::get_le(z, at, width) + static_cast<unsigned>(delta));
          },
          entry, std::move(reason)};
}

const std::string kMismatch = "l'en-tête local ne correspond pas au répertoire central";

class Damage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(Damage, RefusesTheWholeUpdateWithNothingWritten) {
  Product prod;
  const auto before = prod.snapshot();
  test::make_zip(prod.archive, kUpdate);
  std::string bytes = test::read_bytes(prod.archive);
  GetParam().damage(bytes);
  test::write_bytes(prod.archive, bytes);

  ExtractResult r = extract_archive(prod.archive, prod.p, Layout::keep_folders);

  ASSERT_TRUE(r.refused_entry);
  EXPECT_EQ(*r.refused_entry, GetParam().refused_entry);
  EXPECT_EQ(r.refused_reason, GetParam().reason);
  EXPECT_EQ(prod.snapshot(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Damage,
    ::testing::Values(
        // The central name "tab/t17.tab" made "tab/t17.t\x7Fb".
        DamageCase{
            "central name with DEL",
            [](std::string& z) { z[test::central_record(z, "tab/t17.tab") + kCentralName + 9] = 0x7F; },
            "tab/t17.t\\x7Fb", kMismatch + " (nom)"},
        DamageCase{"central name, printable",
                   [](std::string& z) { z[test::central_record(z, "tab/t17.tab") + kCentralName + 9] = 'b'; },
                   "tab/t17.tbb", kMismatch + " (nom)"},
        DamageCase{"local name",
                   [](std::string& z) { z[test::local_header(z, "tab/t17.tab") + kLocalName + 5] = '8'; },
                   "tab/t17.tab", kMismatch + " (nom)"},
        in_local("local CRC", "tab/t16.tab", kLocalCrc, 4, 1, kMismatch + " (CRC)"),
        in_local("local size", "tab/t16.tab", kLocalCompressed, 4, -1, kMismatch + " (taille)"),
        in_local("local method", "doc/aide.txt", kLocalMethod, 2, -8, kMismatch + " (méthode)"),
        in_central("central CRC", "prog", kCentralCrc, 4, 1, "prog", kMismatch + " (CRC)"),
        in_central("central size", "doc/aide.txt", kCentralSize, 4, 1, "doc/aide.txt",
                   kMismatch + " (taille)"),
        in_central("local header offset", "tab/t17.tab", kCentralOffset, 4, 1, "tab/t17.tab",
                   "en-tête local illisible"),
        // The Unix type of a file entry made a folder's.
        DamageCase{"file typed as a folder",
                   [](std::string& z) {
                     const std::size_t at = test::central_record(z, "prog") + 38 + 3;
                     z[at] = static_cast<char>((z[at] & 0x0F) | 0x40);
                   },
                   "prog", "type d'entrée contraire à son nom"}),
    [](const auto& param_info) { return test::case_name(param_info.param.what); });

// Names that both headers carry alike, refused for what they hold.
TEST(Damage, ControlCharactersInANameRefuseTheUpdate) {
  for (const auto& [name, shown] :
       std::vector<std::pair<std::string, std::string>>{{"tab/t17.t\x7F"
                                                         "b",
                                                         "tab/t17.t\\x7Fb"},
                                                        {"a\tb.txt", "a\\x09b.txt"},
                                                        {"doc/x\xC2\x85y.txt", "doc/x\\xC2\\x85y.txt"}}) {
    Product prod;
    const auto before = prod.snapshot();
    test::make_zip(prod.archive, {{"prog", "new"}, {name, "x"}});
    ExtractResult r = extract_archive(prod.archive, prod.p, Layout::keep_folders);
    ASSERT_TRUE(r.refused_entry) << shown;
    EXPECT_EQ(*r.refused_entry, shown);
    EXPECT_EQ(r.refused_reason, "caractère de contrôle dans le nom");
    EXPECT_EQ(prod.snapshot(), before);
  }
}

// Streaming archivers leave the CRC and sizes to a descriptor after the data:
// read there, they must agree with the central directory too.
TEST(Damage, DataDescriptorsAreReadAndChecked) {
  const std::vector<std::pair<std::string, std::string>> files{{"prog", "new program"},
                                                               {"tab/t17.tab", "table 17 version 2"}};
  for (test::DescriptorStyle style :
       {test::DescriptorStyle{true, false, false}, test::DescriptorStyle{false, false, false},
        test::DescriptorStyle{true, true, false}, test::DescriptorStyle{true, false, true}}) {
    SCOPED_TRACE(std::to_string(style.signature) + std::to_string(style.local_values) +
                 std::to_string(style.wide));
    Product prod;
    test::write_bytes(prod.archive, test::zip_with_descriptors(files, style));
    ExtractResult r = extract_archive(prod.archive, prod.p, Layout::keep_folders);
    EXPECT_TRUE(r.ok()) << (r.refused_entry ? *r.refused_entry + " : " + r.refused_reason : "");
    EXPECT_EQ(test::read_bytes(prod.p + "/tab/t17.tab"), "table 17 version 2");

    // The descriptor's CRC, then its size, differs from the central one.
    for (std::size_t field : {0, 4}) {
      Product damaged;
      const auto before = damaged.snapshot();
      std::string bytes = test::zip_with_descriptors(files, style);
      const std::size_t data = test::local_header(bytes, "tab/t17.tab") + kLocalName + 11;
      const std::size_t at = data + files[1].second.size() + (style.signature ? 4 : 0) + field;
      bytes[at] = static_cast<char>(bytes[at] ^ 1);
      test::write_bytes(damaged.archive, bytes);
      r = extract_archive(damaged.archive, damaged.p, Layout::keep_folders);
      ASSERT_TRUE(r.refused_entry) << field;
      EXPECT_EQ(*r.refused_entry, "tab/t17.tab");
      EXPECT_EQ(r.refused_reason, "le descripteur de données ne correspond pas au répertoire central");
      EXPECT_EQ(damaged.snapshot(), before);
    }
  }
}

// Both headers declare one byte more than a stored entry holds: the CRC of
// what is read is right, the count is not.
TEST(Damage, DataShorterThanDeclaredFails) {
  Product prod;
  const auto before = prod.snapshot();
  test::make_zip(prod.archive, kUpdate);
  std::string z = test::read_bytes(prod.archive);
  for (std::size_t at :
       {test::central_record(z, "tab/t16.tab") + kCentralSize, test::local_header(z, "tab/t16.tab") + 22})
    test::put_le(z, at, 4, test::get_le(z, at, 4) + 1);
  test::write_bytes(prod.archive, z);

  ExtractResult r = extract_archive(prod.archive, prod.p, Layout::keep_folders);

  ASSERT_EQ(r.failures.size(), 1u);
  EXPECT_EQ(r.failures[0].name, "tab/t16.tab");
  EXPECT_EQ(r.failures[0].reason, "archive incohérente");
  EXPECT_EQ(prod.snapshot(), before);
}

// The names whose contents differ, or that only one side has.
std::string differences(const std::map<std::string, std::string>& a,
                        const std::map<std::string, std::string>& b) {
  std::string out;
  for (const auto& [name, content] : a) {
    auto other = b.find(name);
    if (other == b.end() || other->second != content) out += " " + name;
  }
  for (const auto& [name, content] : b)
    if (!a.count(name)) out += " " + name;
  return out;
}

// 250 archives, each with one byte changed at random (half of them in the
// headers, where damage misleads rather than fails a CRC), installed through
// the installer: each either installs the whole new version or leaves the
// product exactly as it was.
TEST(Damage, RandomDamageNeverMixesVersions) {
  test::TempDir dir;
  const std::string upd = dir.file("upd"), prod = dir.file("prod");
  test::write_bytes(upd + "/setup.ini", "[RENOVIX]\r\nnomExe=prog\r\nmsgFin=fini\r\n");
  std::vector<ZipEntry> update{{"empty/", "", ZipEntry::folder}};
  std::map<std::string, std::string> old_files, new_files;
  for (int i = 0; i < 24; ++i) {
    const std::string name = (i % 3 == 0   ? "tab/t"
                              : i % 3 == 1 ? "doc/sub/d"
                                           : "f") +
                             std::to_string(i) + ".tab";
    const std::string text = "version 2 of " + name + std::string(static_cast<std::size_t>(i * 7), 'x');
    update.push_back({name, text, ZipEntry::file, i % 4 == 0 ? 0755 : -1, i % 2 == 0});
    new_files[name] = text;
    if (i % 5 != 0) old_files[name] = "version 1 of " + name;
  }
  update.push_back({"prog", "new program", ZipEntry::file, 0755});
  new_files["prog"] = "new program";
  old_files["prog"] = "old program";
  old_files["garde.txt"] = "untouched";
  new_files["garde.txt"] = "untouched";
  test::make_zip(upd + "/maj.cmp", update);
  const std::string pristine = test::read_bytes(upd + "/maj.cmp");

  // Every byte of every header: the central directory with the end record,
  // and each local header with its name.
  std::vector<std::size_t> header_bytes;
  const std::size_t cd = pristine.find("PK\1\2");
  for (std::size_t at = cd; at < pristine.size(); ++at) header_bytes.push_back(at);
  for (const ZipEntry& e : update) {
    const std::size_t local = test::local_header(pristine, e.name);
    for (std::size_t at = local; at < local + 30 + e.name.size(); ++at) header_bytes.push_back(at);
  }

  std::mt19937 rng(20261214);
  int installed = 0, kept = 0;
  for (int run = 0; run < 250; ++run) {
    fs::remove_all(prod);
    for (const auto& [name, text] : old_files) test::write_bytes(prod + "/" + name, text);
    ::chmod((prod + "/prog").c_str(), 0751);
    const auto before = test::snapshot(prod, true);
    std::string bytes = pristine;
    const std::size_t at = run % 2 == 0 ? header_bytes[rng() % header_bytes.size()] : rng() % bytes.size();
    bytes[at] = static_cast<char>(bytes[at] ^ static_cast<char>(1 + rng() % 255));
    test::write_bytes(upd + "/maj.cmp", bytes);

    test::ScriptedPerson person;
    test::RecordingStarter starter;
    Installer installer({upd, "/opt/tools"}, person, starter);
    ASSERT_TRUE(installer.start(false));
    const Outcome outcome = installer.install(prod);
    SCOPED_TRACE("run " + std::to_string(run) + ", byte " + std::to_string(at));
    if (outcome == Outcome::installed) {
      ++installed;
      // A damaged mode may take the owner's read right: contents are compared.
      for (const auto& entry : fs::recursive_directory_iterator(prod))
        fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::add);
      std::map<std::string, std::string> files;
      for (const auto& [name, content] : test::snapshot(prod))
        if (content != "<dir>") files[name] = content;
      EXPECT_EQ(differences(files, new_files), "");
      EXPECT_TRUE(fs::is_directory(prod + "/empty"));
    } else {
      ++kept;
      EXPECT_EQ(differences(test::snapshot(prod, true), before), "");
    }
  }
  // Both outcomes occur: the damage reaches what matters and what does not.
  EXPECT_GT(installed, 0);
  EXPECT_GT(kept, 0);
}

}  // namespace
}  // namespace pmsi::updater
