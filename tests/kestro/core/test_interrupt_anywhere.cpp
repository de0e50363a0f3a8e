// Interruptions at random moments of a whole launch and of an export with the
// real programs: each run ends with 128 + the signal and "Traitement
// interrompu.", or with its own end, and leaves no lock and no working file;
// an export leaves the old set whole or the new one whole. The runs of each
// kind are KESTRO_INTERRUPT_RUNS (default 150), the seed KESTRO_INTERRUPT_SEED
// (default 26); the moments are spread over the run's length, measured first.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>

#include "cli_process.h"
#include "support.h"

namespace kestro::test {
namespace {

using Clock = std::chrono::steady_clock;

int setting(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool ends_with(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// What no run may leave in the working folder, interrupted or not: the lock,
// the working files of a launch and of an export, the engine's runs.
bool working_file(const std::string& name) {
  static const char* const names[] = {
      "traitement.lck", "etape1.log",    "etape1.err",       "srhab.$$$",         "hospmsi.$$$",
      "fich1.ssp",      "fich2.ssp",     "anohosp1b.srt",    "anohosp1.srt",      "hospmsi1.srt",
      "ano-pmsi.$$$",   "srhab.$$$.srt", "ano-pmsi.$$$.srt", "ano-pmsi.$$$.srt1", "arhssr.zip",
      "arhssr.zip.crypt", "etabcrypt.key"};
  const std::string n = lower(name);
  for (const char* w : names)
    if (n == w) return true;
  return ends_with(n, ".tmp") || ends_with(n, ".part");
}

// The last line of kestro-cli's standard error before its end: the step that
// was under way (--verbeux says each).
std::string step_of(const std::string& err) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  while (from < err.size()) {
    std::size_t end = err.find('\n', from);
    if (end == std::string::npos) end = err.size();
    lines.push_back(err.substr(from, end - from));
    from = end + 1;
  }
  for (auto it = lines.rbegin(); it != lines.rend(); ++it)
    if (!it->empty() && *it != "Traitement interrompu.") return it->substr(0, 60);
  return "(début)";
}

struct Runs {
  int count = setting("KESTRO_INTERRUPT_RUNS", 150);
  std::mt19937 random{static_cast<unsigned>(setting("KESTRO_INTERRUPT_SEED", 26))};
  std::map<std::string, int> ends, steps;

  int signal() {
    static const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    return signals[std::uniform_int_distribution<int>(0, 2)(random)];
  }
  Clock::duration moment(Clock::duration length) {
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(length).count();
    return std::chrono::microseconds(std::uniform_int_distribution<long long>(0, us + us / 5)(random));
  }
  void report(const char* kind) const {
    std::cout << kind << ": " << count << " runs\n";
    for (const auto& [end, n] : ends) std::cout << "  end " << end << ": " << n << "\n";
    for (const auto& [step, n] : steps) std::cout << "  interrupted at " << step << ": " << n << "\n";
  }
};

// The files of a folder with their bytes.
std::map<std::string, std::string> contents(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const std::string& name : names_in(dir)) files[name] = read_bytes(dir / name);
  return files;
}

// Signals kestro-cli after `after`, and gives its status.
int signalled(Cli& cli, Clock::duration after, int sig) {
  std::this_thread::sleep_for(after);
  ::kill(cli.pid(), sig);
  return cli.wait();
}

TEST(InterruptedAnywhere, LaunchesEndWholeOrInterruptedAndLeaveNoWorkingFile) {
  ProgramDir prog;
  const fs::path rhs = prog.data() / "rhs.2003.txt", ano = prog.data() / "anohosp.txt";
  ASSERT_TRUE(generate_rhs(prog, rhs));
  ASSERT_EQ(run_tool(prog, "chaingen", {"--seed", "7", "--rhs", rhs.string(), "--ano-hosp", ano.string()}), 0);
  const std::vector<std::string> launch = {"lancer", "--rhs",   rhs.string(), "--ano-hosp", ano.string(),
                                           "--semestre", "1", "--annee", "2003", "--verbeux"};
  const auto start = Clock::now();
  {
    Cli whole(prog, launch);
    ASSERT_EQ(whole.wait(), 0) << whole.err();
  }
  const auto length = Clock::now() - start;
  const std::string rha = read_bytes(prog.wks() / "rhs.rha");

  Runs runs;
  for (int i = 0; i < runs.count; ++i) {
    const auto before = contents(prog.wks());
    const int sig = runs.signal();
    Cli cli(prog, launch);
    const int status = signalled(cli, runs.moment(length), sig);
    const std::string err = cli.err();
    const auto names = names_in(prog.wks());
    if (status == 128 + sig) {
      EXPECT_TRUE(ends_with(err, "Traitement interrompu.\n")) << i << ": " << err;
      ++runs.steps[step_of(err)];
      // Interrupted before its first write, the folder as it was; after it,
      // what a failed launch leaves: no chaining file pairs the RHA file
      // for the export, no transcoded copy of the RHS file.
      if (contents(prog.wks()) != before) {
        for (const char* gone : {"rhs.ano", "$$$in.srt.recod"})
          EXPECT_FALSE(std::count(names.begin(), names.end(), gone)) << i << ": " << gone << " left";
      }
    } else if (status == 1000 + sig) {
      // Signalled as it started, before it had anything to stop: the
      // signal's own end, the folder untouched.
      EXPECT_TRUE(contents(prog.wks()) == before) << i << ": ended by the signal after its first write";
    } else {
      EXPECT_EQ(status, 0) << i << ": " << err;
      EXPECT_EQ(read_bytes(prog.wks() / "rhs.rha"), rha) << i;
    }
    ++runs.ends[std::to_string(status)];
    for (const std::string& name : names) EXPECT_FALSE(working_file(name)) << i << ": " << name << " left";
    if (::testing::Test::HasFailure()) break;
  }
  runs.report("launches");
}

#ifdef KESTRO_EXPORT_BUILT
TEST(InterruptedAnywhere, ExportsLeaveTheOldSetWholeOrTheNewSetWhole) {
  ProgramDir prog;
  const fs::path rhs = prog.data() / "rhs.2003.txt", ano = prog.data() / "anohosp.txt";
  ASSERT_TRUE(generate_rhs(prog, rhs));
  ASSERT_EQ(run_tool(prog, "chaingen", {"--seed", "7", "--rhs", rhs.string(), "--ano-hosp", ano.string()}), 0);
  {
    Cli launch(prog, {"lancer", "--rhs", rhs.string(), "--ano-hosp", ano.string(), "--semestre", "1", "--annee",
                      "2003"});
    ASSERT_EQ(launch.wait(), 0) << launch.err();
  }
  const fs::path priv = prog.data() / "prive.pem", dest = prog.data() / "envoi";
  ASSERT_EQ(run_tool(prog, "tutelle",
                     {"cles", "--prive", priv.string(), "--pub", (prog.path() / "pub.key").string(), "--bits",
                      "2048", "--force"}),
            0);
  fs::create_directories(dest);
  const std::vector<std::string> words = {"export",          "--rha",   (prog.wks() / "rhs.rha").string(),
                                          "--destination",   dest.string(), "--taille-volume",
                                          "65536",           "--remplacer"};
  // An old set of 121 volumes, as many renames for the swap to make.
  auto plant_old_set = [&] {
    for (const std::string& name : names_in(dest)) fs::remove(dest / name);
    for (int v = 1; v <= 120; ++v) {
      char name[32];
      std::snprintf(name, sizeof name, "arhssr.z%02d", v);
      write_bytes(dest / name, std::string("ancien ") + name);
    }
    write_bytes(dest / "arhssr.zip", "ancienne archive");
    return contents(dest);
  };
  plant_old_set();
  const auto start = Clock::now();
  {
    Cli whole(prog, words);
    ASSERT_EQ(whole.wait(), 0) << whole.err();
  }
  const auto length = Clock::now() - start;

  Runs runs;
  runs.count = std::max(1, runs.count / 3);
  for (int i = 0; i < runs.count; ++i) {
    const auto old_set = plant_old_set();
    const int sig = runs.signal();
    Cli cli(prog, words);
    const int status = signalled(cli, runs.moment(length), sig);
    const std::string err = cli.err();
    const auto names = names_in(dest);
    if (status == 128 + sig) {
      EXPECT_TRUE(ends_with(err, "Traitement interrompu.\n")) << i << ": " << err;
      ++runs.steps[step_of(err)];
      EXPECT_TRUE(contents(dest) == old_set) << i << ": the old set is not whole";
    } else if (status == 1000 + sig) {
      // Signalled as it started, before it had anything to stop.
      EXPECT_TRUE(contents(dest) == old_set) << i << ": ended by the signal, the old set not whole";
    } else {
      ASSERT_EQ(status, 0) << i << ": " << err;
      EXPECT_NE(cli.out().find("Exportation réalisée avec succès."), std::string::npos) << i;
      // The new set alone: its archive, its volumes numbered on from z01,
      // nothing of the old set.
      ASSERT_FALSE(names.empty());
      EXPECT_EQ(names.back(), "arhssr.zip") << i;
      for (std::size_t v = 0; v + 1 < names.size(); ++v) {
        char name[32];
        std::snprintf(name, sizeof name, "arhssr.z%02u", static_cast<unsigned>(v + 1));
        EXPECT_EQ(names[v], name) << i;
      }
      for (const std::string& name : names)
        EXPECT_EQ(read_bytes(dest / name).rfind("ancien", 0), std::string::npos) << i << ": " << name;
    }
    ++runs.ends[std::to_string(status)];
    for (const std::string& name : names_in(prog.wks()))
      EXPECT_FALSE(working_file(name)) << i << ": " << name << " left";
    if (::testing::Test::HasFailure()) break;
  }
  runs.report("exports");
}
#endif

}  // namespace
}  // namespace kestro::test
