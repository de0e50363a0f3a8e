#pragma once
// The "Bilan du traitement" window: a launch summed up from the files it left
// in the working folder. The counts, the errors by code with the records of
// each code, the weeks by CM and the blocking errors in two charts, and the
// Bilan saved as a spreadsheet file or as a self-contained HTML page.
// Modeless; the Bilan is read on a thread of its own, with a progress bar, so
// that a launch of millions of RHS leaves the window live. Closing the window
// stops the reading.
#include <QWidget>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "kestro/bilan.h"

class QByteArray;
class QChartView;
class QLabel;
class QLineEdit;
class QModelIndex;
class QProgressBar;
class QPushButton;
class QSortFilterProxyModel;
class QStandardItemModel;
class QTableView;

namespace kestro::gui {

// Shows a file at a line (from 1) in the viewer.
using OpenAtLine = std::function<void(const std::string& path, std::int64_t line)>;

class BilanWindow : public QWidget {
  Q_OBJECT

 public:
  // Reads the Bilan of the launch of base name base in work_dir.
  BilanWindow(std::string work_dir, std::string base, OpenAtLine open, QWidget* parent = nullptr);
  // Shows a Bilan already read.
  BilanWindow(Bilan bilan, OpenAtLine open, QWidget* parent = nullptr);
  ~BilanWindow() override;

  // The Bilan is read and shown.
  bool ready() const { return ready_; }
  const Bilan& bilan() const { return *bilan_; }

  // The file whose line numbers the records give: the grouper numbers the
  // lines of the sorted RHS file as it reads it, once transcoded
  // ($$$in.srt.recod, the same lines as $$$in.srt, which stands in for it
  // when it is gone).
  static std::string records_file(const Bilan& b);

  // The charts as PNG images, as the page embeds them.
  QByteArray cmChartPng() const;
  QByteArray codesChartPng() const;

 signals:
  // The reading ended: the Bilan is shown, or the reason it could not be.
  void finished(bool ok);

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void build();
  void readingEnded(std::shared_ptr<pmsi::Result<Bilan>> result);
  void showBilan();
  void fillSummary();
  void fillCodes();
  void fillDifferences();
  void fillCharts();
  void codeChosen(const QModelIndex& proxy_index);
  void recordOpened(const QModelIndex& index);
  void save(bool html);
  void stopReading();

  std::string work_dir_, base_;
  OpenAtLine open_;
  std::unique_ptr<Bilan> bilan_;
  bool ready_ = false;

  std::thread reader_;
  std::atomic<bool> cancel_{false};

  QLabel* heading_ = nullptr;
  QLabel* state_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QWidget* summary_ = nullptr;
  QLineEdit* filter_ = nullptr;
  QStandardItemModel* codes_ = nullptr;
  QSortFilterProxyModel* codes_proxy_ = nullptr;
  QTableView* codes_view_ = nullptr;
  QLabel* records_label_ = nullptr;
  QStandardItemModel* records_ = nullptr;
  QStandardItemModel* differences_ = nullptr;
  QTableView* records_view_ = nullptr;
  QChartView* cm_chart_ = nullptr;
  QChartView* codes_chart_ = nullptr;
  QPushButton* save_csv_ = nullptr;
  QPushButton* save_html_ = nullptr;
  int shown_code_ = -1;  // index into bilan_->codes of the records shown
  bool placed_ = false;
};

// The Bilan as one HTML page, in French and UTF-8, that needs nothing else:
// its style inline, the two charts embedded as PNG images (data: URIs).
std::string bilan_html(const Bilan& b, const QByteArray& cm_chart_png, const QByteArray& codes_chart_png);

}  // namespace kestro::gui
