#pragma once
// zipper: the zip component of the export. The properties and the "add" call
// as the export uses them, in the order it sets them:
//
//   Zipper z;
//   z.set_compression_level(0);                       // 0 = stored ... 9
//   z.set_spanning_mode(2);                            // 2 = disk spanning allowed
//   z.set_files_to_process(path1 + "\r" + path2);      // full paths, CR between them
//   z.set_zip_filename(dest + "/arhssr.zip");          // the archive's full path
//   z.set_new_disk_handler(ask_user);                  // removable medium only
//   int code = z.add();                                // 0 = success
//
// Entries are stored under their file names only (no folders). add() always
// makes a new archive: a file of the same name is replaced once the new one is
// complete, never before. Every segment of a split set is written under a
// temporary name and the whole set is renamed into place only once its last
// segment is complete, the volumes first and the archive name last.
//
// Staging (set_staged(true), a folder, not a removable medium): add() leaves
// the complete archive or set under its temporary names, "<name>.part" beside
// each name of the set, and nothing under the set's own names; the caller may
// then clear the way (an older set of the same name) and call commit(), which
// renames it into place, or discard(), which deletes it. A Zipper destroyed
// with a staged set deletes it.
//
// Layouts
// -------
// * Single archive: an ordinary zip file (libzip), written under the archive
//   name + ".part" and renamed into place when complete. Used whenever the
//   spanning mode is not 2, when neither a removable medium nor a volume size
//   is set, and when everything fits on the first medium or in one volume.
//   It carries no spanning marker.
// * (a) Removable medium (spanning mode 2 + set_removable_medium(true)): every
//   disk holds one segment under the archive's own name ("arhssr.zip"). A
//   medium is full when its free space says so, when a write is refused for
//   lack of space (the record cut short is taken back and written whole on
//   the next disk), or when the volume size, if one is set, is reached. The
//   writer then closes the segment and calls the new-disk handler with the number of the disk it
//   needs (2, 3, ...); true = the new medium is in place, false = abort.
//   The writer never asks for disk 0 ("last disk"): that request belongs to
//   reading a set, which this component does not do.
// * (b) Volume size (spanning mode 2 + set_volume_size(bytes), not removable):
//   segments "arhssr.z01", "arhssr.z02", ... and the last one "arhssr.zip",
//   all beside the archive name, no prompts. Each segment is at most the
//   volume size.
//
// Spanned and split sets follow PKWARE's APPNOTE: the first segment starts
// with the spanning signature 50 4B 07 08; every entry is stored (method 0)
// whatever the compression level, with its CRC-32 and sizes in the local
// header (no data descriptor); local headers, central-directory headers and
// the end record never straddle two segments (file data may); disk numbers
// count from 0 and every offset is relative to the start of its own segment.
// Info-ZIP joins such a set with "zip -s 0 arhssr.zip --out whole.zip", and
// 7-Zip reads it with the segments side by side.
//
// Result codes of add() (the export's table of zip results):
//   0    success
//   50   the file list names no file
//   100  the archive name is empty or its folder does not exist
//   120  out of memory
//   150  on a removable medium: a disk without room for the next record (a
//        full disk inserted instead of an empty one); otherwise a write
//        refused for lack of space
//   190  the new-disk handler answered abort
//   280  the temporary archive could not be made or renamed into place
//   370  two listed files have the same name once their folders are dropped
//        (compared without regard to case)
//   400  a listed file cannot be read (missing, a folder, unreadable, changed
//        while being archived) or the archive cannot be written
//   410  a volume size or a removable medium was set with a spanning mode other
//        than 2
//   420  the previous disk was inserted again three times in a row
//   500  unusable volume size (below 65,536 bytes) or a file too large for
//        this writer (4 GiB and over, or more than 65,535 segments)
// Codes 10, 30, 40, 110, 140, 160, 180, 200, 210, 240, 350, 380 and 430 of the
// table never come from add().
// On any code other than 0 nothing that claims to be an archive is left under
// the archive name or as segments: temporary files and finished segments are
// deleted, and on a removable medium the segment of the previous disk is
// deleted when that disk is still in the drive.
//
// commit() gives 0, or 400 when a name of the set is taken by something that
// is not a file (a folder) or a rename fails; the staged files and whatever
// was already renamed are then deleted.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace zipper {

enum Code : int {
  kSuccess = 0,
  kEmptyList = 50,
  kArchiveNotFound = 100,
  kOutOfMemory = 120,
  kDiskFull = 150,
  kAborted = 190,
  kTempFile = 280,
  kRepeatedNames = 370,
  kAccess = 400,
  kMultidiskNotEnabled = 410,
  kWrongDisk = 420,
  kUnsupported = 500,
};

inline constexpr int kSpanningMode = 2;
inline constexpr std::uint64_t kMinVolumeSize = 65536;

// How segments reach the medium. The defaults ask the file system; tests
// replace them to play a medium that fills up.
struct Medium {
  // Bytes that a new segment may take in the folder.
  std::function<std::uint64_t(const std::string& folder)> free_space;
  // Writes like std::fwrite on an unbuffered stream: returns the bytes
  // written; fewer, with errno set to ENOSPC, when the medium is full.
  std::function<std::size_t(std::FILE* file, const void* data, std::size_t n)> write;
};
Medium default_medium();

// One file of the set that the last add() wrote in the archive's folder: every
// volume of a split set and its last segment, or the single archive; on a
// removable medium only the last disk's segment (the others left with their
// disks).
struct SetFile {
  std::string path;    // its name in the set, as resolved on disk
  std::string staged;  // its temporary name until commit(); empty when in place
  std::uint64_t size = 0;
};

// Answer to "insert disk N": true = OK, go on; false = abort (code 190).
using NewDiskHandler = std::function<bool(int disk_number)>;

class Zipper {
 public:
  Zipper() = default;
  ~Zipper();
  Zipper(const Zipper&) = delete;
  Zipper& operator=(const Zipper&) = delete;

  void set_compression_level(int level) { level_ = level; }
  void set_spanning_mode(int mode) { spanning_mode_ = mode; }
  void set_files_to_process(std::string list) { files_ = std::move(list); }
  void set_zip_filename(std::string path) { archive_ = std::move(path); }
  void set_volume_size(std::uint64_t bytes) { volume_size_ = bytes; }
  void set_removable_medium(bool on) { removable_ = on; }
  void set_new_disk_handler(NewDiskHandler h) { new_disk_ = std::move(h); }
  void set_medium(Medium m) { medium_ = std::move(m); }
  void set_staged(bool on) { staged_ = on; }

  int compression_level() const { return level_; }
  int spanning_mode() const { return spanning_mode_; }
  // True when an add writes disk after disk on a removable medium (spanning
  // mode 2 with a removable medium): code 150 then means that a full disk
  // was inserted.
  bool multidisk_mode() const { return spanning_mode_ == kSpanningMode && removable_; }

  int add();

  // The files of the set written by the last successful add(), volumes first.
  const std::vector<SetFile>& set_files() const { return set_; }
  // True when every name of the staged set is free or held by a file that a
  // rename may replace.
  bool can_commit() const;
  int commit();
  void discard();

 private:
  int level_ = 6;
  int spanning_mode_ = 0;
  std::string files_;
  std::string archive_;
  std::uint64_t volume_size_ = 0;
  bool removable_ = false;
  NewDiskHandler new_disk_;
  Medium medium_ = default_medium();
  bool staged_ = false;
  std::vector<SetFile> set_;
};

}  // namespace zipper
