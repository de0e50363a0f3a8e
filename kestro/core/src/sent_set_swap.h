#pragma once
// The set sent as it lies in its destination, and the swap of an old set for
// a new one there.
#include <string>
#include <vector>

#include "common/result.h"
#include "zipper/zipper.h"

namespace kestro::detail {

// The files of the set whose archive is `sent` (".../arhssr.zip") that its
// folder holds, full paths: the archive and every volume of its stem
// ("arhssr.z01", ..., "arhssr.z99", "arhssr.z100", ...: ".z" and two digits
// or more), names compared without regard to case. A folder that cannot be
// listed is a failure with the system's code: taken for an empty one, its
// old volumes would stay beside the new set.
pmsi::Result<std::vector<std::string>> sent_set_on_disk(const std::string& sent);

// Puts the set that z holds staged in the place of the files `old`, never
// leaving half of either: the interruption signals are held meanwhile, the
// old files are renamed aside (their name + ".old"), the staged set is
// committed, and only then are the old files removed. A failure of any
// rename renames the old files back and deletes the new set. Gives 0, or the
// system's error number of the rename aside that failed, or -1 when the
// commit failed (zipper::kAccess).
int swap_sent_sets(zipper::Zipper& z, const std::vector<std::string>& old);

}  // namespace kestro::detail
