// The old set sent gives way to the new one as a whole or not at all.
#include "sent_set_swap.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "common/paths.h"
#include "posix_children.h"

namespace kestro::detail {

namespace {

namespace fs = std::filesystem;

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// "<stem>.zip", or "<stem>.z" and two digits or more.
bool of_the_set(const std::string& name, const std::string& stem) {
  if (name.size() < stem.size() + 2 || name.compare(0, stem.size(), stem) != 0) return false;
  const std::string rest = name.substr(stem.size());
  if (rest == ".zip") return true;
  if (rest.size() < 4 || rest.compare(0, 2, ".z") != 0) return false;
  return rest.find_first_not_of("0123456789", 2) == std::string::npos;
}

}  // namespace

pmsi::Result<std::vector<std::string>> sent_set_on_disk(const std::string& sent) {
  const fs::path archive(pmsi::resolve(sent));
  const std::string stem = lower(archive.stem().string());
  std::vector<std::string> files;
  std::error_code ec;
  fs::directory_iterator it(archive.parent_path(), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::error_code ignored;
    if (!it->is_regular_file(ignored)) continue;
    if (of_the_set(lower(it->path().filename().string()), stem)) files.push_back(it->path().string());
  }
  if (ec) return pmsi::Error::system(ec.value() ? ec.value() : EIO);
  // The archive first: a set cut short by a kill has no file that claims to
  // be its archive.
  std::stable_partition(files.begin(), files.end(), [&](const std::string& f) {
    return lower(fs::path(f).extension().string()) == ".zip";
  });
  return files;
}

int swap_sent_sets(zipper::Zipper& z, const std::vector<std::string>& old) {
  InterruptionsBlocked held;
  std::vector<std::string> aside;
  auto put_back = [&] {
    for (const std::string& f : aside) (void)pmsi::rename_file(f + ".old", f);
  };
  for (const std::string& f : old) {
    if (auto moved = pmsi::rename_file(f, f + ".old"); !moved) {
      const int err = moved.failure().system_code ? moved.failure().system_code : EIO;
      put_back();
      z.discard();
      return err;
    }
    aside.push_back(f);
  }
  // commit() deletes whatever it renamed in when a rename fails.
  if (z.commit() != zipper::kSuccess) {
    put_back();
    return -1;
  }
  for (const std::string& f : aside) (void)pmsi::remove_file(f + ".old");
  return 0;
}

}  // namespace kestro::detail
