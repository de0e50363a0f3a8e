/*
 * A fixed-size dialog where the person picks the product folder, backed by the Installer it is
 * given. The drive combo lists the mounted volumes, each item keeping its root path as data. The
 * folder list shows a directory and reports each change back to the label. Picking a drive moves
 * the folder list to that drive's root. OK asks the Installer to accept the folder before emitting
 * installRequested, Annuler asks it to confirm quitting, and closing from the title bar emits
 * quitRequested.
 */
#include "fprinc.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStorageInfo>

#include "ui_fprinc.h"
#include "updater/installer.h"

namespace pmsi::setup {

Fprinc::Fprinc(updater::Installer& core, QWidget* parent)
    : QDialog(parent), core_(core), ui_(std::make_unique<Ui::Fprinc>()) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  // Locks the dialog to the size the form gave it, so the window cannot be resized.
  setFixedSize(size());
  QFont f = font();
  f.setPixelSize(13);
  setFont(f);
  setWindowTitle(QString::fromStdString(core_.settings().titrefen));

  // The drives are the mounted volumes.
  QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
  // Sorted by root path so the drives come in order, for example "C:/" before "D:/".
  std::sort(volumes.begin(), volumes.end(),
            [](const QStorageInfo& a, const QStorageInfo& b) { return a.rootPath() < b.rootPath(); });
  for (const QStorageInfo& v : volumes)
    if (v.isValid()) ui_->lstLect->addItem(QDir::toNativeSeparators(v.rootPath()), v.rootPath());

  connect(ui_->lstRep, &DirectoryList::directoryChanged, this, &Fprinc::lstRepChange);
  QString start = QDir::currentPath();
  // The Installer's proposed folder wins over the working folder when it gives one.
  if (auto proposed = core_.proposed_folder()) start = QString::fromStdString(*proposed);
  ui_->lstRep->setDirectory(start);
  // A volume Qt leaves out of its list (a bind mount...) still shows when it
  // holds the folder.
  const QString root = QStorageInfo(ui_->lstRep->directory()).rootPath();
  if (!root.isEmpty() && driveIndexOf(ui_->lstRep->directory()) < 0)
    ui_->lstLect->addItem(QDir::toNativeSeparators(root), root);
  // driveIndexOf gives -1 when no item matches, which leaves the combo with nothing selected.
  ui_->lstLect->setCurrentIndex(driveIndexOf(ui_->lstRep->directory()));

  connect(ui_->btnOK, &QPushButton::clicked, this, &Fprinc::btnOKClick);
  connect(ui_->btnAnnul, &QPushButton::clicked, this, &Fprinc::btnAnnulClick);
  // Connected only after the initial selection, so setting it does not trigger lstLectChange and
  // move the folder list away from the start folder.
  connect(ui_->lstLect, &QComboBox::currentIndexChanged, this, &Fprinc::lstLectChange);
}

Fprinc::~Fprinc() = default;

QString Fprinc::directory() const { return ui_->lstRep->directory(); }

// The drive list entry of the volume that holds dir.
int Fprinc::driveIndexOf(const QString& dir) const {
  // Matches the item data, which is the root path, against the root of the volume holding dir;
  // gives -1 when no item matches.
  return ui_->lstLect->findData(QStorageInfo(dir).rootPath());
}

void Fprinc::lstRepChange(const QString& dir) { ui_->etqNomRep->setText(QDir::toNativeSeparators(dir)); }

void Fprinc::lstLectChange(int index) {
  const QString root = ui_->lstLect->itemData(index).toString();
  QFileInfo info(root);
  // The drive root must be readable and executable before the folder list can show its content.
  if (info.isDir() && info.isReadable() && info.isExecutable()) {
    ui_->lstRep->setDirectory(root);
    return;
  }
  core_.drive_problem(ui_->lstLect->itemText(index).toStdString());
  // The blocker keeps the reset below from re-entering lstLectChange and reporting the drive a
  // second time.
  QSignalBlocker quiet(ui_->lstLect);
  ui_->lstLect->setCurrentIndex(driveIndexOf(ui_->lstRep->directory()));
}

void Fprinc::btnOKClick() {
  const QString dir = ui_->lstRep->directory();
  // installRequested is emitted only once the Installer accepts the folder; on refusal the dialog
  // stays open.
  if (core_.accept_folder(dir.toStdString())) emit installRequested(dir);
}

void Fprinc::btnAnnulClick() {
  if (core_.confirm_quit()) emit quitRequested();
}

void Fprinc::reject() { emit quitRequested(); }

// Escape does nothing here: only "Annuler" or the title bar leave.
void Fprinc::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace pmsi::setup
