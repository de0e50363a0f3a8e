// Source lines, directives, the byte builder and the compile entry point.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "common/paths.h"
#include "common/table_sum.h"
#include "formats/tables.h"
#include "source.h"

namespace pmsi::tabc {
namespace detail {

// Splits the text at each newline and numbers the lines from 1, blank and comment-only lines
// included, so numbers in messages match the editor. Everything from '#' to the end of a line is
// dropped, and the rest is cut into whitespace-separated tokens. A line is kept only if it has a
// token or a label. For example, "top: 12 ab # x" gives label "top" with tokens "12" and "ab".
std::vector<Line> split_lines(std::string_view text) {
  std::vector<Line> lines;
  int number = 0;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    // When there is no newline, end is npos: this substr takes the whole rest and text becomes
    // empty, which ends the loop. So a last line without '\n' is still read.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++number;
    raw = raw.substr(0, raw.find('#'));
    Line line;
    line.number = number;
    std::size_t i = 0;
    while (i < raw.size()) {
      while (i < raw.size() && std::isspace(static_cast<unsigned char>(raw[i]))) ++i;
      std::size_t start = i;
      while (i < raw.size() && !std::isspace(static_cast<unsigned char>(raw[i]))) ++i;
      if (i > start) line.tokens.emplace_back(raw.substr(start, i - start));
    }
    // A label needs at least one character before the colon. A lone ":" stays an ordinary token.
    if (!line.tokens.empty() && line.tokens[0].size() > 1 && line.tokens[0].back() == ':') {
      line.label = line.tokens[0].substr(0, line.tokens[0].size() - 1);
      line.tokens.erase(line.tokens.begin());
    }
    if (!line.tokens.empty() || !line.label.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

// Each message names the source and the line, and raises the count that compile_source checks
// before it accepts a table.
void Errors::at(int line, const std::string& message) {
  ++count_;
  out_.push_back("'" + source_ + "': line " + std::to_string(line) + ": " + message);
}

// Accepts only plain decimal digits: no sign, no spaces, at most nine of them. Nine digits top out
// at 999,999,999, which fits in 32 bits, so the running value cannot overflow before it is
// compared with max. Any failure gives nullopt.
std::optional<std::uint32_t> parse_number(std::string_view token, std::uint32_t max) {
  if (token.empty() || token.size() > 9) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : token) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
  }
  if (v > max) return std::nullopt;
  return v;
}

// Writes exactly width bytes. The text is cut if it is longer, and padded with spaces if it is
// shorter. For example, "ab" at width 4 gives 'a','b',' ',' '.
void ByteBuilder::text(std::string_view s, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) u8(i < s.size() ? static_cast<unsigned char>(s[i]) : ' ');
}

// Lays the header out field by field up to the layout offsets. The tag fills everything before the
// version, then the version field, then spaces up to the header value, which is written as a
// big-endian zero.
void ByteBuilder::file_header(std::string_view tag, std::string_view version) {
  text(tag, formats::table_layout::kVersionOffset);
  text(version, formats::table_layout::kVersionWidth);
  text("", formats::table_layout::kHeaderValueOffset - formats::table_layout::kVersionOffset - formats::table_layout::kVersionWidth);
  be32(0);
}

// Writes the name up to the record-size offset, one byte of record size, then big-endian length
// and start. The rest of the fixed-size section header is filled with zeros after the 4-byte start
// field.
void ByteBuilder::section_header(std::string_view name, std::uint32_t record, std::uint32_t length,
                                 std::uint32_t start) {
  text(name, formats::table_layout::kRecordSizeOffset);
  u8(record);
  be32(length);
  be32(start);
  zeros(formats::table_layout::kSectionHeaderSize - formats::table_layout::kSectionStartOffset - 4);
}

// The sum covers every byte written so far and is appended after them, so this must be the last
// call on the builder.
void ByteBuilder::trailer() {
  Sum4 sum = table_sum(std::span<const std::uint8_t>(bytes));
  bytes.insert(bytes.end(), sum.begin(), sum.end());
}

namespace {

// Returns true whenever the line starts with a directive word, even if an error was reported for
// it. That way a bad directive is never handed on as a record. Any other line returns false and
// becomes a record.
bool directive(const Line& line, TableKind kind, Directives& d, Errors& errors) {
  // A line that carries only a label has no tokens, so it is compared as an empty word.
  const std::string& word = line.tokens.empty() ? std::string() : line.tokens[0];
  if (word == "version") {
    if (kind == TableKind::geography) errors.at(line.number, "codegeog.tab carries no version");
    else if (line.tokens.size() != 2 || line.tokens[1].size() != 2)
      errors.at(line.number, "version must be two characters");
    else if (!d.version.empty())
      errors.at(line.number, "version given twice");
    else {
      d.version = line.tokens[1];
      d.version_line = line.number;
    }
    return true;
  }
  if (word == "record_size") {
    // The value is limited to 0..255. A count other than one argument, or a non-number, leaves n
    // empty.
    auto n = line.tokens.size() == 2 ? parse_number(line.tokens[1], 255) : std::nullopt;
    if (kind != TableKind::tree && kind != TableKind::diagnoses)
      errors.at(line.number, "record_size is only for the tree and the diagnoses");
    else if (!n)
      errors.at(line.number, "record_size must be a number");
    else
      d.record_size = *n;
    return true;
  }
  // Only the first line may name the table. compile_source skips that line, so any later "table"
  // is a duplicate.
  if (word == "table") {
    errors.at(line.number, "table given twice");
    return true;
  }
  return false;
}

}  // namespace
}  // namespace detail

// Drops any directory part (either slash) and lowercases the rest before comparing with the known
// file names. "x/Y.TAB" and "y.tab" therefore resolve alike, and a name matches only if
// file_name_of returns it in lowercase.
std::optional<TableKind> kind_of_file(std::string_view file_name) {
  std::size_t slash = file_name.find_last_of("/\\");
  if (slash != std::string_view::npos) file_name = file_name.substr(slash + 1);
  std::string lower(file_name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  for (TableKind k : {TableKind::tree, TableKind::diagnoses, TableKind::cdam, TableKind::ccam, TableKind::geography})
    if (lower == file_name_of(k)) return k;
  return std::nullopt;
}

const char* file_name_of(TableKind kind) {
  switch (kind) {
    case TableKind::tree: return formats::table_layout::kTreeFile;
    case TableKind::diagnoses: return formats::table_layout::kDiagnosisFile;
    case TableKind::cdam: return formats::table_layout::kCdamFile;
    case TableKind::ccam: return formats::table_layout::kCcamFile;
    case TableKind::geography: return formats::table_layout::kGeographyFile;
  }
  // Reached only for a value outside the enumeration.
  return "";
}

CompileResult compile_source(std::string_view source_name, std::string_view text) {
  using namespace detail;
  CompileResult result;
  Errors errors(source_name, result.errors);
  std::vector<Line> lines = split_lines(text);
  if (lines.empty() || lines[0].tokens.size() != 2 || lines[0].tokens[0] != "table" || !lines[0].label.empty()) {
    errors.at(lines.empty() ? 1 : lines[0].number, "the source must begin with \"table NAME\"");
    return result;
  }
  auto kind = kind_of_file(lines[0].tokens[1]);
  if (!kind) {
    errors.at(lines[0].number, "unknown table \"" + lines[0].tokens[1] + "\"");
    return result;
  }
  Directives d;
  std::vector<Line> records;
  // Directives may appear anywhere after the first line. Their relative order among the records
  // does not matter, because the records are collected separately.
  for (std::size_t i = 1; i < lines.size(); ++i)
    if (!directive(lines[i], *kind, d, errors)) records.push_back(lines[i]);
  // Reported at the table line, since no line of its own exists.
  if (*kind != TableKind::geography && d.version.empty()) errors.at(lines[0].number, "no version line");

  std::optional<Bytes> bytes;
  switch (*kind) {
    case TableKind::tree: bytes = compile_tree(records, d, errors); break;
    case TableKind::diagnoses: bytes = compile_diagnoses(records, d, errors); break;
    case TableKind::cdam: bytes = compile_cdam(records, d, errors); break;
    case TableKind::ccam: bytes = compile_ccam(records, d, errors); break;
    case TableKind::geography: bytes = compile_geography(records, d, errors); break;
  }
  // Any error, including one from a directive, withholds the table even when the per-kind compiler
  // returned bytes.
  if (bytes && !errors.any()) result.table = Compiled{*kind, file_name_of(*kind), std::move(*bytes)};
  return result;
}

Status compile_to_directory(std::string_view source_name, std::string_view text, std::string_view dir) {
  CompileResult r = compile_source(source_name, text);
  if (!r.table) {
    std::string all;
    // All messages are joined into one error, one per line, with no trailing newline.
    for (const std::string& e : r.errors) all += (all.empty() ? "" : "\n") + e;
    return Error{all};
  }
  std::string path = join(dir, r.table->file_name);
  auto file = open_file(path, "wb");
  if (!file) return Error{"'" + path + "': " + file.error()};
  const auto& b = r.table->bytes;
  // A short write or a failed flush are both reported, so a partly written table does not pass for
  // success.
  if (std::fwrite(b.data(), 1, b.size(), file->get()) != b.size() || std::fflush(file->get()) != 0)
    return Error{"'" + path + "': write failed"};
  return {};
}

}  // namespace pmsi::tabc
