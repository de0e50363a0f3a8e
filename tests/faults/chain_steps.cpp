/*
 * Builds the reference chaining run that the fault tests start from. chain_steps lists each
 * program run with the files it needs. run_reference plays the steps in order, taking a snapshot
 * of wks before and after each, and reference_chain keeps the result for the whole test process. A
 * step marked fresh starts a new directory; every other step runs where the previous one left off,
 * so the sort jobs, etape1 and etape2 read what earlier steps wrote. reported checks a faulty
 * run's console and report files for one of a step's messages.
 */
#include "chain_steps.h"

#include <optional>
#include <sstream>
#include <stdexcept>

#include "common/cp1252.h"
#include "limited_run.h"

namespace faults {

namespace {

// Entries are matched on file name alone: a name like one of the five built programs is linked,
// other .tab files are copied so that a test may damage them, and everything else is left out.
pmsi::test::Take programs_and_tables(const fs::path& entry) {
  for (const char* built : {FAULTS_VERDAN, FAULTS_ETAPE1, FAULTS_ETAPE2, FAULTS_SORTSOL, FAULTS_CRCLAVIX})
    if (entry.filename() == fs::path(built).filename()) return pmsi::test::Take::link;
  return entry.extension() == ".tab" ? pmsi::test::Take::copy : pmsi::test::Take::leave;
}

}  // namespace

ProgramDir::ProgramDir() : pmsi::test::ProgramDir(programs_and_tables, true, "faults") {}

void ProgramDir::load(const Snapshot& files) const {
  // Writes each named file into wks; files already there that are not named are not removed.
  for (const auto& [name, bytes] : files) write_bytes(wks() / name, bytes);
}

Snapshot ProgramDir::snapshot() const {
  Snapshot files;
  // Only regular files are kept, so a directory put in place of an input never appears in a
  // snapshot.
  for (const auto& entry : fs::directory_iterator(wks()))
    if (entry.is_regular_file()) files[entry.path().filename().string()] = read_bytes(entry.path());
  return files;
}

bool reported(const Step& step, const std::vector<std::string>& messages, const std::string& console,
              const Snapshot& files) {
  for (const std::string& message : messages) {
    // value_or keeps the message as it is when it has no Windows-1252 form; the console is
    // searched in both encodings, and report files only in Windows-1252.
    const std::string cp1252 = pmsi::utf8_to_cp1252(message).value_or(message);
    if (console.find(message) != std::string::npos || console.find(cp1252) != std::string::npos) return true;
    for (const std::string& report : step.report_files) {
      const auto f = files.find(report);
      if (f != files.end() && f->second.find(cp1252) != std::string::npos) return true;
    }
  }
  return false;
}

namespace {

const fs::path kFixture = fs::path(PMSI_SOURCE_DIR) / "tests/e2e/fixtures/chain_mode1";

// A sort job of the chaining run as the front end writes it, its report
// appended to the chaining error file.
Step sort_step(const std::string& name, const std::string& input, const std::string& output,
               const std::string& key, const std::string& filter) {
  const std::string spec = name + ".ssp";
  // The job reads wks/<name>.ssp, reports to etape1.err, and its sorted output is a whole file.
  // For example, sort_step("sort_srhab", "srhab.$$$", …) writes sort_srhab.ssp, which names
  // wks/srhab.$$$ as its input.
  Step s{name, "sortsol", {"wks/" + spec}, {}, {"etape1.err"}, {output}, {}};
  s.inputs[spec] = "INPUTFILE(wks/" + input + ")\r\nOUTPUTFILE(wks/" + output + ")\r\n" +
                   "FILETYPE(DELIMITED,\"0x00\" ,\"0x0D,0x0A\")\r\nLOGFILE(wks/etape1.err,TRUE)\r\n" + key +
                   "\r\nFILTER(DUPLICATES," + filter + ")\r\n";
  s.messages = {"Impossible d'écrire le fichier", "Disque plein en écrivant le fichier"};
  return s;
}

std::vector<Step> chain_steps() {
  std::vector<Step> steps;
  // Rejected lines, grouping differences and sequence findings.
  Step controls{
      "verdan_controls", "verdan", {"C:\\rhs\\demo.txt", "demo", "1", "1999", "1"}, {}, {"demo.log"}, {}, {}};
  controls.inputs["$$$in.srt"] = read_bytes(fs::path(PMSI_SOURCE_DIR) / "tests/e2e/fixtures/inputs/main.txt");
  controls.messages = {"Erreur écriture fichier"};
  controls.fresh = true;
  steps.push_back(controls);

  Step verdan{"verdan", "verdan", {"C:\\rhs\\chain.txt", "chain", "1", "1999", "1"}, {}, {"chain.log"},
              {},       {}};
  verdan.inputs["$$$in.srt"] = read_bytes(kFixture / "rhs.txt");
  verdan.messages = {"Erreur écriture fichier"};
  // Being fresh, verdan gets its own directory apart from the controls run, and every later step
  // shares that directory.
  verdan.fresh = true;
  steps.push_back(verdan);

  Step anohosp = sort_step("sort_anohosp", "anohosp.txt", "anohosp1.srt", "KEY(String,ASC,0,25,20)", "KEYS");
  // The front end frames the chaining files before the first job.
  anohosp.inputs["anohosp.txt"] = read_bytes(kFixture / "anohosp.txt");
  anohosp.inputs["etape1.err"] = "";
  anohosp.inputs["etape1.log"] = "";
  steps.push_back(anohosp);
  steps.push_back(
      sort_step("sort_hospmsi", "HOSPMSI.$$$", "hospmsi1.srt", "KEY(String,ASC,0,7,20)", "RECORD"));

  Step etape1{"etape1", "etape1", {"wks/anohosp1.srt", "wks/hospmsi1.srt"}, {}, {"etape1.err"}, {}, {}};
  etape1.messages = {"Pb d'écriture fichier"};
  steps.push_back(etape1);

  steps.push_back(
      sort_step("sort_anopmsi", "ano-pmsi.$$$", "ano-pmsi.$$$.srt", "KEY(String,ASC,0,22,7)", "KEYS"));
  steps.push_back(sort_step("sort_srhab", "srhab.$$$", "srhab.$$$.srt", "KEY(String,ASC,0,0,7)", "RECORD"));

  Step etape2{"etape2", "etape2", {"chain"}, {}, {"etape1.err"}, {"chain.rha"}, {}};
  etape2.messages = {"Pb d'écriture fichier", "Problème lors du scellement du fichier"};
  steps.push_back(etape2);
  return steps;
}

std::vector<StepRun> run_reference() {
  std::vector<StepRun> runs;
  std::optional<ProgramDir> prog;
  for (const Step& step : chain_steps()) {
    // A new directory is made only for a fresh step or the first one; otherwise the step inherits
    // the previous step's wks.
    if (step.fresh || !prog) prog.emplace();
    prog->load(step.inputs);
    StepRun run{step, prog->snapshot(), {}};
    // With no file-size limit, an abnormal exit or any non-zero code throws with the console
    // attached, so no fault test runs against a broken reference.
    const LimitedExit exit = run_limited(prog->path().string(), step.program, step.words, std::nullopt);
    if (!exit.exited || exit.code != 0)
      throw std::runtime_error("reference run of " + step.name + " failed: " + exit.failure + " " +
                               std::to_string(exit.code) + " " + exit.console);
    run.after = prog->snapshot();
    runs.push_back(std::move(run));
  }
  return runs;
}

}  // namespace

const std::vector<StepRun>& reference_chain() {
  // Built on the first call only; if run_reference throws, the next call tries again, as with any
  // static local whose initialization ends in an exception.
  static const std::vector<StepRun> runs = run_reference();
  return runs;
}

const StepRun& reference_step(const std::string& name) {
  // Returns the first step with that name; a name absent from chain_steps throws.
  for (const StepRun& r : reference_chain())
    if (r.step.name == name) return r;
  throw std::runtime_error("no step " + name);
}

}  // namespace faults
