#pragma once
// Chaining step 1: merges the ANO-HOSP file (anonymous number per
// administrative number) with the HOSP-PMSI file (administrative number per
// SSR stay number), checks every ANO-HOSP integrity key, and writes one
// ANO-PMSI line per HOSP-PMSI record into the working directory. Findings go
// to etape1.err, counts to etape1.log, both appended to.
#include <cstddef>
#include <string>
#include <string_view>

namespace chaining {

// Returns the exit code: 0 after the run, 1 when a file cannot be opened, an
// input cannot be read or an output written whole. What etape1.err cannot
// hold of a failure is added to `console` when given.
int etape1(std::string_view program_dir, std::string_view ano_hosp_path, std::string_view hosp_pmsi_path,
           std::string* console = nullptr);

// The ANO-PMSI lines, with their line end: linked to an ANO-HOSP record
// ("%4.4s%c%17.17s%7.7s\n"), and without one ("9999%cXXXXXXXXXXXXXXXXX%7.7s\n").
std::string linked_line(std::string_view ano_code, char status, std::string_view anonymous_number,
                        std::string_view stay_number);
std::string unlinked_line(char status, std::string_view stay_number);

// The same lines written into fixed buffers, as the merge writes them: the
// 22-character head of a linked line ("%4.4s%c%17.17s"), the stay number and
// line end that close every line ("%7.7s\n", 8 characters), and a whole line
// without ANO-HOSP record (30 characters).
inline constexpr std::size_t kLinkedHeadLength = 22;
void put_linked_head(char* out, std::string_view ano_code, char status,
                     std::string_view anonymous_number);
void put_stay_number(char* out, std::string_view stay_number);
void put_unlinked_line(char* out, char status, std::string_view stay_number);

}  // namespace chaining
