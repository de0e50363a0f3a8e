#pragma once
// The seal of an RHA file: 8 bytes appended at the end of etape2, checked by
// the export.
#include <cstdint>
#include <string_view>

#include "chaining/crclavix_interface.h"
#include "common/result.h"
#include "common/table_sum.h"

namespace chaining {

// The table_sum of the bytes a file holds, and how many they are.
struct FileSum {
  pmsi::TableSum sum;
  std::uint64_t size = 0;
};

// The sum of an RHA file as it stands, made ahead of its seal: etape2 makes it
// while its merge runs, since the file is as long as the merge's inputs.
pmsi::Result<FileSum> sum_rha(std::string_view rha_path);

// Appends the 4 key characters, then the 4 bytes of the table_sum of the
// whole file including those 4 characters. The file must exist: a missing
// file is an error and nothing is created. A sum made ahead is taken up when
// the file still has the size it covered; otherwise the file is read again. A
// write that fails leaves the file as it was.
pmsi::Status seal_rha(std::string_view rha_path, const Key& key, const FileSum* ahead = nullptr);

}  // namespace chaining
