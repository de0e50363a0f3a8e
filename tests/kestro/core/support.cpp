/*
 * These are the bodies of the shared test doubles. ScriptedUi appends each call to its log as a
 * Shown entry and answers boxes from the script. RecordingProcesses stores the argv and
 * environment of every waited program, then either answers through on_run or runs it for real. The
 * remaining helpers run a program from the program directory and list file names.
 */
#include "support.h"


namespace kestro::test {

pmsi::Answer ScriptedUi::ask(const pmsi::Message& m) {
  log.push_back({"message", m.text, m.title, m.icon, m.buttons});
  // Once the script is used up, the answer is the box's way out, which way_out derives from its
  // buttons.
  return next_answer(pmsi::way_out(m.buttons));
}

void ScriptedUi::focus(Control c) {
  // The array is indexed by the Control's numeric value, so it must follow the enumerators' order
  // and needs a new name whenever a control is added.
  static const char* const names[] = {"rhs", "ano_hosp", "hosp_pmsi", "rha"};
  log.push_back(Shown{"focus", names[static_cast<int>(c)], "", pmsi::Icon::none, pmsi::Buttons::ok});
}

std::vector<Shown> ScriptedUi::of_kind(const std::string& kind) const {
  std::vector<Shown> v;
  for (const auto& s : log)
    if (s.kind == kind) v.push_back(s);
  return v;
}

std::vector<std::string> ScriptedUi::messages() const {
  std::vector<std::string> v;
  for (const auto& s : of_kind("message")) v.push_back(s.text);
  return v;
}

pmsi::Result<int> RecordingProcesses::run_and_wait(const CommandLine& cmd, const std::function<void()>& tick,
                                                   const Environment& env) {
  waited.push_back(cmd.argv());
  environments.push_back(env);
  // When on_run is set, its result replaces the real run, but the call has already been recorded
  // above either way.
  if (on_run) return on_run(cmd);
  return system_processes().run_and_wait(cmd, tick, env);
}

int run_tool(const ProgramDir& prog, const std::string& tool, const std::vector<std::string>& words) {
  CommandLine cmd;
  cmd.parts.push_back({(prog.path() / tool).string(), true});
  for (const auto& w : words) cmd.parts.push_back({w, true});
  auto r = system_processes().run_and_wait(cmd, nullptr, {});
  // A run that could not be carried out gives -1, which keeps it apart from the tool's own exit
  // codes.
  return r ? *r : -1;
}

bool generate_rhs(const ProgramDir& prog, const fs::path& rhs) {
  return run_tool(prog, "rhsgen",
                  {"--seed", "7", "--count", "600", "--semester", "1", "--year", "2003", "--formats",
                   "M11,M12", "--output", rhs.string()}) == 0;
}

std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> v;
  for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
  // directory_iterator yields entries in no set order, and sorting makes the list comparable with
  // a fixed expected vector.
  std::sort(v.begin(), v.end());
  return v;
}

}  // namespace kestro::test
