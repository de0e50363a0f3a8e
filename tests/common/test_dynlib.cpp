/*
 * Tests DynLib loading a library by name from PROBE_DIR, looking up entries by name with their
 * errors, and the reason reported for a missing library. After release(), lookups on the same
 * object fail.
 */
#include <gtest/gtest.h>

#include "common/dynlib.h"

namespace pmsi {
namespace {

TEST(DynLib, LoadsByNameFromADirectoryAndFindsEntries) {
  auto lib = DynLib::load(PROBE_DIR, "dynlib_probe");
  ASSERT_TRUE(lib.ok()) << lib.error();
  auto fn = lib->function<int (*)(int)>("probe_answer");
  ASSERT_TRUE(fn.ok()) << fn.error();
  // The check relies on probe_answer returning 41 for 20.
  EXPECT_EQ(fn.value()(20), 41);

  auto missing_entry = lib->symbol("no_such_entry");
  ASSERT_FALSE(missing_entry.ok());
  // The error must contain the entry's name.
  EXPECT_NE(missing_entry.error().find("no_such_entry"), std::string::npos);

  lib->release();
  EXPECT_FALSE(lib->symbol("probe_answer").ok());
}

// The caller's message names the file; the failure says why, in French.
TEST(DynLib, MissingLibraryGivesTheReason) {
  auto lib = DynLib::load(PROBE_DIR, "no_such_library");
  ASSERT_FALSE(lib.ok());
  EXPECT_EQ(lib.error(), "fichier introuvable");
  EXPECT_NE(lib.failure().system_code, 0);
}

}  // namespace
}  // namespace pmsi
