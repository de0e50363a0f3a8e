/*
 * Dialog for choosing the product folder, pairing a drive combo box with a DirectoryList. The
 * combo box lists the mounted volumes sorted by root path, each with its root as item data, and
 * driveIndexOf maps a folder to its volume's entry. Choosing a drive moves the list to that root
 * when it can be opened; otherwise Installer reports the problem and the previous drive is
 * selected again. OK and Annuler ask Installer first and emit their signal only when it agrees,
 * while a title-bar close emits quitRequested at once.
 */
#include "folder_window.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QStorageInfo>

#include "ui_folder_window.h"
#include "updater/installer.h"

namespace pmsi::setup {

FolderWindow::FolderWindow(updater::Installer& core, QWidget* parent)
    : QDialog(parent), core_(core), ui_(std::make_unique<Ui::FolderWindow>()) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                 Qt::MSWindowsFixedSizeDialogHint);
  setFixedSize(size());
  QFont f = font();
  f.setPixelSize(13);
  setFont(f);
  setWindowTitle(QString::fromStdString(core_.settings().titrefen));

  // The drives are the mounted volumes.
  QList<QStorageInfo> volumes = QStorageInfo::mountedVolumes();
  std::sort(volumes.begin(), volumes.end(),
            [](const QStorageInfo& a, const QStorageInfo& b) { return a.rootPath() < b.rootPath(); });
  for (const QStorageInfo& v : volumes)
    if (v.isValid()) ui_->driveList->addItem(QDir::toNativeSeparators(v.rootPath()), v.rootPath());

  connect(ui_->folderList, &DirectoryList::directoryChanged, this, &FolderWindow::folderChanged);
  QString start = QDir::currentPath();
  // A folder proposed by the installer takes the place of the working directory as the start.
  if (auto proposed = core_.proposed_folder()) start = QString::fromStdString(*proposed);
  ui_->folderList->setDirectory(start);
  // A volume Qt leaves out of its list (a bind mount...) still shows when it
  // holds the folder.
  const QString root = QStorageInfo(ui_->folderList->directory()).rootPath();
  // The volume holding the start folder is added when Qt's list left it out, so the lookup below
  // can find it.
  if (!root.isEmpty() && driveIndexOf(ui_->folderList->directory()) < 0)
    ui_->driveList->addItem(QDir::toNativeSeparators(root), root);
  // This runs before driveChanged is connected, so the first selection does not move the list.
  ui_->driveList->setCurrentIndex(driveIndexOf(ui_->folderList->directory()));

  connect(ui_->okButton, &QPushButton::clicked, this, &FolderWindow::accept);
  connect(ui_->cancelButton, &QPushButton::clicked, this, &FolderWindow::cancel);
  connect(ui_->driveList, &QComboBox::currentIndexChanged, this, &FolderWindow::driveChanged);
}

FolderWindow::~FolderWindow() = default;

QString FolderWindow::directory() const { return ui_->folderList->directory(); }

// The drive list entry of the volume that holds dir.
int FolderWindow::driveIndexOf(const QString& dir) const {
  return ui_->driveList->findData(QStorageInfo(dir).rootPath());
}

void FolderWindow::folderChanged(const QString& dir) {
  ui_->folderLabel->setText(QDir::toNativeSeparators(dir));
}

void FolderWindow::driveChanged(int index) {
  const QString root = ui_->driveList->itemData(index).toString();
  QFileInfo info(root);
  // A root is opened only when it can be read and entered, since listing it needs both.
  if (info.isDir() && info.isReadable() && info.isExecutable()) {
    ui_->folderList->setDirectory(root);
    return;
  }
  core_.drive_problem(ui_->driveList->itemText(index).toStdString());
  // The blocker keeps the restored selection from calling driveChanged again.
  QSignalBlocker quiet(ui_->driveList);
  ui_->driveList->setCurrentIndex(driveIndexOf(ui_->folderList->directory()));
}

void FolderWindow::accept() {
  const QString dir = ui_->folderList->directory();
  // installRequested is emitted only when Installer accepts the folder; otherwise the window stays
  // open.
  if (core_.accept_folder(dir.toStdString())) emit installRequested(dir);
}

void FolderWindow::cancel() {
  // Annuler quits only after Installer confirms.
  if (core_.confirm_quit()) emit quitRequested();
}

void FolderWindow::reject() { emit quitRequested(); }

// Escape does nothing here: only "Annuler" or the title bar leave.
void FolderWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace pmsi::setup
