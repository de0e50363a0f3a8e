// The Bilan as one HTML page that a person can keep, mail or print: nothing
// outside it (style inline, charts as data: URIs), in the window's green.
#include <QByteArray>
#include <QString>
#include <charconv>
#include <tuple>

#include "kestro/frontend.h"
#include "kestro/gui/bilan_window.h"
#include "kestro/platform.h"
#include "kestro/texts.h"

namespace kestro::gui {

using namespace bilan_texts;

namespace {

// Inline CSS for the page's head. The td.n rule right-aligns the cells that Page::number writes,
// the even-row rule tints every second row of each table, and the print rule drops the header's
// background colour.
constexpr char kStyle[] =
    "body{font-family:Verdana,'DejaVu Sans',Arial,sans-serif;font-size:14px;margin:0;"
    "background:#f4fff4;color:#000}"
    "header{background:#80ff80;padding:12px 24px;border-bottom:2px solid #008000}"
    "h1{margin:0;font-size:22px}"
    "header p{margin:4px 0 0 0}"
    "main{padding:8px 24px 24px 24px}"
    "h2{font-size:17px;color:#005000;border-bottom:1px solid #008000;margin-top:24px}"
    "table{border-collapse:collapse;margin:6px 0}"
    "th,td{border:1px solid #7fbf7f;padding:3px 8px;text-align:left;vertical-align:top}"
    "th{background:#80ff80}"
    "td.n{text-align:right;white-space:nowrap}"
    "tr:nth-child(even) td{background:#ecffec}"
    "img{border:1px solid #7fbf7f;margin:6px 12px 6px 0;max-width:100%}"
    "@media print{header{background:none}}";

// Replaces the four characters that could end a tag, start an entity or close a double-quoted
// attribute. A file name such as a<b&c comes out as a&lt;b&amp;c; every other byte, including the
// bytes of multibyte UTF-8, is copied unchanged.
std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

namespace {

// A negative value is the model's mark for a figure that was not recorded, so -1 prints
// kNotRecorded's text rather than a number. Zero and above go to format_count with the platform's
// thousands separator.
std::string count(std::int64_t value) {
  if (value < 0) return kNotRecorded;
  return format_count(value, thousands_separator());
}

// With the point of any locale: the window's process runs in the user's.
std::string percent(double value) {
  char buf[32];
  // Two fixed decimals, then the point becomes a comma: 87.5 gives "87.50", then "87,50", followed
  // by the percent suffix.
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 2);
  std::string s(buf, ec == std::errc() ? end : buf);
  for (char& c : s)
    if (c == '.') c = ',';
  return s + "\xC2\xA0%";
}

// Accumulates the whole page in one string. heading, table, cell and number escape their text, but
// line appends raw HTML, so callers escape whatever they pass to it. Each table and row must be
// closed with end_table and end_row.
class Page {
 public:
  void heading(const char* title) { out_ += "<h2>" + escape(title) + "</h2>\n"; }
  void table(std::initializer_list<const char*> columns) {
    out_ += "<table><tr>";
    for (const char* c : columns) out_ += "<th>" + escape(c) + "</th>";
    out_ += "</tr>\n";
  }
  void row() { out_ += "<tr>"; }
  void cell(const std::string& text) { out_ += "<td>" + escape(text) + "</td>"; }
  void number(const std::string& text) { out_ += "<td class=\"n\">" + escape(text) + "</td>"; }
  void end_row() { out_ += "</tr>\n"; }
  void end_table() { out_ += "</table>\n"; }
  void line(const std::string& html) { out_ += html + "\n"; }
  // One two-cell row: the caption on the left and the value right-aligned. It is used inside a
  // table opened without a header row.
  void pair(const char* caption, const std::string& value) {
    row();
    cell(caption);
    number(value);
    end_row();
  }
  // Returned by reference so that bilan_html can move the finished string out instead of copying
  // it.
  std::string& text() { return out_; }

 private:
  std::string out_;
};

// Embeds the PNG as base64 in a data: URI, so the saved page needs no companion file. An empty
// array gives an img whose data is empty.
std::string image(const QByteArray& png, const char* alt) {
  return "<img alt=\"" + escape(alt) + "\" src=\"data:image/png;base64," + png.toBase64().toStdString() +
         "\">";
}

}  // namespace

// Writes the head, the counts, the charts, the codes, the CM and GHJ shares and the differences,
// in that order. kBilanHeading's %1 is filled with the base name, and the result serves as both
// the title and the h1.
std::string bilan_html(const Bilan& b, const QByteArray& cm_chart_png, const QByteArray& codes_chart_png) {
  const std::string title =
      QString::fromUtf8(kBilanHeading).arg(QString::fromStdString(b.base)).toStdString();
  Page p;
  p.line("<!DOCTYPE html>\n<html lang=\"fr\">\n<head>\n<meta charset=\"utf-8\">\n<title>" + escape(title) +
         "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n<header>\n<h1>" + escape(title) +
         "</h1>");
  // The RHS file and the work directory appear in the header only when the Bilan carries them.
  if (!b.rhs_file.empty()) p.line("<p>" + escape(kHtmlRhsFile) + " : " + escape(b.rhs_file) + "</p>");
  if (!b.work_dir.empty()) p.line("<p>" + escape(kHtmlWorkDir) + " : " + escape(b.work_dir) + "</p>");
  p.line("</header>\n<main>");

  const BilanCounts& c = b.counts;
  p.heading(kHtmlCounts);
  // The counts table is opened raw, with no header row, because it holds only the caption/value
  // rows that pair writes.
  p.line("<table>");
  p.pair(kRhsRead, count(c.rhs_read));
  p.pair(kStays, count(c.stays));
  p.pair(kWeeksGrouped, count(c.weeks_grouped));
  p.pair(kWeeksBlocking, count(c.weeks_blocking));
  p.pair(kWeeksWarning, count(c.weeks_warning));
  p.pair(kOutOfPeriod, count(c.out_of_period));
  p.pair(kFormatErrors, count(c.format_errors));
  p.pair(kSequenceErrors, count(c.sequence_errors));
  // With 1200 identical weeks at 87.5 percent, the cell reads the count followed by "(87,50 …)". A
  // negative count shows only the not-recorded text, with no percentage.
  p.pair(kSameGrouping, c.same_grouping < 0
                            ? count(c.same_grouping)
                            : count(c.same_grouping) + " (" + percent(c.same_grouping_percent) + ")");
  p.pair(kDifferingWeeks, count(b.differing_weeks));
  // The two chaining rows appear only for a chained launch, each written as linked / not linked.
  if (b.chained) {
    p.pair(kEtape1, count(b.etape1.linked) + " / " + count(b.etape1.not_linked));
    p.pair(kEtape2, count(b.etape2.linked) + " / " + count(b.etape2.not_linked));
  }
  p.end_table();

  p.heading(kHtmlCharts);
  p.line("<p>" + image(cm_chart_png, kCmChartTitle) + image(codes_chart_png, kCodesChartTitle) + "</p>");

  p.heading(kHtmlCodes);
  if (b.codes.empty()) {
    p.line(std::string("<p>") + kHtmlNone + "</p>");
  } else {
    p.table({kColCode, kColCount, kColBlocking, kColField, kColDescription});
    for (const BilanCode& code : b.codes) {
      p.row();
      p.number(code_label(code.code));
      p.number(count(code.count));
      p.cell(code.blocking ? kYes : kNo);
      // A code without info gets an empty field and kUnknownCode as its description.
      p.cell(code.info ? std::string(code.info->field) : std::string());
      p.cell(code.info ? std::string(code.info->description) : std::string(kUnknownCode));
      p.end_row();
    }
    p.end_table();
  }

  // Iterates over pointers to b.cms and b.ghjs so the vectors are not copied. Both sections get
  // the same heading, the "Aucune." text when empty, or a three-column table.
  for (const auto& [heading, column, shares] :
       {std::tuple{kHtmlCms, kColCm, &b.cms}, std::tuple{kHtmlGhjs, kColGhj, &b.ghjs}}) {
    p.heading(heading);
    if (shares->empty()) {
      p.line(std::string("<p>") + kHtmlNone + "</p>");
      continue;
    }
    p.table({column, kColWeeks, kColPercent});
    for (const BilanShare& s : *shares) {
      p.row();
      p.cell(s.key);
      p.number(count(s.weeks));
      p.number(percent(s.percent));
      p.end_row();
    }
    p.end_table();
  }

  p.heading(kHtmlDifferences);
  // The count of differing weeks is always printed; the table of read/computed pairs follows only
  // when the list is not empty.
  p.line("<p>" + escape(kDifferingWeeks) + " : " + escape(count(b.differing_weeks)) + "</p>");
  if (!b.differences.empty()) {
    p.table({kColRead, kColComputed, kColWeeks});
    for (const BilanDifference& d : b.differences) {
      p.row();
      p.cell(d.read);
      p.cell(d.computed);
      p.number(count(d.weeks));
      p.end_row();
    }
    p.end_table();
  }
  p.line("</main>\n</body>\n</html>");
  return std::move(p.text());
}

}  // namespace kestro::gui
