#pragma once
// One launch or export at a time per working folder: the lock that a launch
// and an export hold from before their first write until their last program
// has ended, and the working files that a launch or export which died leaves
// behind.
#include <memory>
#include <optional>
#include <string>

#include "kestro/frontend.h"

namespace kestro {

// The lock's file in the working folder; it exists while the lock is held.
inline constexpr char kLockFile[] = "traitement.lck";

class WorkLock {
 public:
  // Takes the lock of f's working folder. When another launch or export holds it:
  // the box "Un traitement est déjà en cours dans <W>." and nothing; when the
  // lock cannot be taken at all, or f has no working base, the box that says
  // why and nothing.
  static std::optional<WorkLock> take(Frontend& f);

  // Removes the stale temporaries of the working folder (stale_temporary):
  // once the lock is held no run can be writing them. Called once the
  // launch's or export's checks have passed, so that a refusal touches nothing.
  void remove_stale_temporaries() const;

 private:
  WorkLock(std::unique_ptr<FolderLock> lock, std::string dir) : lock_(std::move(lock)), dir_(std::move(dir)) {}
  std::unique_ptr<FolderLock> lock_;
  std::string dir_;
};

// Names that only a running launch or export writes in the working folder,
// whose names change from one run to the next so that no later run replaces
// them: the sort engine's runs and partial outputs beside the output of a
// sort job ("$$$in.srt.ss<pid>_<n>.tmp"), the export's archives and their
// partial copies ("arhssr.zip", "arhssr.zip.part", "arhssr.zip.part.XXXXXX",
// "arhssr.zip.crypt", "aleat.sym.cle.crypt.tmp"). Names compare without
// regard to case.
bool stale_temporary(const char* name);

// Removes the stale temporaries of a folder; other files stay.
void remove_stale_temporaries(const std::string& dir);

}  // namespace kestro
