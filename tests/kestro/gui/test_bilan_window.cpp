// The Bilan window on a Bilan filled by hand: what it shows, its table of
// codes and their records, its charts, the files it saves; and the main
// window's ways of opening it.
#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>
#include <QUrl>
#include <utility>

#include "kestro/frontend.h"
#include "kestro/gui/bilan_window.h"
#include "kestro/gui/launch_window.h"
#include "qt_common/file_dialog.h"
#include "qt_common/message_box.h"
#include "support.h"
#include "test_support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using kestro::Bilan;
using kestro::gui::BilanWindow;
using kestro::gui::LaunchWindow;
using pmsi::qt::FileDialog;
using pmsi::qt::MessageBox;

// From the table checks, the fields are the code, whether it blocks ("Oui"/"Non"), the field name
// and the description.
const kestro::CodeInfo kEntryDate{12, true, "Date d'entrée", "La date d'entrée est une date valide"};
const kestro::CodeInfo kUnit{40, false, "N° d'unité médicale", "L'unité médicale est renseignée"};
const kestro::CodeInfo kSex{7, true, "Sexe", "Le sexe vaut 1 ou 2"};

// Each code has a number, a count, a blocking flag, its CodeInfo or null, and the records kept. By
// count the order is 12 (30), 40 (15), 7 (10), 99 (2), 90496 (1), the order the table shows first.
Bilan sample(const fs::path& work_dir) {
  Bilan b;
  b.base = "demo";
  b.work_dir = work_dir.string();
  b.rhs_file = "/données/demo.txt";
  b.counts.rhs_read = 1200;
  b.counts.stays = 300;
  b.counts.weeks_grouped = 1100;
  b.counts.weeks_blocking = 40;
  b.counts.weeks_warning = 25;
  b.counts.format_errors = 3;
  b.counts.sequence_errors = 7;
  b.counts.same_grouping = 1000;
  b.counts.same_grouping_percent = 90.909;
  b.chained = true;
  b.etape1 = {280, 20};
  // The -1 reads as "non enregistré" in the summary, so etape2 shows "non enregistré / 5".
  b.etape2 = {-1, 5};
  // Each record is line, then three texts. The line is what a double-click passes on: 5 and 9 for
  // code 12.
  b.codes = {
      {12, 30, true, &kEntryDate, {{5, "0000012", "200101", "3102"}, {9, "0000020", "200102", "0000"}}},
      {40, 15, false, &kUnit, {{17, "0000031", "200103", ""}}},
      {7, 10, true, &kSex, {{21, "0000044", "200101", "3"}}},
      {99, 2, true, nullptr, {}},
      {90496, 1, true, nullptr, {}}};
  b.cms = {{"01", 500, 45.45}, {"08", 400, 36.36}, {"05", 200, 18.18}};
  b.ghjs = {{"0104", 300, 27.27}, {"0811", 120, 10.91}};
  b.differing_weeks = 12;
  b.differences = {{"1A23", "1A24", 12}};
  return b;
}

// Finds a named child of type W. A missing one marks the test failed and gives null.
template <class W>
W* child(QWidget& window, const char* name) {
  W* w = window.findChild<W*>(QString::fromLatin1(name));
  if (!w) ADD_FAILURE() << "no control " << name;
  return w;
}

// Formats as the window does, so expectations follow the thousands separator in use, e.g. 1200.
QString count(long long v) {
  return QString::fromStdString(kestro::format_count(v, kestro::thousands_separator()));
}

// Empty unless the chart holds one bar series with one set. Labels come from the horizontal
// category axis, e.g. {"01", 500} for cmChart.
std::vector<std::pair<QString, qreal>> bars(QWidget& w, const char* name) {
  std::vector<std::pair<QString, qreal>> out;
  QChart* chart = child<QChartView>(w, name)->chart();
  const auto series = chart->series();
  if (series.size() != 1) return out;
  auto* bar_series = qobject_cast<QBarSeries*>(series.front());
  if (!bar_series || bar_series->barSets().size() != 1) return out;
  QBarSet* set = bar_series->barSets().front();
  auto* axis = qobject_cast<QBarCategoryAxis*>(chart->axes(Qt::Horizontal).value(0));
  for (int i = 0; i < set->count(); ++i) out.emplace_back(axis ? axis->at(i) : QString(), set->at(i));
  return out;
}

// The codes as the table shows them now, top to bottom.
QStringList shown_codes(QTableView* table) {
  QStringList codes;
  for (int r = 0; r < table->model()->rowCount(); ++r) codes << table->model()->index(r, 0).data().toString();
  return codes;
}

// The row is counted in the view's model, after any sort or filter. twice adds a double-click
// after the single click.
void click_row(QTableView* table, int row, bool twice = false) {
  const QRect rect = table->visualRect(table->model()->index(row, 0));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, rect.center());
  if (twice) QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, rect.center());
}

// dir_ is declared before window_, so it exists when sample(dir_.path()) runs. The opener records
// (path, line) instead of starting a viewer.
class BilanWindowTest : public guitest::ScriptedDialogs {
 protected:
  pmsi::test::TempDir dir_;
  std::vector<std::pair<std::string, std::int64_t>> opened_;
  BilanWindow window_{sample(dir_.path()), [this](const std::string& path, std::int64_t line) {
                        opened_.emplace_back(path, line);
                      }};
};

// Counts of 1000 and above go through count() for their separator. outOfPeriod is never set in
// sample yet reads "non enregistré".
TEST_F(BilanWindowTest, SummaryShowsTheCountsAndWhatTheFilesDoNotSay) {
  window_.show();
  EXPECT_TRUE(window_.ready());
  EXPECT_EQ(window_.windowTitle(), "Bilan du traitement - demo");
  EXPECT_EQ(child<QLabel>(window_, "bilanHeading")->text(), "Bilan du traitement demo");
  const std::pair<const char*, QString> cases[] = {
      {"rhsRead", count(1200)}, {"stays", "300"},        {"weeksGrouped", count(1100)},
      {"weeksBlocking", "40"},  {"weeksWarning", "25"},  {"outOfPeriod", "non enregistré"},
      {"formatErrors", "3"},    {"sequenceErrors", "7"}, {"sameGrouping", count(1000) + " (90,91 %)"},
      {"differingWeeks", "12"}, {"etape1", "280 / 20"},  {"etape2", "non enregistré / 5"},
  };
  for (const auto& [name, text] : cases) EXPECT_EQ(child<QLabel>(window_, name)->text(), text) << name;
  // The Bilan was given whole, so there is no reading to show progress for.
  EXPECT_FALSE(child<QProgressBar>(window_, "readingProgress")->isVisible());
}

TEST_F(BilanWindowTest, TableAndChartsHoldTheModelsFigures) {
  auto* table = child<QTableView>(window_, "codesTable");
  // Most frequent first; an unknown code still has its row.
  // A week the grouping refused reads as its GHJ and return code.
  EXPECT_EQ(shown_codes(table), QStringList({"12", "40", "7", "99", "904-96"}));
  const QAbstractItemModel* m = table->model();
  EXPECT_EQ(m->index(0, 1).data().toLongLong(), 30);
  EXPECT_EQ(m->index(0, 2).data().toString(), "Oui");
  EXPECT_EQ(m->index(0, 3).data().toString(), "Date d'entrée");
  EXPECT_EQ(m->index(0, 4).data().toString(), "La date d'entrée est une date valide");
  EXPECT_EQ(m->index(1, 2).data().toString(), "Non");
  // Row 3 is code 99, which has no CodeInfo. Row 4 still shows "Oui" from the entry's own blocking
  // flag.
  EXPECT_EQ(m->index(3, 4).data().toString(), "Code inconnu");
  EXPECT_EQ(m->index(4, 2).data().toString(), "Oui");

  using Bars = std::vector<std::pair<QString, qreal>>;
  // Bars in the order of b.cms, not sorted by label.
  EXPECT_EQ(bars(window_, "cmChart"), (Bars{{"01", 500}, {"08", 400}, {"05", 200}}));
  // Blocking codes only: 40 is a warning.
  EXPECT_EQ(bars(window_, "codesChart"), (Bars{{"12", 30}, {"7", 10}, {"99", 2}, {"904-96", 1}}));
  // One row per entry of b.differences: read grouping, computed grouping, weeks.
  const QAbstractItemModel* differences = child<QTableView>(window_, "differencesTable")->model();
  ASSERT_EQ(differences->rowCount(), 1);
  EXPECT_EQ(differences->index(0, 0).data().toString(), "1A23");
  EXPECT_EQ(differences->index(0, 1).data().toString(), "1A24");
  EXPECT_EQ(differences->index(0, 2).data().toLongLong(), 12);
}

TEST_F(BilanWindowTest, FilterAndSortWork) {
  auto* table = child<QTableView>(window_, "codesTable");
  auto* filter = child<QLineEdit>(window_, "filter");
  // Each filter text and the codes left showing, in the count order.
  const std::pair<const char*, QStringList> cases[] = {
      {"DATE", {"12"}},               // field, any case
      {"médicale", {"40"}},           // field
      {"1 ou 2", {"7"}},              // description
      {"inconnu", {"99", "904-96"}},  // the unknown codes' word
      {"non", {"40"}},                // the blocking column
      {"904-", {"904-96"}},           // the code as shown
      {"zzz", {}},
      {"", {"12", "40", "7", "99", "904-96"}},
  };
  for (const auto& [text, codes] : cases) {
    filter->setText(QString::fromUtf8(text));
    // Applies at once on setText, with no other event needed.
    EXPECT_EQ(shown_codes(table), codes) << text;
  }
  // By number, not by text: 7 comes before 12, 904-96 after 99.
  table->sortByColumn(0, Qt::AscendingOrder);
  EXPECT_EQ(shown_codes(table), QStringList({"7", "12", "40", "99", "904-96"}));
  // Ascending count: 1, 2, 10, 15, 30.
  table->sortByColumn(1, Qt::AscendingOrder);
  EXPECT_EQ(shown_codes(table), QStringList({"904-96", "99", "7", "40", "12"}));
}

TEST_F(BilanWindowTest, ACodeListsItsRecordsAndADoubleClickOpensTheSortedFileAtTheLine) {
  window_.show();
  auto* table = child<QTableView>(window_, "codesTable");
  auto* records = child<QTableView>(window_, "recordsTable");
  EXPECT_EQ(records->model()->rowCount(), 0);

  table->sortByColumn(0, Qt::AscendingOrder);  // 7 12 40 99: the click follows the sorted row
  // After the sort, row 1 is code 12, whose two records fill the list.
  click_row(table, 1);
  ASSERT_EQ(records->model()->rowCount(), 2);
  const QAbstractItemModel* m = records->model();
  EXPECT_EQ(m->index(0, 0).data().toLongLong(), 5);
  EXPECT_EQ(m->index(0, 1).data().toString(), "0000012");
  EXPECT_EQ(m->index(0, 2).data().toString(), "200101");
  EXPECT_EQ(m->index(0, 3).data().toString(), "3102");
  // 2 of its 30 records are kept.
  EXPECT_TRUE(child<QLabel>(window_, "recordsLabel")->text().contains("les 2 premiers sur 30"));

  // The grouper numbers the lines of the transcoded sorted file; the sorted
  // file stands in for it when it is gone.
  click_row(records, 1, true);
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], std::make_pair((dir_.path() / "$$$in.srt").string(), std::int64_t{9}));
  guitest::write_bytes(dir_.path() / "$$$in.srt.recod", "x\r\n");
  click_row(records, 0, true);
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_EQ(opened_[1], std::make_pair((dir_.path() / "$$$in.srt.recod").string(), std::int64_t{5}));

  // Another code replaces the list.
  click_row(table, 0);
  ASSERT_EQ(records->model()->rowCount(), 1);
  EXPECT_EQ(records->model()->index(0, 3).data().toString(), "3");
  // A code whose records the files do not give has an empty list, not "the first 0".
  click_row(table, 3);
  EXPECT_EQ(records->model()->rowCount(), 0);
  EXPECT_FALSE(child<QLabel>(window_, "recordsLabel")->text().contains("premiers"));
}

// The images of the page, decoded.
std::vector<QImage> page_images(const std::string& html) {
  std::vector<QImage> images;
  static const QRegularExpression data_uri(R"(data:image/png;base64,([A-Za-z0-9+/=]+))");
  auto it = data_uri.globalMatch(QString::fromStdString(html));
  while (it.hasNext())
    images.push_back(QImage::fromData(QByteArray::fromBase64(it.next().captured(1).toLatin1()), "PNG"));
  return images;
}

TEST_F(BilanWindowTest, SavesTheCsvAndASelfContainedHtmlPage) {
  const fs::path csv = dir_.path() / "bilan.csv", html = dir_.path() / "bilan.html";
  // The scripted dialog returns this name for the next file dialog instead of asking.
  FileDialog::setNextFileName(csv.string());
  QTest::mouseClick(child<QPushButton>(window_, "saveCsvButton"), Qt::LeftButton);
  FileDialog::setNextFileName(html.string());
  QTest::mouseClick(child<QPushButton>(window_, "saveHtmlButton"), Qt::LeftButton);

  ASSERT_EQ(FileDialog::log().size(), 2u);
  EXPECT_EQ(FileDialog::log()[0].title, "Enregistrer le bilan (CSV)");
  // Proposed names are the base plus .bilan.csv or .bilan.html, in the Bilan's work folder.
  EXPECT_EQ(FileDialog::log()[0].initial_name, "demo.bilan.csv");
  EXPECT_EQ(FileDialog::log()[0].start_dir, dir_.path().string());
  EXPECT_EQ(FileDialog::log()[1].initial_name, "demo.bilan.html");
  EXPECT_TRUE(message_texts().empty());

  ASSERT_TRUE(fs::exists(csv));
  // The saved CSV is byte for byte what bilan_csv makes of the window's Bilan.
  EXPECT_EQ(guitest::read_bytes(csv), kestro::bilan_csv(window_.bilan()));

  const std::string page = guitest::read_bytes(html);
  EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
  for (const char* piece :
       {"<meta charset=\"utf-8\">", "<title>Bilan du traitement demo</title>", "background:#80ff80",
        "/données/demo.txt", "non enregistré", "La date d'entrée est une date valide", "Code inconnu",
        "Semaines par CM", "<td>0104</td>", "<td>1A23</td><td>1A24</td>", "<td class=\"n\">904-96</td>",
        "90,91", "280 / 20"})
    EXPECT_NE(page.find(piece), std::string::npos) << piece;
  EXPECT_NE(page.find(count(1200).toStdString()), std::string::npos);
  // Self-contained and script-free: the two charts travel inside the page as PNG images wider than
  // 300 px.
  EXPECT_EQ(page.find("<script"), std::string::npos);
  const auto images = page_images(page);
  ASSERT_EQ(images.size(), 2u);
  for (const QImage& image : images) {
    EXPECT_FALSE(image.isNull());
    EXPECT_GT(image.width(), 300);
  }
  // The state label names the saved file.
  EXPECT_NE(child<QLabel>(window_, "bilanState")->text().indexOf("bilan.html"), -1);
}

TEST_F(BilanWindowTest, CancelSavesNothingAndAFailureIsSaid) {
  // No name is scripted, so the dialog is cancelled: no file is written and no message is shown.
  QTest::mouseClick(child<QPushButton>(window_, "saveCsvButton"), Qt::LeftButton);  // cancelled
  EXPECT_TRUE(fs::is_empty(dir_.path()));
  EXPECT_TRUE(message_texts().empty());

  // The parent folder does not exist, so the write fails.
  const fs::path nowhere = dir_.path() / "absent" / "bilan.html";
  FileDialog::setNextFileName(nowhere.string());
  QTest::mouseClick(child<QPushButton>(window_, "saveHtmlButton"), Qt::LeftButton);
  ASSERT_EQ(MessageBox::log().size(), 1u);
  // The message starts with the path and " : ", followed by the reason.
  EXPECT_EQ(MessageBox::log()[0].text.rfind("Impossible d'enregistrer " + nowhere.string() + " : ", 0), 0u)
      << MessageBox::log()[0].text;
  EXPECT_EQ(MessageBox::log()[0].icon, pmsi::Icon::stop);
  EXPECT_FALSE(fs::exists(nowhere));
}

// Appended to a copy of the saved page, run by the browser once the page is
// laid out: what the page shows, as JSON, percent-encoded into one element
// that --dump-dom prints (the serializer would escape the text otherwise).
// Per table: its heading, whether it is drawn, its rows' cells as rendered
// text. Per image: its caption, its decoded size, its drawn size, and the
// number of colours its pixels hold (a chart drawn, not a blank square).
constexpr char kPageProbe[] = R"(<script>
addEventListener('load', () => {
  const drawn = e => { const r = e.getBoundingClientRect(); return r.width > 0 && r.height > 0; };
  const tables = [...document.querySelectorAll('table')].map(t => {
    let h = t.previousElementSibling;
    while (h && h.tagName !== 'H2') h = h.previousElementSibling;
    return {heading: h ? h.innerText : '', drawn: drawn(t),
            rows: [...t.rows].map(r => [...r.cells].map(c => c.innerText))};
  });
  const images = [...document.images].map(img => {
    const c = document.createElement('canvas');
    c.width = img.naturalWidth; c.height = img.naturalHeight;
    const g = c.getContext('2d');
    g.drawImage(img, 0, 0);
    const colours = new Set();
    const d = c.width ? g.getImageData(0, 0, c.width, c.height).data : [];
    for (let i = 0; i < d.length; i += 4) colours.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
    const r = img.getBoundingClientRect();
    return {alt: img.alt, width: img.naturalWidth, height: img.naturalHeight,
            shownWidth: r.width, shownHeight: r.height, colours: colours.size};
  });
  const out = document.createElement('pre');
  out.id = 'probe';
  out.textContent = encodeURIComponent(JSON.stringify(
      {charset: document.characterSet, title: document.title, tables, images}));
  document.body.append(out);
});
</script>)";

// The page's rendering by a headless Chromium: its probe's JSON, or an empty
// object when the browser said nothing of it (the reason in *error).
QJsonObject rendered(const QString& browser, const fs::path& page, const fs::path& profile, QString* error) {
  // Runs Chromium headless on the page; --dump-dom prints the DOM after load, with the probe's
  // element in it.
  QProcess run;
  // --no-sandbox: the tests run as root in CI, where Chromium refuses its
  // sandbox; the page is the test's own.
  run.start(browser, {"--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                      "--user-data-dir=" + QString::fromStdString(profile.string()), "--dump-dom",
                      QUrl::fromLocalFile(QString::fromStdString(page.string())).toString()});
  // Two minutes at most. On a timeout the process is killed and waited for before returning.
  if (!run.waitForFinished(120'000)) {
    *error = "no answer: " + run.errorString();
    run.kill();
    run.waitForFinished();
    return {};
  }
  const QString dom = QString::fromUtf8(run.readAllStandardOutput());
  // encodeURIComponent leaves no "<" in the text, so [^<]* takes the probe's output whole.
  static const QRegularExpression probe(R"(<pre id="probe">([^<]*)</pre>)");
  const auto match = probe.match(dom);
  if (!match.hasMatch()) {
    *error = "no probe in the page (exit " + QString::number(run.exitCode()) + "): " +
             QString::fromUtf8(run.readAllStandardError()).right(2000);
    return {};
  }
  // JSON that fails to parse gives an empty object, which the caller's isEmpty check reports.
  return QJsonDocument::fromJson(QUrl::fromPercentEncoding(match.captured(1).toLatin1()).toUtf8()).object();
}

// The first table whose nearest preceding h2 reads heading. Otherwise the test is marked failed
// and an empty object is returned.
QJsonObject table_under(const QJsonObject& page, const QString& heading) {
  for (const QJsonValue t : page["tables"].toArray())
    if (t["heading"].toString() == heading) return t.toObject();
  ADD_FAILURE() << "no table under " << heading.toStdString();
  return {};
}

// Every row, header rows included, as the cells' rendered text.
std::vector<QStringList> rows_of(const QJsonObject& table) {
  std::vector<QStringList> rows;
  for (const QJsonValue r : table["rows"].toArray()) {
    QStringList cells;
    for (const QJsonValue c : r.toArray()) cells << c.toString();
    rows.push_back(cells);
  }
  return rows;
}

TEST_F(BilanWindowTest, TheHtmlPageOpensInAHeadlessBrowser) {
  QString browser;
  // Takes the first name found on PATH.
  for (const char* name : {"chromium", "chromium-browser"})
    if (browser = QStandardPaths::findExecutable(name); !browser.isEmpty()) break;
  // CI installs Chromium (scripts/setup): there its absence is a fault.
  if (browser.isEmpty() && qEnvironmentVariable("CI") == "true") FAIL() << "no Chromium installed";
  if (browser.isEmpty()) GTEST_SKIP() << "no Chromium installed";
  const fs::path html = dir_.path() / "bilan.html", probed = dir_.path() / "probed.html";
  FileDialog::setNextFileName(html.string());
  QTest::mouseClick(child<QPushButton>(window_, "saveHtmlButton"), Qt::LeftButton);
  std::string page = guitest::read_bytes(html);
  // Inserted before the last </body>, so the probe sits in the body and runs once the page has
  // loaded.
  const auto body_end = page.rfind("</body>");
  ASSERT_NE(body_end, std::string::npos);
  // Written to a second file; bilan.html stays as the window saved it.
  guitest::write_bytes(probed, page.insert(body_end, kPageProbe));

  QString error;
  // A profile inside the temp folder, so the browser neither reads nor keeps a profile elsewhere.
  const QJsonObject shown = rendered(browser, probed, dir_.path() / "profile", &error);
  ASSERT_FALSE(shown.isEmpty()) << error.toStdString();
  EXPECT_EQ(shown["charset"].toString(), "UTF-8");
  EXPECT_EQ(shown["title"].toString(), "Bilan du traitement demo");

  // Every table drawn, and what its cells read as the browser lays them out.
  const QJsonArray tables = shown["tables"].toArray();
  // Counts, codes, CM, GHJ and differences.
  EXPECT_EQ(tables.size(), 5);
  for (const QJsonValue t : tables) EXPECT_TRUE(t["drawn"].toBool()) << t["heading"].toString().toStdString();
  // The browser renders a no-break space before each %.
  const QString pct = QString::fromUtf8("\u00a0%");
  using Rows = std::vector<QStringList>;
  const auto counts = rows_of(table_under(shown, "Chiffres du traitement"));
  // The counts table has no header row: its 12 rows are the window's 12 summary lines, so [8] is
  // the same-grouping line.
  ASSERT_EQ(counts.size(), 12u);
  EXPECT_EQ(counts[0].value(1), count(1200));
  EXPECT_EQ(counts[5].value(1), "non enregistré");
  EXPECT_EQ(counts[8].value(1), count(1000) + " (90,91" + pct + ")");
  EXPECT_EQ(counts[10].value(1), "280 / 20");
  const auto codes = rows_of(table_under(shown, "Erreurs par code"));
  // One header row plus the five codes.
  ASSERT_EQ(codes.size(), 6u);
  EXPECT_EQ(codes[0], QStringList({"Code", "Nombre", "Bloquant", "Champ", "Description"}));
  EXPECT_EQ(codes[1], QStringList({"12", "30", "Oui", "Date d'entrée", "La date d'entrée est une date valide"}));
  EXPECT_EQ(codes[5], QStringList({"904-96", "1", "Oui", "", "Code inconnu"}));
  EXPECT_EQ(rows_of(table_under(shown, "Semaines par CM")),
            (Rows{{"CM", "Semaines", "% des semaines groupées"},
                  {"01", "500", "45,45" + pct},
                  {"08", "400", "36,36" + pct},
                  {"05", "200", "18,18" + pct}}));
  EXPECT_EQ(rows_of(table_under(shown, "GHJ les plus fréquents")),
            (Rows{{"GHJ", "Semaines", "% des semaines groupées"}, {"0104", "300", "27,27" + pct}, {"0811", "120", "10,91" + pct}}));
  EXPECT_EQ(rows_of(table_under(shown, "Différences de groupage")),
            (Rows{{"Groupage lu", "Groupage calculé", "Semaines"}, {"1A23", "1A24", "12"}}));

  // Both charts decoded, drawn on the page, and holding a drawing.
  const QJsonArray images = shown["images"].toArray();
  ASSERT_EQ(images.size(), 2);
  EXPECT_EQ(images[0]["alt"].toString(), "Semaines par CM");
  EXPECT_EQ(images[1]["alt"].toString(), "Erreurs bloquantes par code");
  for (const QJsonValue image : images) {
    const std::string alt = image["alt"].toString().toStdString();
    EXPECT_GT(image["width"].toInt(), 300) << alt;
    EXPECT_GT(image["height"].toInt(), 100) << alt;
    EXPECT_GT(image["shownWidth"].toDouble(), 100) << alt;
    EXPECT_GT(image["shownHeight"].toDouble(), 50) << alt;
    // At least three colours, so the PNG holds a drawing, not a blank square.
    EXPECT_GE(image["colours"].toInt(), 3) << alt;
  }
}

// An empty folder holds no Bilan files. The test accepts either outcome and checks that the window
// agrees with the bool that finished carries.
TEST(BilanReading, ReadsOffTheGuiThreadAndEndsWithTheBilanOrItsReason) {
  pmsi::test::TempDir dir;
  BilanWindow w(dir.path().string(), "demo", {});
  QSignalSpy finished(&w, &BilanWindow::finished);
  w.show();
  ASSERT_TRUE(guitest::wait_until([&] { return finished.count() == 1; }));
  EXPECT_FALSE(child<QProgressBar>(w, "readingProgress")->isVisible());
  // The bool of the first emission of finished.
  const bool ok = finished.front().front().toBool();
  EXPECT_EQ(w.ready(), ok);
  EXPECT_EQ(child<QPushButton>(w, "saveCsvButton")->isEnabled(), ok);
  if (!ok) {
    EXPECT_FALSE(child<QLabel>(w, "bilanState")->text().isEmpty());
  }
  // A window closed while it reads stops the reading and goes quietly.
  auto* closed = new BilanWindow(dir.path().string(), "demo", {});
  closed->close();
  delete closed;
}

TEST(ViewerAtLine, EditorsThatTakeALineGetIt) {
  // vim, nano and gedit take +N whatever the folder, case or .exe suffix. Other names get nothing,
  // vimx included, so the match is on the whole name.
  const std::pair<const char*, std::vector<std::string>> cases[] = {{"/usr/bin/vim", {"+42"}},
                                                                    {"nano", {"+42"}},
                                                                    {"/opt/bin/GEDIT", {"+42"}},
                                                                    {"C:\\bin\\vim.exe", {"+42"}},
                                                                    {"xdg-open", {}},
                                                                    {"notepad", {}},
                                                                    {"write", {}},
                                                                    {"/usr/bin/vimx", {}}};
  for (const auto& [viewer, arguments] : cases)
    EXPECT_EQ(kestro::viewer_line_arguments(viewer, 42), arguments) << viewer;
  EXPECT_TRUE(kestro::viewer_line_arguments("vim", 0).empty());
}

class BilanFromTheMainWindow : public guitest::ScriptedDialogs {
 protected:
  guitest::ProgramDir prog_;
  guitest::RecordingProcesses processes_;
};

TEST_F(BilanFromTheMainWindow, VisualiserOffersTheBilanOfTheLastLaunch) {
  LaunchWindow w(prog_.path().string(), processes_);
  w.show();
  auto* menu = child<QMenu>(w, "mnuex_vis");
  ASSERT_FALSE(menu->actions().isEmpty());
  // The Bilan entry is the last action of the Visualiser menu.
  QAction* entry = menu->actions().back();
  EXPECT_EQ(entry->text(), "Bilan du traitement");

  // No launch yet, and none in the working folder.
  entry->trigger();
  EXPECT_EQ(w.bilanWindow(), nullptr);
  ASSERT_EQ(message_texts().size(), 1u);
  EXPECT_EQ(message_texts()[0],
            "Aucun traitement dans le dossier de travail : lancez d'abord un traitement.");

  // A base name is enough for the entry to open a window, which reads on its own.
  w.frontend().state().base_name = "demo";
  entry->trigger();
  BilanWindow* first = w.bilanWindow();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->windowModality(), Qt::NonModal);
  EXPECT_EQ(first->windowTitle(), "Bilan du traitement - demo");
  // Chosen again: read again, in a window of its own.
  entry->trigger();
  EXPECT_NE(w.bilanWindow(), nullptr);
  // Waits until a single BilanWindow child remains, so the earlier window does not stay beside the
  // new one.
  EXPECT_TRUE(guitest::wait_until([&] { return w.findChildren<BilanWindow*>().size() == 1; }));
}

TEST_F(BilanFromTheMainWindow, ARecordOpensInTheViewerAtItsLine) {
  // A viewer that takes "+N", named as KESTRO_VIEWER names it.
  const fs::path viewer = prog_.path() / "vim";
  guitest::write_bytes(viewer, "#!/bin/sh\n");
  ::setenv("KESTRO_VIEWER", viewer.c_str(), 1);
  // The variable is set only while the window is built, so the viewer is chosen at construction.
  LaunchWindow w(prog_.path().string(), processes_);
  ::unsetenv("KESTRO_VIEWER");
  const fs::path sorted = prog_.wks() / "$$$in.srt";
  guitest::write_bytes(sorted, "x\r\n");
  w.frontend().show(sorted.string(), 9);
  w.frontend().show((prog_.wks() / "absent").string(), 9);
  // The absent file starts nothing; it adds only the message.
  ASSERT_EQ(processes_.started().size(), 1u);
  EXPECT_EQ(processes_.started()[0], (std::vector<std::string>{viewer.string(), "+9", sorted.string()}));
  EXPECT_EQ(message_texts(), std::vector<std::string>{"Fichier non trouvé"});
}

}  // namespace
