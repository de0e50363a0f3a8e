// One job through an engine that fails at each call in turn: the box of each
// failure, the calls that still follow, and statistics that keep their
// earlier values.
#include <gtest/gtest.h>

#include <cstdlib>

#include "kestro/sort_jobs.h"
#include "support.h"

namespace kestro::test {
namespace {

void set_failure(const char* call) {
#ifdef _WIN32
  _putenv_s("FAKE_SORTSOL_FAIL", call);
#else
  setenv("FAKE_SORTSOL_FAIL", call, 1);
#endif
}

TEST(SortEngineFailures, EachCallFailingInTurn) {
  struct Case {
    const char* call;
    std::vector<std::string> boxes;
    int read_after;  // records read as the caller's record shows them
  };
  for (const Case& c : std::vector<Case>{
           {"", {}, 7},
           {"create", {"création refusée"}, 5},
           {"sort", {"tri impossible"}, 5},
           {"stats", {"pas de statistiques"}, 5},
           {"free", {"libération impossible"}, 7},
       }) {
    SCOPED_TRACE(c.call);
    set_failure(c.call);
    auto engine = SortEngine::load(FAKE_ENGINE_DIR);
    ASSERT_TRUE(engine) << engine.error();
    ScriptedUi ui;
    StatTri stats{};
    stats.records_read = 5;
    EXPECT_EQ(engine->trier("unused.ssp", stats, ui), c.boxes.empty());
    EXPECT_EQ(ui.messages(), c.boxes);
    for (const auto& m : ui.of_kind("message")) EXPECT_EQ(m.title, "Sort Solution Error");
    EXPECT_EQ(stats.records_read, c.read_after);
  }
}

}  // namespace
}  // namespace kestro::test
