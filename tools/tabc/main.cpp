// tabc: compiles table sources into the binary tables, or dumps tables back.
//   tabc [-o DIR] SOURCE...          writes DIR/<table name> for each source
//   tabc --dump [-o DIR] TABLE...    writes DIR/<table>.txt, or the text on stdout
// Errors: "tabc: error: 'file': line N: message"; every file is tried, and the
// exit code is 1 when any failed.
#include <cstdio>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/paths.h"
#include "tabc/tabc.h"

namespace {

// Shown by pmsi::answer_help_or_version for -h or --help. Its status line describes main: 1 when
// any file failed, and the no-file case goes through pmsi::usage_error.
constexpr char kHelp[] =
    "Usage : tabc [-o DOSSIER] SOURCE...\n"
    "  ou : tabc --dump [-o DOSSIER] TABLE...\n"
    "Compile les sources texte des tables de classification en tables binaires,\n"
    "celles que lit verdan : DOSSIER/<nom de la table> pour chaque SOURCE (le\n"
    "dossier courant sans -o). Avec --dump, écrit le texte de chaque TABLE\n"
    "binaire : DOSSIER/<table>.txt, ou la sortie standard sans -o.\n"
    "\n"
    "Options :\n"
    "  -o DOSSIER      le dossier des fichiers écrits\n"
    "  --dump          relit des tables binaires au lieu de compiler des sources\n"
    "  -h, --help      affiche cette aide et quitte\n"
    "  -V, --version   affiche la version et quitte\n"
    "\n"
    "Chaque fichier est traité ; une erreur est une ligne sur la sortie d'erreur.\n"
    "\n"
    "Statut : 0 succès, 1 si un fichier a échoué, 2 sans fichier.\n";

// Reads the whole file in 64 KiB chunks until fread returns 0. Gives std::nullopt when the file
// cannot be opened, or when ferror shows the loop stopped on a read error rather than at end of
// file, so a failed read is not taken for a short file.
std::optional<std::string> read_file(const std::string& path) {
  auto file = pmsi::open_file(path, "rb");
  if (!file) return std::nullopt;
  std::string bytes;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, file->get())) > 0) bytes.append(buf, n);
  if (std::ferror(file->get())) return std::nullopt;
  return bytes;
}

// True only when opening, writing every byte and flushing all succeed; the flush makes buffered
// write failures show here.
bool write_file(const std::string& path, std::string_view bytes) {
  auto file = pmsi::open_file(path, "wb");
  return file && std::fwrite(bytes.data(), 1, bytes.size(), file->get()) == bytes.size() &&
         std::fflush(file->get()) == 0;
}

void error(const std::string& message) { std::fprintf(stderr, "tabc: error: %s\n", message.c_str()); }

// Messages from compile_source are printed even when a table still comes back. The result is false
// only when no table is returned or a file cannot be read or written. The output is named after
// the table's own file name, not the source's.
bool compile(const std::string& source, const std::string& dir) {
  auto text = read_file(source);
  if (!text) {
    error("'" + source + "': cannot be read");
    return false;
  }
  pmsi::tabc::CompileResult r = pmsi::tabc::compile_source(source, *text);
  for (const std::string& e : r.errors) error(e);
  if (!r.table) return false;
  std::string path = pmsi::join(dir, r.table->file_name);
  std::string_view bytes(reinterpret_cast<const char*>(r.table->bytes.data()), r.table->bytes.size());
  if (!write_file(path, bytes)) {
    error("'" + path + "': cannot be written");
    return false;
  }
  return true;
}

// The file name picks the table kind inside dump_table. With an empty dir the text goes to stdout;
// otherwise the name loses its directory and extension, e.g. "tables/x.bin" gives DIR/x.txt.
bool dump(const std::string& table, const std::string& dir) {
  auto bytes = read_file(table);
  if (!bytes) {
    error("'" + table + "': cannot be read");
    return false;
  }
  auto text = pmsi::tabc::dump_table(
      table, {reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()});
  if (!text) {
    error("'" + table + "': " + text.error());
    return false;
  }
  if (dir.empty()) return std::fwrite(text->data(), 1, text->size(), stdout) == text->size();
  // find_last_of returns npos when there is no separator, and npos + 1 wraps to 0, keeping the
  // whole name; rfind returning npos likewise keeps a name without a dot.
  std::string name = table.substr(table.find_last_of("/\\") + 1);
  std::string path = pmsi::join(dir, name.substr(0, name.rfind('.')) + ".txt");
  if (!write_file(path, *text)) {
    error("'" + path + "': cannot be written");
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (auto done = pmsi::answer_help_or_version(argc, argv, "tabc", kHelp)) return *done;
  // --dump may appear anywhere and applies to every file; a repeated -o keeps the last directory.
  bool dumping = false;
  std::string dir;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word == "--dump") dumping = true;
    else if (word == "-o" && i + 1 < argc) dir = argv[++i];
    else if (word == "-o") return pmsi::usage_error(stderr, "tabc", "dossier manquant après -o");
    else files.push_back(word);
  }
  if (files.empty()) return pmsi::usage_error(stderr, "tabc", dumping ? "aucune table à relire" : "aucune source à compiler");
  bool ok = true;
  // The call comes before "&& ok" so every file is still processed after a failure. Compiling
  // defaults to the current directory, while dumping keeps an empty dir to mean standard output.
  for (const std::string& f : files) ok = (dumping ? dump(f, dir) : compile(f, dir.empty() ? "." : dir)) && ok;
  return ok ? 0 : 1;
}
