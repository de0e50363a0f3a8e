/*
 * Shows a launch's Bilan in its own window: either read from the work directory on a worker
 * thread, or handed over ready-made. build() lays out the widgets once. showBilan then fills the
 * counts grid, the codes table behind a sort and filter proxy, the differences table and the two
 * bar charts, and only after that enables saving. Choosing a code lists its records;
 * double-clicking a record calls the open callback with the sorted RHS file and that record's
 * line. The worker reports progress and its result back to the GUI thread through queued_on.
 * cancel_ is shared with the worker, and the destructor joins it.
 */
#include "kestro/gui/bilan_window.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QBuffer>
#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGraphicsLayout>
#include <QGraphicsScene>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <utility>

#include "common/files.h"
#include "common/paths.h"
#include "kestro/frontend.h"
#include "kestro/gui/habits.h"
#include "kestro/texts.h"
#include "qt_common/file_dialog.h"
#include "qt_common/gui_thread.h"
#include "qt_common/message_box.h"
#include "window_style.h"

namespace kestro::gui {

using namespace detail;
using namespace bilan_texts;

namespace {

// Initial size; restore_place may replace it with the size kept from the last close.
constexpr int kWindowWidth = 1180;
constexpr int kWindowHeight = 760;
// Key under which keep_place and restore_place store this window's geometry.
constexpr char kPlace[] = "bilan";
// More bars than this are unreadable: the chart of blocking errors keeps
// the most frequent codes.
constexpr int kMaxBars = 15;
// Size of the chart images embedded in the HTML page, independent of the on-screen chart views.
constexpr QSize kPageChartSize(760, 360);
// Fill colour of every bar; a darker shade of it draws their borders.
const QColor kBarGreen(0, 128, 0);

// Every text constant is UTF-8 bytes, so it is decoded as UTF-8 instead of Latin-1.
QString tr8(const char* text) { return QString::fromUtf8(text); }
QString code_text(int code) { return QString::fromStdString(code_label(code)); }
// The model gives every text in UTF-8, those of the files decoded already.
QString from_file(const std::string& text) { return QString::fromStdString(text); }

// Same rule as the page: a negative value shows as the not-recorded text, and any other value is
// formatted with the thousands separator.
QString count_text(std::int64_t value) {
  if (value < 0) return tr8(kNotRecorded);
  return QString::fromStdString(format_count(value, thousands_separator()));
}

// 87.5 gives "87.50", then "87,50 %". QString::number does not follow the locale, so the comma is
// always set here by hand.
QString percent_text(double value) { return QString::number(value, 'f', 2).replace('.', ',') + " %"; }

// One chart's data: categories and values are parallel lists of equal length, one bar per entry.
struct Bars {
  QString title, series;
  QStringList categories;
  QList<qreal> values;
};

// One bar per CM share, in b.cms order, with no cap on the count.
Bars cm_bars(const Bilan& b) {
  Bars bars{tr8(kCmChartTitle), tr8(kCmSeries), {}, {}};
  for (const BilanShare& cm : b.cms) {
    bars.categories << from_file(cm.key);
    bars.values << static_cast<qreal>(cm.weeks);
  }
  return bars;
}

// Only blocking codes with a positive count, taken in b.codes order. The size test comes before
// each append, so the chart never holds more than kMaxBars.
Bars blocking_bars(const Bilan& b) {
  Bars bars{tr8(kCodesChartTitle), tr8(kCodesSeries), {}, {}};
  for (const BilanCode& c : b.codes) {
    if (!c.blocking || c.count <= 0) continue;
    if (bars.categories.size() == kMaxBars) break;
    bars.categories << code_text(c.code);
    bars.values << static_cast<qreal>(c.count);
  }
  return bars;
}

// Returns a new chart whose ownership passes to the caller: the view in fillCharts, or the scene
// in chart_png.
QChart* make_chart(const Bars& bars) {
  auto* chart = new QChart;
  chart->setTitle(bars.categories.isEmpty() ? bars.title + " " + tr8(kChartEmpty) : bars.title);
  QFont title_font = chart->titleFont();
  title_font.setBold(true);
  chart->setTitleFont(title_font);
  chart->legend()->hide();
  chart->setBackgroundRoundness(0);
  chart->setMargins(QMargins(4, 4, 4, 4));

  auto* set = new QBarSet(bars.series);
  set->append(bars.values);
  set->setColor(kBarGreen);
  set->setBorderColor(kBarGreen.darker(130));
  auto* series = new QBarSeries;
  series->append(set);
  series->setBarWidth(0.7);
  chart->addSeries(series);

  auto* x = new QBarCategoryAxis;
  x->append(bars.categories);
  QFont small = x->labelsFont();
  // Axis labels are set at 85 % of the default size.
  small.setPointSizeF(small.pointSizeF() * 0.85);
  x->setLabelsFont(small);
  // Codes such as "904-96" are wider than the usual bar: smaller, they stay
  // whole where the chart would cut them short.
  for (const QString& c : bars.categories)
    if (c.size() > 3) {
      // As soon as one label is longer than three characters, the size is capped at 7 points. For
      // example 10 pt × 0.85 = 8.5 drops to 7, while a size already below 7 is kept.
      small.setPointSizeF(std::min(small.pointSizeF(), 7.0));
      x->setLabelsFont(small);
      break;
    }
  chart->addAxis(x, Qt::AlignBottom);
  series->attachAxis(x);

  auto* y = new QValueAxis;
  QFont y_font = y->labelsFont();
  y_font.setPointSizeF(y_font.pointSizeF() * 0.85);
  // Starting at 1 keeps a range of 0..1 for an empty or all-zero chart, instead of an empty 0..0
  // range.
  qreal top = 1;
  for (qreal v : bars.values) top = std::max(top, v);
  y->setRange(0, top);
  // Nicing may raise the maximum and change the tick count. For example, a maximum of 3 with 5
  // ticks fails 3 < 4 below, so the count becomes 4 and the ticks read 0, 1, 2, 3.
  y->applyNiceNumbers();
  // Whole numbers only: a small scale gets fewer ticks, not 0 0 1 1.
  if (y->max() < y->tickCount() - 1) y->setTickCount(static_cast<int>(y->max()) + 1);
  // With no bars, the vertical axis shows no labels.
  y->setLabelsVisible(!bars.values.isEmpty());
  y->setLabelFormat("%.0f");
  y->setLabelsFont(y_font);
  chart->addAxis(y, Qt::AlignLeft);
  series->attachAxis(y);
  return chart;
}

// A chart drawn at a fixed size, whatever the window's: the page's images
// do not depend on how the window was laid out, nor on its being shown.
QByteArray chart_png(const Bars& bars) {
  // The scene takes ownership of the chart once it is added, and deletes it when the scene goes
  // out of scope at the end of the function. Activating the layout applies the geometry before
  // rendering. The image is filled white because ARGB would otherwise start undefined. The PNG is
  // written through a QBuffer into the returned array.
  QGraphicsScene scene;
  QChart* chart = make_chart(bars);
  scene.addItem(chart);
  chart->setGeometry(QRectF(QPointF(0, 0), kPageChartSize));
  if (chart->layout()) chart->layout()->activate();
  QImage image(kPageChartSize, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF area(QPointF(0, 0), kPageChartSize);
  scene.render(&painter, area, area);
  painter.end();
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

// The tables sort by this role: numbers as numbers, whatever they read as.
constexpr int kSortRole = Qt::UserRole + 1;

// Display and sort roles both hold the qlonglong, so 10 sorts after 9 rather than before it.
// fillCodes later overwrites the display role of the code column while keeping the numeric sort.
QStandardItem* number_item(std::int64_t value) {
  auto* item = new QStandardItem;
  item->setData(QVariant::fromValue<qlonglong>(value), Qt::DisplayRole);
  item->setData(QVariant::fromValue<qlonglong>(value), kSortRole);
  item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

// Text items sort by their own text under kSortRole.
QStandardItem* text_item(const QString& text) {
  auto* item = new QStandardItem(text);
  item->setData(text, kSortRole);
  return item;
}

// A read-only table with single-row selection and no row header. Rows are one font line plus 6
// pixels tall.
QTableView* make_table(QWidget* parent, const char* name) {
  auto* view = new QTableView(parent);
  view->setObjectName(name);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setAlternatingRowColors(true);
  view->verticalHeader()->hide();
  view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 6);
  view->horizontalHeader()->setHighlightSections(false);
  // The tables keep the system's white behind their rows.
  QPalette palette = view->palette();
  palette.setColor(QPalette::Base, Qt::white);
  palette.setColor(QPalette::AlternateBase, QColor(236, 255, 236));
  view->setPalette(palette);
  return view;
}

// The whole file, or the system's reason. A file cut short is not left
// behind to be taken for the Bilan.
pmsi::Status write_whole(const std::string& path, const std::string& bytes) {
  // errno is captured right after the write and flush, before fclose can overwrite it. The handle
  // is released from its owner and closed here so that fclose's result is checked. The reason
  // reported is the write's errno, else fclose's, else EIO. On any failure the file is removed,
  // and the result of that removal is ignored.
  auto file = pmsi::open_file(path, "wb");
  if (!file) return file.failure();
  std::FILE* f = file->get();
  errno = 0;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size() && std::fflush(f) == 0;
  const int code = errno;
  std::FILE* raw = file->release();
  const bool closed = std::fclose(raw) == 0;
  if (written && closed) return {};
  const int reason = code ? code : (errno ? errno : EIO);
  (void)pmsi::remove_file(path);
  return pmsi::Error::system(reason);
}

}  // namespace

// build() must run first because the worker's callbacks touch progress_ and state_. The worker
// receives copies of the directory and the base name, plus a pointer to cancel_. Progress values
// are queued to the GUI thread. An exception from build_bilan becomes an error prefixed with
// kInternalError. The result is held in a shared_ptr so the queued lambda can be copied.
BilanWindow::BilanWindow(std::string work_dir, std::string base, OpenAtLine open, QWidget* parent)
    : QWidget(parent, Qt::Window),
      work_dir_(std::move(work_dir)),
      base_(std::move(base)),
      open_(std::move(open)) {
  build();
  state_->setText(tr8(kBilanReading));
  progress_->show();
  reader_ = std::thread([this, dir = work_dir_, name = base_] {
    BilanProgress p;
    p.cancel = &cancel_;
    p.percent = [this](int percent) {
      pmsi::qt::queued_on(this, [this, percent] { progress_->setValue(percent); });
    };
    std::shared_ptr<pmsi::Result<Bilan>> result;
    try {
      result = std::make_shared<pmsi::Result<Bilan>>(build_bilan(dir, name, p));
    } catch (const std::exception& e) {
      result = std::make_shared<pmsi::Result<Bilan>>(pmsi::Error{std::string(kInternalError) + e.what()});
    }
    pmsi::qt::queued_on(this, [this, result] { readingEnded(result); });
  });
}

// No worker here: reader_ is never started, and the Bilan is shown at once. work_dir_ and base_
// are copied in the initialiser list, before the body moves the Bilan away.
BilanWindow::BilanWindow(Bilan bilan, OpenAtLine open, QWidget* parent)
    : QWidget(parent, Qt::Window), work_dir_(bilan.work_dir), base_(bilan.base), open_(std::move(open)) {
  build();
  bilan_ = std::make_unique<Bilan>(std::move(bilan));
  showBilan();
}

// Joining here means the worker never runs on after the window's members are gone.
BilanWindow::~BilanWindow() { stopReading(); }

void BilanWindow::stopReading() {
  cancel_ = true;
  // build_bilan receives &cancel_ through BilanProgress, so raising it before the join lets a
  // running read see the request.
  if (reader_.joinable()) reader_.join();
}

void BilanWindow::closeEvent(QCloseEvent* event) {
  // The reading stops now; the thread is joined when the window goes.
  cancel_ = true;
  keep_place(this, kPlace);
  event->accept();
}

// The first time, where it was last closed, or over the main window; wholly
// on the screen either way.
void BilanWindow::showEvent(QShowEvent* event) {
  // placed_ makes the geometry restore happen on the first show only; later shows keep whatever
  // the user set.
  if (!placed_) {
    placed_ = true;
    restore_place(this, kPlace, parentWidget());
  }
  QWidget::showEvent(event);
}

void BilanWindow::build() {
  paint_client(this);
  // The " - base" suffix is added only when the base name is not empty.
  setWindowTitle(tr8(kBilanTitle) + (base_.empty() ? QString() : " - " + QString::fromStdString(base_)));
  resize(kWindowWidth, kWindowHeight);
  new QShortcut(QKeySequence(Qt::Key_Escape), this, this, &QWidget::close);
  // Keeps the geometry when the application quits while this window is still visible.
  connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
    if (isVisible()) keep_place(this, kPlace);
  });

  auto* root = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  heading_ = new QLabel(tr8(kBilanHeading).arg(QString::fromStdString(base_)), this);
  heading_->setObjectName("bilanHeading");
  heading_font(heading_, true);
  // Ranges 0 to 100 to take the worker's percentages; hidden except while reading.
  progress_ = new QProgressBar(this);
  progress_->setObjectName("readingProgress");
  progress_->setRange(0, 100);
  progress_->setFixedWidth(220);
  progress_->hide();
  top->addWidget(heading_, 1);
  top->addWidget(progress_);
  root->addLayout(top);
  state_ = new QLabel(this);
  state_->setObjectName("bilanState");
  state_->setWordWrap(true);
  state_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  root->addWidget(state_);

  // Above, the counts beside the errors; below, the two charts side by side.
  auto* rows = new QSplitter(Qt::Vertical, this);
  rows->setChildrenCollapsible(false);
  root->addWidget(rows, 1);
  auto* split = new QSplitter(Qt::Horizontal, rows);

  auto* left = new QWidget(split);
  auto* left_box = new QVBoxLayout(left);
  left_box->setContentsMargins(0, 0, 0, 0);
  auto* summary_group = new QGroupBox(tr8(kSummaryGroup), left);
  summary_ = summary_group;
  left_box->addWidget(summary_group);
  // The grid is owned by the group box; fillSummary finds it again through summary_->layout().
  new QGridLayout(summary_group);
  auto* differences_group = new QGroupBox(tr8(kHtmlDifferences), left);
  auto* differences_box = new QVBoxLayout(differences_group);
  differences_ = new QStandardItemModel(0, 3, this);
  differences_->setHorizontalHeaderLabels({tr8(kColReadShort), tr8(kColComputedShort), tr8(kColWeeks)});
  auto* differences_view = make_table(differences_group, "differencesTable");
  differences_view->setModel(differences_);
  differences_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  differences_box->addWidget(differences_view);
  left_box->addWidget(differences_group, 1);

  auto* charts = new QWidget(rows);
  auto* charts_box = new QHBoxLayout(charts);
  charts_box->setContentsMargins(0, 0, 0, 0);
  cm_chart_ = new QChartView(charts);
  cm_chart_->setObjectName("cmChart");
  codes_chart_ = new QChartView(charts);
  codes_chart_->setObjectName("codesChart");
  // Both chart views get the same antialiasing and a minimum height of 200.
  for (QChartView* view : {cm_chart_, codes_chart_}) {
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(200);
  }
  // The codes have more bars, and wider labels, than the CMs.
  charts_box->addWidget(cm_chart_, 2);
  charts_box->addWidget(codes_chart_, 3);
  rows->addWidget(split);
  rows->addWidget(charts);
  // The upper splitter row (counts and codes) gets 3 parts of the height, the charts 2.
  rows->setStretchFactor(0, 3);
  rows->setStretchFactor(1, 2);

  auto* right = new QGroupBox(tr8(kErrorsGroup), split);
  auto* right_box = new QVBoxLayout(right);
  auto* filter_row = new QHBoxLayout;
  auto* filter_label = new QLabel(tr8(kFilterLabel), right);
  filter_ = new QLineEdit(right);
  filter_->setObjectName("filter");
  filter_->setPlaceholderText(tr8(kFilterHint));
  filter_->setClearButtonEnabled(true);
  filter_label->setBuddy(filter_);
  filter_row->addWidget(filter_label);
  filter_row->addWidget(filter_, 1);
  right_box->addLayout(filter_row);

  // Column 0 of the source model also stores, under Qt::UserRole, the code's index in
  // bilan_->codes. The proxy filters on every column (key -1), ignores case and sorts by
  // kSortRole.
  codes_ = new QStandardItemModel(0, 5, this);
  codes_->setHorizontalHeaderLabels(
      {tr8(kColCode), tr8(kColCount), tr8(kColBlocking), tr8(kColField), tr8(kColDescription)});
  codes_proxy_ = new QSortFilterProxyModel(this);
  codes_proxy_->setSourceModel(codes_);
  codes_proxy_->setFilterKeyColumn(-1);
  codes_proxy_->setFilterCaseSensitivity(Qt::CaseInsensitive);
  codes_proxy_->setSortRole(kSortRole);
  codes_view_ = make_table(right, "codesTable");
  codes_view_->setModel(codes_proxy_);
  codes_view_->setSortingEnabled(true);
  codes_view_->horizontalHeader()->setStretchLastSection(true);
  right_box->addWidget(codes_view_, 3);

  records_label_ = new QLabel(tr8(kRecordsNone), right);
  records_label_->setObjectName("recordsLabel");
  records_label_->setWordWrap(true);
  right_box->addWidget(records_label_);
  records_ = new QStandardItemModel(0, 4, this);
  records_->setHorizontalHeaderLabels({tr8(kColLine), tr8(kColStay), tr8(kColWeek), tr8(kColValue)});
  records_view_ = make_table(right, "recordsTable");
  records_view_->setModel(records_);
  records_view_->horizontalHeader()->setStretchLastSection(true);
  right_box->addWidget(records_view_, 2);

  split->addWidget(left);
  split->addWidget(right);
  // Extra width goes to the codes side; the summary and differences side keeps its width.
  split->setStretchFactor(0, 0);
  split->setStretchFactor(1, 1);
  split->setChildrenCollapsible(false);

  auto* buttons = new QHBoxLayout;
  save_csv_ = new QPushButton(tr8(kSaveCsv), this);
  save_csv_->setObjectName("saveCsvButton");
  save_html_ = new QPushButton(tr8(kSaveHtml), this);
  save_html_->setObjectName("saveHtmlButton");
  auto* close_button = new QPushButton(tr8(kClose), this);
  close_button->setObjectName("bilanCloseButton");
  // Saving stays disabled until showBilan has set ready_.
  save_csv_->setEnabled(false);
  save_html_->setEnabled(false);
  buttons->addWidget(save_csv_);
  buttons->addWidget(save_html_);
  buttons->addStretch(1);
  buttons->addWidget(close_button);
  root->addLayout(buttons);

  // The filter text is matched as a fixed string, not as a pattern.
  connect(filter_, &QLineEdit::textChanged, codes_proxy_, &QSortFilterProxyModel::setFilterFixedString);
  // Mouse clicks and keyboard row moves both reach codeChosen; its shown_code_ test skips
  // refilling when the same code comes in twice.
  connect(codes_view_, &QTableView::clicked, this, &BilanWindow::codeChosen);
  connect(codes_view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { codeChosen(current); });
  connect(records_view_, &QTableView::doubleClicked, this, &BilanWindow::recordOpened);
  connect(save_csv_, &QPushButton::clicked, this, [this] { save(false); });
  connect(save_html_, &QPushButton::clicked, this, [this] { save(true); });
  connect(close_button, &QPushButton::clicked, this, &QWidget::close);
}

// Runs on the GUI thread after the worker has queued its last call, so the join waits at most for
// the thread to exit. If the window was closed meanwhile, cancel_ is set and nothing is shown. A
// failure shows its message and emits finished(false).
void BilanWindow::readingEnded(std::shared_ptr<pmsi::Result<Bilan>> result) {
  if (reader_.joinable()) reader_.join();
  progress_->hide();
  if (cancel_) return;
  if (!*result) {
    state_->setText(QString::fromStdString(result->error()));
    emit finished(false);
    return;
  }
  bilan_ = std::make_unique<Bilan>(std::move(result->value()));
  showBilan();
  emit finished(true);
}

// Fills every view from bilan_, which must already be set. The state label shows the RHS file, or
// nothing when it is unknown.
void BilanWindow::showBilan() {
  state_->setText(bilan_->rhs_file.empty() ? QString()
                                           : tr8(kHtmlRhsFile) + " : " + from_file(bilan_->rhs_file));
  fillSummary();
  fillCodes();
  fillDifferences();
  fillCharts();
  ready_ = true;
  save_csv_->setEnabled(true);
  save_html_->setEnabled(true);
}

// Appends one label/value pair per row to the grid built empty in build(): 10 rows, or 12 for a
// chained launch. The values carry object names so they can be found by name.
void BilanWindow::fillSummary() {
  auto* grid = static_cast<QGridLayout*>(summary_->layout());
  const BilanCounts& c = bilan_->counts;
  int row = 0;
  auto add = [&](const char* name, const char* caption, const QString& value) {
    auto* label = new QLabel(tr8(caption), summary_);
    auto* shown = new QLabel(value, summary_);
    shown->setObjectName(name);
    shown->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont bold = shown->font();
    bold.setBold(true);
    shown->setFont(bold);
    grid->addWidget(label, row, 0);
    grid->addWidget(shown, row, 1);
    ++row;
  };
  add("rhsRead", kRhsRead, count_text(c.rhs_read));
  add("stays", kStays, count_text(c.stays));
  add("weeksGrouped", kWeeksGrouped, count_text(c.weeks_grouped));
  add("weeksBlocking", kWeeksBlocking, count_text(c.weeks_blocking));
  add("weeksWarning", kWeeksWarning, count_text(c.weeks_warning));
  add("outOfPeriod", kOutOfPeriod, count_text(c.out_of_period));
  add("formatErrors", kFormatErrors, count_text(c.format_errors));
  add("sequenceErrors", kSequenceErrors, count_text(c.sequence_errors));
  add("sameGrouping", kSameGrouping,
      c.same_grouping < 0 ? count_text(c.same_grouping)
                          : count_text(c.same_grouping) + " (" + percent_text(c.same_grouping_percent) + ")");
  add("differingWeeks", kDifferingWeeks, count_text(bilan_->differing_weeks));
  if (bilan_->chained) {
    add("etape1", kEtape1, count_text(bilan_->etape1.linked) + " / " + count_text(bilan_->etape1.not_linked));
    add("etape2", kEtape2, count_text(bilan_->etape2.linked) + " / " + count_text(bilan_->etape2.not_linked));
  }
  grid->setColumnStretch(0, 1);
}

// Each row keeps its index into bilan_->codes in column 0, so codeChosen can find the code after
// sorting or filtering. The code column displays its label but still sorts numerically. The table
// starts sorted by count, largest first.
void BilanWindow::fillCodes() {
  codes_->removeRows(0, codes_->rowCount());
  for (std::size_t i = 0; i < bilan_->codes.size(); ++i) {
    const BilanCode& c = bilan_->codes[i];
    QStandardItem* code = number_item(c.code);
    code->setData(code_text(c.code), Qt::DisplayRole);
    code->setData(static_cast<int>(i), Qt::UserRole);
    const QString field = c.info ? QString::fromUtf8(c.info->field.data(), c.info->field.size()) : QString();
    const QString description =
        c.info ? QString::fromUtf8(c.info->description.data(), c.info->description.size())
               : tr8(kUnknownCode);
    auto* description_item = text_item(description);
    description_item->setToolTip(description);
    codes_->appendRow({code, number_item(c.count), text_item(tr8(c.blocking ? kYes : kNo)), text_item(field),
                       description_item});
  }
  codes_view_->sortByColumn(1, Qt::DescendingOrder);
  codes_view_->resizeColumnsToContents();
  // The description takes what is left; a long one is read in its tip.
  if (codes_view_->columnWidth(3) > 160) codes_view_->setColumnWidth(3, 160);
}

// Cleared before refilling so repeated calls do not duplicate rows.
void BilanWindow::fillDifferences() {
  differences_->removeRows(0, differences_->rowCount());
  for (const BilanDifference& d : bilan_->differences)
    differences_->appendRow(
        {text_item(from_file(d.read)), text_item(from_file(d.computed)), number_item(d.weeks)});
}

// Each view gets a new chart, and the chart it held before is deleted after the swap.
void BilanWindow::fillCharts() {
  // A view gives up its earlier chart without deleting it.
  for (auto [view, bars] :
       {std::pair{cm_chart_, cm_bars(*bilan_)}, std::pair{codes_chart_, blocking_bars(*bilan_)}}) {
    QChart* earlier = view->chart();
    view->setChart(make_chart(bars));
    delete earlier;
  }
}

// Maps the proxy row to the source row, then to the stored code index. The call returns when that
// code is already listed or the index is out of range. The first-N label is used only when some
// records are listed but fewer than the count, for example 100 of 250. Otherwise, including a code
// with no records, the plain label is shown.
void BilanWindow::codeChosen(const QModelIndex& proxy_index) {
  if (!bilan_ || !proxy_index.isValid()) return;
  const QModelIndex source = codes_proxy_->mapToSource(proxy_index);
  const int i = codes_->item(source.row(), 0)->data(Qt::UserRole).toInt();
  if (i == shown_code_ || i < 0 || static_cast<std::size_t>(i) >= bilan_->codes.size()) return;
  shown_code_ = i;
  const BilanCode& c = bilan_->codes[static_cast<std::size_t>(i)];
  records_->removeRows(0, records_->rowCount());
  for (const BilanRecord& r : c.records) {
    records_->appendRow({number_item(r.line), text_item(from_file(r.stay)), text_item(from_file(r.week)),
                         text_item(from_file(r.value))});
  }
  const auto shown = static_cast<std::int64_t>(c.records.size());
  records_label_->setText(
      shown > 0 && shown < c.count
          ? tr8(kRecordsFirst).arg(code_text(c.code), count_text(shown), count_text(c.count))
          : tr8(kRecordsOf).arg(code_text(c.code)));
  records_view_->resizeColumnsToContents();
}

// The records view is not sortable, so the row clicked is the record's own index in c.records.
void BilanWindow::recordOpened(const QModelIndex& index) {
  if (!bilan_ || !open_ || !index.isValid() || shown_code_ < 0) return;
  const BilanCode& c = bilan_->codes[static_cast<std::size_t>(shown_code_)];
  if (index.row() >= static_cast<int>(c.records.size())) return;
  open_(records_file(*bilan_), c.records[static_cast<std::size_t>(index.row())].line);
}

// Prefers the transcoded sorted file when one is listed, returned as a resolved path. Otherwise it
// returns the plain sorted file's joined path, without checking that it exists.
std::string BilanWindow::records_file(const Bilan& b) {
  const std::string transcoded = pmsi::join(b.work_dir, "$$$in.srt.recod");
  if (list_file(transcoded) == Listing::found) return pmsi::resolve(transcoded);
  return pmsi::join(b.work_dir, "$$$in.srt");
}

// Both images are rendered anew on each call, and are empty when no Bilan has been loaded yet.
QByteArray BilanWindow::cmChartPng() const { return bilan_ ? chart_png(cm_bars(*bilan_)) : QByteArray(); }
QByteArray BilanWindow::codesChartPng() const {
  return bilan_ ? chart_png(blocking_bars(*bilan_)) : QByteArray();
}

// The dialog title doubles as the key for the remembered start directory. The proposed name is the
// base name plus .bilan.html or .bilan.csv. An empty path means the dialog was cancelled. The
// choice is remembered before writing, so it is kept even when the write fails. A failure shows a
// message box; success is reported in the state label.
void BilanWindow::save(bool html) {
  if (!ready_) return;
  pmsi::FileChoice d;
  d.title = html ? kSaveHtmlTitle : kSaveCsvTitle;
  d.filter = html ? kSaveHtmlFilter : kSaveCsvFilter;
  d.default_ext = html ? ".html" : ".csv";
  d.start_dir = choice_start(d.title, work_dir_);
  d.initial_name = base_ + (html ? ".bilan.html" : ".bilan.csv");
  const std::string path = pmsi::qt::FileDialog::save(this, d);
  if (path.empty()) return;
  remember_choice(d.title, path);
  const std::string bytes = html ? bilan_html(*bilan_, cmChartPng(), codesChartPng()) : bilan_csv(*bilan_);
  if (pmsi::Status s = write_whole(path, bytes); !s) {
    pmsi::qt::MessageBox::show(
        this, {kCannotWrite + path + " : " + s.error(), kTitle, pmsi::Icon::stop, pmsi::Buttons::ok});
    return;
  }
  state_->setText(tr8(kSaved).arg(QString::fromStdString(path)));
}

}  // namespace kestro::gui
