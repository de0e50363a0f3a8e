// sortsol FILE...: runs each sort job file as the library does
// and prints its figures or its error; exit 1 when a job failed.
#include <cstdio>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "common/command_line.h"
#include "common/textfile.h"
#include "sort_job.h"
#include "job_file.h"

namespace {

constexpr char kHelp[] =
    "Usage : sortsol FICHIER.ssp...\n"
    "Exécute chaque fichier de tri FICHIER.ssp comme le fait la bibliothèque du\n"
    "moteur de tri et écrit pour chacun une ligne sur la sortie standard : les\n"
    "enregistrements lus, supprimés et écrits et la durée, ou l'erreur et son code.\n"
    "\n"
    "Options :\n"
    "  -h, --help      affiche cette aide et quitte\n"
    "  -V, --version   affiche la version et quitte\n"
    "\n"
    "Statut : 0 succès, 1 si un tri a échoué, 2 sans fichier.\n";

}  // namespace

int main(int argc, char** argv) {
  // When -h or -V was asked, done holds the exit status and nothing else runs.
  if (auto done = pmsi::answer_help_or_version(argc, argv, "sortsol", kHelp)) return *done;
#ifdef _WIN32
  // Without binary mode, Windows text mode would add a second CR before each LF.
  _setmode(_fileno(stdout), _O_BINARY);  // TextWriter makes the CR LF itself
#endif
  pmsi::TextWriter out{pmsi::FilePtr(stdout)};
  // No job file gives exit status 2, as the help text announces.
  if (argc < 2) {
    out.printf("usage : sortsol FICHIER.ssp...\n");
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    // Each file is handled on its own: a bad job file or a failed sort sets status 1 and the loop
    // goes on with the next file.
    sortsol::ParsedJob parsed = sortsol::read_job_file(argv[i]);
    std::optional<sortsol::SortError> error = parsed.error;
    sortsol::JobFigures f;
    // A job file that fails to parse never reaches run_sort; its error is printed the same way as
    // a sort failure.
    if (!error) {
      sortsol::SortOutcome outcome = sortsol::run_sort(parsed.job);
      error = outcome.error;
      f = outcome.figures;
    }
    if (error) {
      out.printf("sortsol : erreur %d : ", error->code);
      out.write(error->message);
      out.write("\n");
      status = 1;
      continue;
    }
    out.printf("%s : %ld lus, %ld supprimés, %ld écrits, %ld ms", argv[i], static_cast<long>(f.records_read),
               static_cast<long>(f.records_removed), static_cast<long>(f.records_written),
               static_cast<long>(f.elapsed_ms));
    // Run and pass counts appear only when the sort spilled runs to disk.
    if (f.runs > 0)
      out.printf(" (%ld séquences sur disque, %ld passes de fusion)", static_cast<long>(f.runs),
                 static_cast<long>(f.merge_passes));
    out.printf("\n");
  }
  out.close();
  // 0 only when every job succeeded.
  return status;
}
