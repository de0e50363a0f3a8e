// crclavix: the integrity keys of files and records, for maintainers.
#include <cstdio>
#include <cstring>
#include <string_view>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "common/command_line.h"
#include "crclavix/crc16.h"
#include "crclavix/record_keys.h"

namespace {

// Goes to standard output, with status 0, for an explicit help request. It goes to standard error,
// with status 2, when no argument is given or when --records lacks exactly one file.
constexpr const char* kUsage =
    "Usage : crclavix FICHIER...\n"
    "  ou : crclavix --records FICHIER\n"
    "Écrit la clef d'intégrité de 4 caractères (CRC-16/CCITT-FALSE, \"%04X\") de\n"
    "chaque FICHIER, une ligne par fichier : la clef, deux blancs, le nom du\n"
    "fichier.\n"
    "\n"
    "Options :\n"
    "  --records FICHIER  écrit chaque ligne de FICHIER sur la sortie standard,\n"
    "                     précédée de sa clef d'intégrité et terminée par CR LF :\n"
    "                     les enregistrements d'un fichier ANO-HOSP sont faits\n"
    "                     ainsi, de leur 5e caractère à la fin\n"
    "  -h, --help         affiche cette aide et quitte\n"
    "  -V, --version      affiche la version et quitte\n"
    "\n"
    "Statut : 0 succès, 1 échec (une ligne sur la sortie d'erreur), 2 erreur\n"
    "d'utilisation.\n";

// Keys each file argument in order. A file that can't be read gets one error line and sets the
// status to 1, but the remaining files are still keyed.
int file_keys(int argc, char** argv) {
  int rc = 0;
  for (int i = 1; i < argc; ++i) {
    auto crc = crclavix::file_crc16(argv[i]);
    if (!crc) {
      std::fprintf(stderr, "crclavix: error: '%s': %s\n", argv[i], crc.error().c_str());
      rc = 1;
      continue;
    }
    crclavix::Key k = crclavix::key_text(crc.value());
    // The key is four hex digits, high byte first: 0x0A1F prints as 0A1F. The %.4s precision
    // prints exactly those four characters, so the key needs no terminator.
    std::printf("%.4s  %s\n", k.data(), argv[i]);
  }
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  // When the shared helper answers a help or version request, its status becomes the exit status.
  if (auto done = pmsi::answer_help_or_version(argc, argv, "crclavix", kUsage)) return *done;
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs(kUsage, argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  if (std::strcmp(argv[1], "--records") == 0) {
    if (argc != 3) {
      std::fputs(kUsage, stderr);
      return 2;
    }
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);  // the CR LF line ends are written as bytes
#endif
    auto st = crclavix::write_record_keys(argv[2], stdout);
    if (!st) {
      std::fprintf(stderr, "crclavix: error: '%s': %s\n", argv[2], st.error().c_str());
      return 1;
    }
    // A failed flush of buffered record lines still counts as failure, with status 1.
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  return file_keys(argc, argv);
}
