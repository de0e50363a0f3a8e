#pragma once
// File operations. Each failure is an Error::system: its message is the
// French reason alone, and the caller's message names the file once
// ("Impossible de créer X : permission refusée").
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string_view>

#include "common/result.h"

namespace pmsi {

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens a file through resolve(). Files are always opened in binary at the
// OS level: text-mode translation is done by TextReader and TextWriter, the
// same on every platform. mode is one of "rb", "wb", "ab", "r+b".
// On POSIX a file is written as a folder shared with other users requires
// (the rules are in src/posix/written_files.h): "wb" creates a new file
// under a temporary name with O_CREAT|O_EXCL|O_NOFOLLOW and renames it over
// the name at once, so that a link or another user's file planted there is
// replaced, never written through; "ab" and "r+b" open only a plain file of
// this user, never through a link ("ab" creates a missing one as "wb" does);
// a new file is readable by the users its folder lets in, never by others in
// a group's (setgid) folder. The bytes written are the same as fopen's.
Result<FilePtr> open_file(std::string_view path, const char* mode);

// These go through resolve() as well; on POSIX through the folder held open,
// as open_file's writes.
Status remove_file(std::string_view path);
Status rename_file(std::string_view from, std::string_view to);
// Succeeds when the directory is there already.
Status make_directory(std::string_view path);
Result<std::uint64_t> file_size(std::string_view path);

// Renames `from` over `to`, replacing it, with both names exactly as written:
// for callers that match case themselves.
Status replace_file(std::string_view from, std::string_view to);

// True when the path itself (not what it points to) is a symbolic link.
bool is_symbolic_link(std::string_view path);

// True when this program may create files in the folder dir, with the name
// as given (empty: the current folder), checked for the user it runs as, as
// its writes will be.
bool may_write_in(std::string_view dir);

}  // namespace pmsi
