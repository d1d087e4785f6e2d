/*
 * Runs the main window of a PDF-to-HTML converter: a list of added PDF files, an output-folder
 * choice and buttons that add, convert and stop. Adding a file opens it, asking for a password
 * until it opens or the user cancels, may put a decrypted copy in a private engine folder, adds a
 * row and shows a parameters dialog that fills the row's state. Converting walks the rows in order
 * and runs the external engine on each, while a timer reports pages to a separate progress window;
 * each row ends as Success, Failure or Skip. The flags running_, adding_, stopFile_ and
 * quitAfterRun_ gate the handlers that change the list, close the window or stop a run.
 */
#include "frm_Main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStorageInfo>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>

#include "art.h"
#include "frm_About.h"
#include "frm_Params.h"
#include "frm_Password.h"
#include "frm_common.h"
#include "pdf_toolkit.h"
#include "progress_client.h"
#include "settings.h"
#include "untCommon.h"

namespace {

// The title the progress window is known by; showing it, closing it and linking to it all use this
// same text.
const QString kProgressTitle = QStringLiteral("Kestrane PDF to Html - Progress");

// Column indices in the order of the header labels set in the constructor.
enum Column { colStatus = 0, colFile, colFolder, colSize, colPages };

// Handles all pending events, user input included, unlike the progress pump set in the
// constructor, which skips input.
void PumpMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

// True when the folder's file system type, lowercased, is iso9660 or udf.
bool OnOpticalDisc(const QString& folder) {
    const QByteArray fs = QStorageInfo(folder).fileSystemType().toLower();
    return fs == "iso9660" || fs == "udf";
}

// Releases the busy cursor and the progress window however a step ends.
struct BusyStep {
    BusyStep() { BeginBusy(); }
    // The destructor also closes the progress window by title, so every scope that holds a
    // BusyStep ends with that window gone, on a break or early return as well.
    ~BusyStep() {
        EndBusy();
        tobrin::CloseProgress(kProgressTitle);
    }
};

}  // namespace

TfrmMain::TfrmMain(const FrontendConfig& config, QWidget* parent)
    : QWidget(parent), config_(config) {
    // An empty program folder falls back to the executable's folder; the settings path, the help
    // lookup and the progress program all build on it.
    if (config_.programFolder.isEmpty())
        config_.programFolder = QCoreApplication::applicationDirPath();
    settingsPath_ = config_.settingsPath.isEmpty() ? tobrin::SettingsFilePath(config_.programFolder)
                                                   : config_.settingsPath;

    setWindowTitle(kMainCaption);
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(617, 425);

    // Header with the banner and the help entry.
    pnlHeader = new QWidget(this);
    pnlHeader->setGeometry(0, 0, 617, 68);
    imgBanner = new QLabel(pnlHeader);
    imgBanner->setGeometry(0, 0, 617, 68);
    imgBanner->setPixmap(
        BannerPixmap(617, 68, kAppTitle, QStringLiteral("Turn PDF documents into web pages")));
    imgHelp = new QLabel(pnlHeader);
    imgHelp->setGeometry(548, 26, 16, 16);
    imgHelp->setPixmap(style()->standardIcon(QStyle::SP_DialogHelpButton).pixmap(16, 16));
    imgHelp->setCursor(Qt::PointingHandCursor);
    labHelp =
        new QLabel(QStringLiteral("<span style=\"color:white\"><u>Help</u></span>"), pnlHeader);
    labHelp->setGeometry(568, 26, 40, 16);
    labHelp->setCursor(Qt::PointingHandCursor);
    // Both help controls are filtered, so that a mouse release on either one pops up the help menu
    // (see eventFilter).
    labHelp->installEventFilter(this);
    imgHelp->installEventFilter(this);

    // The file list.
    lv = new QTreeWidget(this);
    lv->setGeometry(8, 76, 601, 190);
    lv->setColumnCount(5);
    lv->setHeaderLabels({QStringLiteral("Status"), QStringLiteral("PDF File"),
                         QStringLiteral("Source Folder"), QStringLiteral("Size"),
                         QStringLiteral("Pages")});
    // The status column is a little wider than the captions strictly need in
    // Tahoma, so that "Success" and "Failure" are never cut with the fonts
    // found here; the folder column gives the room back.
    const int widths[] = {80, 150, 200, 75, 75};
    for (int c = 0; c < 5; ++c) lv->setColumnWidth(c, widths[c]);
    lv->headerItem()->setTextAlignment(colSize, Qt::AlignCenter);
    lv->headerItem()->setTextAlignment(colPages, Qt::AlignCenter);
    lv->setRootIsDecorated(false);
    lv->setItemsExpandable(false);
    lv->setUniformRowHeights(true);
    // Single selection, so the current item is the one row the context menu acts on.
    lv->setSelectionMode(QAbstractItemView::SingleSelection);
    lv->setSelectionBehavior(QAbstractItemView::SelectRows);
    lv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lv->setIconSize(QSize(16, 16));
    lv->setContextMenuPolicy(Qt::CustomContextMenu);
    lv->setAcceptDrops(true);
    // Drops are enabled on the viewport, which is where drag events arrive; the filter installed
    // next routes its events to ListViewWndProc.
    lv->viewport()->setAcceptDrops(true);
    lv->viewport()->installEventFilter(this);

    pb = new QProgressBar(this);
    pb->setGeometry(8, 272, 601, 14);
    pb->setTextVisible(false);
    // A 0..1 range with value 0 shows an empty bar while idle; RunBatch sets the real range and
    // LoopEnd restores this one.
    pb->setRange(0, 1);
    pb->setValue(0);

    // Output setting.
    grbWhere = new QGroupBox(QStringLiteral("Output &Setting"), this);
    grbWhere->setGeometry(8, 292, 601, 88);
    rbtOutputSamePath =
        new QRadioButton(QStringLiteral("&Save to the same folder as source pdf file"), grbWhere);
    rbtOutputSamePath->setGeometry(12, 22, 400, 20);
    rbtOutputSamePath->setChecked(true);
    rbtOutputCustomize = new QRadioButton(QStringLiteral("Customize"), grbWhere);
    rbtOutputCustomize->setGeometry(12, 54, 84, 20);
    edtOutPath = new QLineEdit(grbWhere);
    edtOutPath->setGeometry(98, 53, 396, 22);
    btnOutPath = new QPushButton(QStringLiteral("..."), grbWhere);
    btnOutPath->setGeometry(498, 52, 32, 24);
    btnOpen = new QPushButton(QStringLiteral("Open"), grbWhere);
    btnOpen->setGeometry(536, 52, 54, 24);

    // Bottom row.
    btnAdd = new QPushButton(QStringLiteral("&Add Files ..."), this);
    btnAdd->setGeometry(8, 390, 110, 27);
    btnAdd->setToolTip(QStringLiteral("Add PDF files ..."));
    btnDecrypt = new QPushButton(QStringLiteral("&Convert"), this);
    btnDecrypt->setGeometry(409, 390, 96, 27);
    btnDecrypt->setToolTip(QStringLiteral("Start Convert ..."));
    // The main window's own way to stop a run: it works whatever became of
    // the progress window (not installed, not started, its socket refused).
    btnStop = new QPushButton(QStringLiteral("S&top"), this);
    btnStop->setGeometry(305, 390, 96, 27);
    btnStop->setToolTip(QStringLiteral("Stop converting this file (Esc)"));
    // Hidden until a run starts; SetCommandsEnabled shows it while the commands are off.
    btnStop->hide();
    btnExit = new QPushButton(QStringLiteral("E&xit"), this);
    btnExit->setGeometry(513, 390, 96, 27);
    btnExit->setToolTip(QStringLiteral("Exit"));

    // Menus.
    ListViewMenu = new QMenu(this);
    AddFiles1 = ListViewMenu->addAction(QStringLiteral("Add Files"));
    Remove1 = ListViewMenu->addAction(QStringLiteral("Remove"));
    Remove1->setData(1);
    Clear1 = ListViewMenu->addAction(QStringLiteral("Clear all"));
    Clear1->setData(2);
    ListViewMenu->addSeparator();
    Viewsourcefile1 = ListViewMenu->addAction(QStringLiteral("View source .PDF file"));
    // The data 3 and 4 are the same tags the view lambdas below pass to Viewsourcefile1Click.
    Viewsourcefile1->setData(3);
    Viewtargetfile1 = ListViewMenu->addAction(QStringLiteral("View target .HTML file"));
    Viewtargetfile1->setData(4);
    pmHelp = new QMenu(this);
    Help1 = pmHelp->addAction(QStringLiteral("Help"));
    pmHelp->addSeparator();
    About1 = pmHelp->addAction(QStringLiteral("About"));

    connect(btnAdd, &QPushButton::clicked, this, &TfrmMain::btnAddClick);
    connect(AddFiles1, &QAction::triggered, this, &TfrmMain::btnAddClick);
    connect(Remove1, &QAction::triggered, this, &TfrmMain::Remove1Click);
    connect(Clear1, &QAction::triggered, this, &TfrmMain::Clear1Click);
    connect(Viewsourcefile1, &QAction::triggered, this, [this] { Viewsourcefile1Click(3); });
    connect(Viewtargetfile1, &QAction::triggered, this, [this] { Viewsourcefile1Click(4); });
    // The items are enabled for the current state first, then the menu opens at the click point,
    // mapped from viewport to screen coordinates.
    connect(lv, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        ListViewMenuPopup();
        ListViewMenu->popup(lv->viewport()->mapToGlobal(pos));
    });
    // Tag 0 is the same-folder choice and tag 1 the custom folder.
    connect(rbtOutputSamePath, &QRadioButton::clicked, this, [this] { rbtOutputSamePathClick(0); });
    connect(rbtOutputCustomize, &QRadioButton::clicked, this,
            [this] { rbtOutputSamePathClick(1); });
    connect(btnOutPath, &QPushButton::clicked, this, &TfrmMain::btnOutPathClick);
    connect(btnOpen, &QPushButton::clicked, this, &TfrmMain::btnOpenClick);
    connect(Help1, &QAction::triggered, this, &TfrmMain::Help1Click);
    connect(About1, &QAction::triggered, this, &TfrmMain::About1Click);
    connect(btnExit, &QPushButton::clicked, this, &TfrmMain::btnExitClick);
    connect(btnDecrypt, &QPushButton::clicked, this, &TfrmMain::btnDecryptClick);
    connect(btnStop, &QPushButton::clicked, this, &TfrmMain::btnStopClick);

    // The pump handed to the progress code processes events but leaves user input in the queue.
    tobrin::SetProgressPump(
        [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    CenterOnScreen(this);
    // FormCreate runs last, once every widget that LoadSettings touches exists.
    FormCreate();
}

TfrmMain::~TfrmMain() { FormDestroy(); }

void TfrmMain::FormCreate() {
    // With no configured engine folder, stale folders are removed from the default base before a
    // folder for this process is taken from it. engineBase_ is set only on this path, so
    // PrepareEngineFolder prepares the base only here.
    if (config_.engineFolder.isEmpty()) {
        engineBase_ = tobrin::DefaultEngineFolder();
        tobrin::RemoveStaleEngineFolders(engineBase_);
        engineFolder = tobrin::ProcessEngineFolder(engineBase_);
    } else {
        engineFolder = tobrin::WithTrailingSlash(config_.engineFolder);
    }
    LoadSettings();
}

bool TfrmMain::PrepareEngineFolder(QString* why) {
    // The base is prepared before the process folder inside it, and the first failure returns
    // false with its reason in why; AddPdfFile passes null when it needs no reason.
    if (!engineBase_.isEmpty() && !tobrin::PreparePrivateFolder(engineBase_, why)) return false;
    return tobrin::PreparePrivateFolder(engineFolder, why);
}

void TfrmMain::FormDestroy() {
    // Settings are saved before the private folder and its decrypted copies are removed.
    SaveSettings();
    // Decrypted copies are of no use once the list is gone.
    if (QFileInfo(engineFolder).isDir()) tobrin::RemoveEngineFolder(engineFolder);
    // The viewport is destroyed later, with the window's children, after this destructor's body;
    // removing the filter keeps its events from reaching this object then.
    lv->viewport()->removeEventFilter(this);
}

void TfrmMain::LoadSettings() {
    defaultOutputFolder = DefaultOutputFolder();
    const tobrin::OutputSettings s = tobrin::LoadOutputSettings(settingsPath_, defaultOutputFolder);
    // 1 selects the same-folder choice; any other stored value selects the custom folder.
    if (s.outputToSamePath == 1) {
        rbtOutputSamePath->setChecked(true);
        // The handler is called by hand because setChecked emits no clicked signal. It sets the
        // edit's enabled state, and the text is set again from s just below.
        rbtOutputSamePathClick(0);
    } else {
        rbtOutputCustomize->setChecked(true);
        rbtOutputSamePathClick(1);
    }
    edtOutPath->setText(s.recentOutputFolder);
}

void TfrmMain::SaveSettings() {
    tobrin::OutputSettings s;
    // Stored as 1 or 0, the values LoadSettings tests.
    s.outputToSamePath = rbtOutputSamePath->isChecked() ? 1 : 0;
    s.recentOutputFolder = edtOutPath->text();
    tobrin::SaveOutputSettings(settingsPath_, s);
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // A file being added owns its dialogs until they are answered.
    if (adding_) {
        event->ignore();
        return;
    }
    // A run owns the list and the private folder until it ends: it is asked
    // to stop, and the window closes once it has.
    if (running_) {
        event->ignore();
        // Asked once per run: after a yes, quitAfterRun_ ends RunBatch's loop and btnDecryptClick
        // calls close(), which then takes the last branch without asking again.
        if (!quitAfterRun_ &&
            ConfirmBox(QStringLiteral("A conversion is running. Do you want to stop it and quit?"),
                       kMainCaption))
            quitAfterRun_ = true;
        return;
    }
    // quitAfterRun_, set after a confirmed stop or by EndSession, skips the question.
    if (quitAfterRun_ || ConfirmBox(QStringLiteral("Are you sure you want to quit?"), kMainCaption))
        event->accept();
    else
        event->ignore();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    // Every viewport event goes to ListViewWndProc; its false for non-drag events lets the
    // viewport handle them as usual.
    if (watched == lv->viewport()) return ListViewWndProc(event);
    if ((watched == labHelp || watched == imgHelp) && event->type() == QEvent::MouseButtonRelease) {
        labHelpClick(static_cast<QWidget*>(watched));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmMain::keyPressEvent(QKeyEvent* event) {
    // Esc stops only with no modifiers and only during a run; any other key goes to the base
    // class.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && running_) {
        btnStopClick();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TfrmMain::ListViewWndProc(QEvent* event) {
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* e = static_cast<QDropEvent*>(event);
        // Drag enter and move are accepted only for URL data while nothing runs or is being added;
        // returning true keeps the tree's own drag handling out.
        if (e->mimeData()->hasUrls() && !running_ && !adding_)
            e->acceptProposedAction();
        else
            e->ignore();
        return true;
    }
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        QStringList paths;
        for (const QUrl& u : e->mimeData()->urls())
            if (u.isLocalFile()) paths << u.toLocalFile();
        e->acceptProposedAction();
        // Dialogs must not run inside the drop itself: the drag source
        // waits for the drop to end.
        QMetaObject::invokeMethod(
            this, [this, paths] { DropFiles(paths); }, Qt::QueuedConnection);
        return true;
    }
    default:
        return false;
    }
}

void TfrmMain::DropFiles(const QStringList& paths) {
    // Checked again because a run or an add can begin between the drop and this queued call.
    if (running_ || adding_) return;
    for (const QString& p : tobrin::FilterDroppedFiles(paths))
        if (!AddPdfFile(p)) break;
}

void TfrmMain::btnAddClick() {
    if (running_ || adding_) return;
    const tobrin::ProgressAside aside;
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Add PDF Files"), QString(),
                                     QStringLiteral("Adobe PDF Files (*.pdf)"));
    // A cancelled file dialog gives an empty path, and nothing is added.
    if (!path.isEmpty()) AddPdfFile(path);
}

void TfrmMain::SetRowStatus(QTreeWidgetItem* item, int icon, const QString& caption) {
    item->setIcon(colStatus, ListIconImage(icon));
    item->setText(colStatus, caption);
}

PdfRow* TfrmMain::AddRow(const QString& path, bool ready) {
    auto* row = new PdfRow;
    row->state.ready = ready;
    const QFileInfo fi(path);
    // A Skip row has ready false; RunBatch marks it done with the info icon instead of converting
    // it.
    SetRowStatus(row, iconPdf, ready ? QStringLiteral("Ready") : QStringLiteral("Skip"));
    row->setText(colFile, fi.fileName());
    row->setText(colFolder, tobrin::FolderOf(path));
    // The question marks stay until AddPdfFile fills in size and pages; a row whose password
    // dialog was cancelled keeps them.
    row->setText(colSize, QStringLiteral("?"));
    row->setText(colPages, QStringLiteral("?"));
    row->setTextAlignment(colSize, Qt::AlignCenter);
    row->setTextAlignment(colPages, Qt::AlignCenter);
    lv->addTopLevelItem(row);
    return row;
}

bool TfrmMain::AddPdfFile(const QString& path) {
    // adding_ stays true for the whole call, dialogs included, and the destructor clears it on
    // every return. closeEvent, drops and the list commands check it.
    struct Adding {
        bool& flag;
        explicit Adding(bool& f) : flag(f) { flag = true; }
        ~Adding() { flag = false; }
    } adding(adding_);

    QString password;
    // First opened with an empty password. Each empty result asks for a password, and the loop
    // goes on until the file opens or the dialog is cancelled.
    std::optional<tobrin::PdfInfo> info = tobrin::OpenPdf(path, QString());
    while (!info) {
        TfrmPassword dlg(this);
        dlg.EFile->setText(path);
        if (ExecDialog(&dlg) != QDialog::Accepted) {
            // Cancel still adds the file as a Skip row holding the last password tried, empty if
            // none, and returns false so that DropFiles adds no more files.
            PdfRow* row = AddRow(path, false);
            row->state.password = password;
            row->state.inputPath = path;
            return false;
        }
        password = dlg.EPwd->text();
        info = tobrin::OpenPdf(path, password);
    }

    QString inputPath = path;
    if (info->encrypted) {
        // Pending non-input events are handled first, so the window repaints before the progress
        // window and busy cursor appear.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        tobrin::ShowProgress(ProgressProgram(), 10, kProgressTitle,
                             QStringLiteral("Decrypting [%1] ...").arg(QFileInfo(path).fileName()));
        // BusyStep ends with this block, turning off the busy cursor and closing the decrypting
        // window before the row and the parameters dialog appear. If the folder can't be prepared
        // or decryption fails, inputPath stays the original file.
        BusyStep busy;
        // The copy keeps the file's name; a second file of the same name gets
        // its own copy instead of overwriting the first one's.
        if (PrepareEngineFolder(nullptr)) {
            const QString copy = tobrin::UniqueCopyPath(engineFolder, QFileInfo(path).fileName());
            if (tobrin::DecryptPdf(path, copy, password)) inputPath = copy;
        }
    }

    // Brings the main window back to the front once the progress window is closed.
    activateWindow();
    PdfRow* row = AddRow(path, true);
    row->setText(colSize, FormatSize(info->fileSize));
    row->setText(colPages, QString::number(info->pageCount));
    row->state.pageCount = info->pageCount;
    row->state.password = password;
    row->state.inputPath = inputPath;
    // sourcePath keeps the file as added, while inputPath may be the decrypted copy; output names
    // and the LoopEnd fallback use sourcePath.
    row->state.sourcePath = path;

    TfrmParams params(this);
    const int result = ExecDialog(&params);
    // The dialog result is passed on whatever it is, and ApplyTo decides what it means for the row
    // state; the file counts as added either way.
    params.ApplyTo(result, row->state);
    return true;
}

int TfrmMain::RowCount() const { return lv->topLevelItemCount(); }

// The cast holds because AddRow creates every row in the list.
PdfRow* TfrmMain::Row(int index) const { return static_cast<PdfRow*>(lv->topLevelItem(index)); }

QString TfrmMain::RowStatus(int index) const {
    QTreeWidgetItem* item = lv->topLevelItem(index);
    // An index out of range gives an empty string.
    return item ? item->text(colStatus) : QString();
}

void TfrmMain::ListViewMenuPopup() {
    // A row counts as selected only if the current item is also selected, since a current item can
    // remain after the selection is cleared.
    const bool selected = lv->currentItem() != nullptr && lv->currentItem()->isSelected();
    const bool idle = !running_ && !adding_;
    AddFiles1->setEnabled(idle);
    Remove1->setEnabled(selected && idle);
    // Viewing stays possible during a run; only changes to the list wait until idle.
    Viewsourcefile1->setEnabled(selected);
    Viewtargetfile1->setEnabled(selected);
    Clear1->setEnabled(lv->topLevelItemCount() > 0 && idle);
}

void TfrmMain::Remove1Click() {
    if (running_ || adding_) return;
    if (!ConfirmBox(QStringLiteral("Are you sure you want to remove this item from the list?"),
                    kMainCaption))
        return;
    // Deleting a QTreeWidgetItem also takes it out of the tree.
    if (QTreeWidgetItem* item = lv->currentItem()) delete item;
}

void TfrmMain::Clear1Click() {
    if (running_ || adding_) return;
    if (!ConfirmBox(QStringLiteral("Are you sure you want to clean all item from the list?"),
                    kMainCaption))
        return;
    lv->clear();
}

void TfrmMain::Viewsourcefile1Click(int tag) {
    auto* row = static_cast<PdfRow*>(lv->currentItem());
    if (!row) return;
    if (tag == 3) {
        // Opens inputPath, which for a decrypted file is the copy in the private folder, and only
        // if that file exists.
        if (QFileInfo(row->state.inputPath).isFile())
            OpenInShell(QUrl::fromLocalFile(row->state.inputPath));
    } else if (tag == 4) {
        // outputPath is the destination RunBatch chose. Its index.html is opened only for a row
        // whose status reads Success.
        const QString index = row->state.outputPath + QStringLiteral("/index.html");
        if (row->text(colStatus) == QLatin1String("Success") && QFileInfo(index).isFile())
            OpenInShell(QUrl::fromLocalFile(index));
    }
}

void TfrmMain::rbtOutputSamePathClick(int tag) {
    // Each switch reloads the stored recent folder into the edit, discarding unsaved typing; only
    // the custom choice enables the edit and the browse button.
    edtOutPath->setText(
        tobrin::LoadOutputSettings(settingsPath_, defaultOutputFolder).recentOutputFolder);
    const bool custom = tag == 1;
    edtOutPath->setEnabled(custom);
    btnOutPath->setEnabled(custom);
}

void TfrmMain::btnOutPathClick() {
    const QString folder =
        BrowseForFolder(QStringLiteral("Select Output Folder"), edtOutPath->text());
    if (folder.isEmpty()) return;
    // A folder on an optical disc is refused, and the edit keeps its old text.
    if (OnOpticalDisc(folder)) {
        MsgBox(QStringLiteral("Output folder cannot be located in CD-ROM."), mkInformation);
        return;
    }
    // The trailing slash lets RunBatch append the base name directly.
    edtOutPath->setText(tobrin::WithTrailingSlash(folder));
}

void TfrmMain::btnOpenClick() {
    const QString folder = edtOutPath->text();
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) OpenInShell(QUrl::fromLocalFile(folder));
}

void TfrmMain::labHelpClick(QWidget* control) {
    // The menu opens 2 pixels below the clicked control's lower left corner.
    pmHelp->popup(control->mapToGlobal(QPoint(0, control->height() + 2)));
}

// Where an installed Tobrin finds its help set and KestraneBar, as seen from
// its own folder; the build sets both from the install layout.
#ifndef TOBRIN_HELP_FROM_BIN
#define TOBRIN_HELP_FROM_BIN "../share/doc/halvane/help"
#endif
#ifndef TOBRIN_LIBEXEC_FROM_BIN
#define TOBRIN_LIBEXEC_FROM_BIN "../libexec/halvane"
#endif

void TfrmMain::Help1Click() {
    // Beside the program first (a help file in any form the desktop can open,
    // or the help set the build puts there), then the installed help set.
    const QString help = tobrin::FindBesideProgram(
        config_.programFolder,
        {QStringLiteral("Tobrin.chm"), QStringLiteral("Tobrin.html"), QStringLiteral("Tobrin.pdf"),
         QStringLiteral("help/index.html"), QStringLiteral(TOBRIN_HELP_FROM_BIN "/index.html")});
    // An empty result means no candidate was found, and nothing is opened.
    if (!help.isEmpty()) OpenInShell(QUrl::fromLocalFile(help));
}

void TfrmMain::About1Click() {
    // An empty setting leaves that link disabled in the about box.
    TfrmAbout about(tobrin::ReadSetting(settingsPath_, QStringLiteral("About/HomeUrl")),
                    tobrin::ReadSetting(settingsPath_, QStringLiteral("About/FeedbackAddress")),
                    this);
    ExecDialog(&about);
}

void TfrmMain::btnExitClick() { close(); }

QString TfrmMain::ProgressProgram() const {
    // A configured program wins; next comes one found beside the program or in the install layout.
    // Failing both, a path beside the program is returned although no file was found there.
    if (!config_.progressProgram.isEmpty()) return config_.progressProgram;
    const QString installed = tobrin::FindBesideProgram(
        config_.programFolder,
        {QStringLiteral("KestraneBar"), QStringLiteral(TOBRIN_LIBEXEC_FROM_BIN "/KestraneBar")});
    return installed.isEmpty() ? QDir(config_.programFolder).filePath(QStringLiteral("KestraneBar"))
                               : installed;
}

void TfrmMain::SetCommandsEnabled(bool enabled) {
    btnAdd->setEnabled(enabled);
    btnDecrypt->setEnabled(enabled);
    grbWhere->setEnabled(enabled);
    // Stop is shown and enabled exactly while the other commands are off.
    btnStop->setVisible(!enabled);
    btnStop->setEnabled(!enabled);
    // "Exit" stays: closing during a run offers to stop it.
}

void TfrmMain::EndSession() {
    // closeEvent accepts without asking once this is set, and a running batch ends at its next
    // check.
    quitAfterRun_ = true;
    if (QApplication::activeModalWidget()) {
        // Every open dialog returns and none opens again; a run stops, and
        // the window is destroyed when the program's event loop ends.
        QCoreApplication::exit(0);
        return;
    }
    // A run stops first and closes the window when it has.
    if (!running_) close();
}

void TfrmMain::btnStopClick() {
    // Ignored when idle or when a stop is already pending; RunBatch clears stopFile_ before each
    // file, so a stop reaches only the current file.
    if (!running_ || stopFile_) return;
    stopFile_ = true;
    btnStop->setEnabled(false);
}

tobrin::EngineResult TfrmMain::RunEngine(const QStringList& args,
                                         const std::function<bool()>& stopRequested) {
    // The busy cursor is set and events are pumped before the engine starts; RunAndCapture is
    // handed PumpMessages and the stop predicate for the run.
    BeginBusy();
    PumpMessages();
    tobrin::EngineResult run =
        tobrin::RunAndCapture(engineFolder + QLatin1String(tobrin::kEngineFileName), args, 0,
                              PumpMessages, stopRequested);
    EndBusy();
    return run;
}

bool TfrmMain::RowsWaitFrom(int index) const {
    // True if any row at or after index is ready and not yet done, which means it would still be
    // converted; RunBatch asks its stop question only then.
    for (int i = index; i < lv->topLevelItemCount(); ++i) {
        const TPDFState& s = Row(i)->state;
        if (!s.done && s.ready) return true;
    }
    return false;
}

void TfrmMain::AdvanceProgress() {
    // Called only for a successful file, so the bar counts successes.
    pb->setValue(pb->value() + 1);
    PumpMessages();
}

void TfrmMain::btnDecryptClick() {
    if (running_ || adding_) return;
    // RunBatch has restored the idle state when it returns, so close() here passes closeEvent's
    // running_ check.
    const int successes = RunBatch();
    if (quitAfterRun_) {
        close();
        return;
    }
    activateWindow();
    // The completion message appears only if at least one file succeeded.
    if (successes > 0) MsgBox(QStringLiteral("Conversion Completed."), mkInformation);
}

int TfrmMain::RunBatch() {
    // RunEnd undoes these on every return, and it also clears stopFile_.
    running_ = true;
    SetCommandsEnabled(false);
    struct RunEnd {
        TfrmMain* w;
        ~RunEnd() {
            w->running_ = false;
            w->stopFile_ = false;
            w->SetCommandsEnabled(true);
        }
    } runEnd{this};

    QString why;
    if (!PrepareEngineFolder(&why)) {
        MsgBox(why, mkError);
        return 0;
    }
    if (!tobrin::ExtractEngine(config_.engineResource,
                               engineFolder + QLatin1String(tobrin::kEngineFileName))) {
        MsgBox(QStringLiteral("Core file corrupt, Please re-install this application."),
               mkInformation);
        // A missing or bad engine ends the event loop with code 1; RunEnd still restores the
        // controls.
        QCoreApplication::exit(1);
        return 0;
    }

    const int rows = lv->topLevelItemCount();
    // The maximum is at least 1, so an empty list never gives a zero range.
    pb->setRange(0, qMax(rows, 1));
    pb->setValue(0);
    int successes = 0;
    {
        // The private folder is emptied and the bar cleared however the loop ends.
        struct LoopEnd {
            TfrmMain* w;
            ~LoopEnd() {
                tobrin::CleanEngineFolder(w->engineFolder, QStringLiteral("*.*"));
                // Rows a stopped run left waiting lose their decrypted copy
                // with the folder; the engine opens the file as added, with
                // the password it was added with.
                for (int i = 0; i < w->RowCount(); ++i) {
                    TPDFState& s = w->Row(i)->state;
                    if (!s.done && !s.sourcePath.isEmpty() && !QFileInfo::exists(s.inputPath))
                        s.inputPath = s.sourcePath;
                }
                w->pb->setRange(0, 1);
                w->pb->setValue(0);
                w->pb->setToolTip(QString());
            }
        } loopEnd{this};

        // rows is read once, before the loop. The list can't change meanwhile, since drops and the
        // list commands refuse while running_ is set. A quit request ends the loop before the next
        // row.
        for (int i = 0; i < rows && !quitAfterRun_; ++i) {
            auto* row = static_cast<PdfRow*>(lv->topLevelItem(i));
            lv->setCurrentItem(row);
            TPDFState& s = row->state;
            // Rows done in an earlier run are passed over, so a second Convert handles only what
            // is left.
            if (s.done) continue;
            // A Skip row is marked done with the info icon and never reaches the engine.
            if (!s.ready) {
                SetRowStatus(row, iconInfo, QStringLiteral("Skip"));
                s.done = true;
                continue;
            }

            // The output is named after the file as the user added it, also
            // when the engine reads a decrypted copy.
            const QString base =
                QFileInfo(s.sourcePath.isEmpty() ? s.inputPath : s.sourcePath).completeBaseName();
            QString destination;
            if (rbtOutputCustomize->isChecked()) {
                QString folder = edtOutPath->text();
                // An empty custom folder falls back to the default folder, which is also shown in
                // the edit.
                if (folder.isEmpty()) {
                    edtOutPath->setText(defaultOutputFolder);
                    folder = defaultOutputFolder;
                }
                folder = tobrin::WithTrailingSlash(folder);
                // A missing folder is created together with its parents.
                if (!QFileInfo(folder).isDir()) {
                    QDir().mkpath(folder);
                    edtOutPath->setText(folder);
                }
                // For example, folder /out and source /docs/a.b.pdf give base a.b and destination
                // /out/a.b.
                destination = folder + base;
            } else {
                destination = tobrin::FolderOf(s.sourcePath) + base;
            }
            // Recorded before the engine runs; a stop or failure clears it again.
            s.outputPath = destination;
            // For example, the third of five rows reads "file 3 of 5".
            pb->setToolTip(QStringLiteral("file %1 of %2").arg(i + 1).arg(rows));

            // A stop meant for the file before does not carry over to this one.
            stopFile_ = false;
            btnStop->setEnabled(true);
            // Declared in the loop body, so its destructor closes the progress window and ends the
            // busy cursor after each file, whether the body finishes or breaks.
            BusyStep busy;
            tobrin::ShowProgress(
                ProgressProgram(), tobrin::kProgressConverting, kProgressTitle,
                QStringLiteral("Converting [%1] ...").arg(QFileInfo(s.inputPath).fileName()));
            const tobrin::EngineResult run = ConvertWatched(s, destination);

            if (run.stopped) {
                // A stopped file counts as a failure, with the stop reason in its tooltip.
                SetRowStatus(row, iconFailure, QStringLiteral("Failure"));
                row->setToolTip(colStatus, tobrin::kStoppedByUser);
                s.outputPath.clear();
                s.done = true;
                tobrin::CloseProgress(kProgressTitle);
                EndBusy();  // no hourglass over the question
                // No question is asked while quitting or when no later row would be converted.
                // Stop all breaks out of the loop; Go on continues with the next row.
                const bool stopAll =
                    quitAfterRun_ ||
                    (RowsWaitFrom(i + 1) &&
                     ChoiceBox(QStringLiteral("The conversion of %1 was stopped.\n\n"
                                              "Stop the files still waiting as well?")
                                   .arg(QFileInfo(s.sourcePath).fileName()),
                               kMainCaption, QStringLiteral("Stop all"), QStringLiteral("Go on")));
                // Raised again so that the BusyStep destructor's EndBusy stays balanced.
                BeginBusy();
                if (stopAll) break;
            } else if (run.failed()) {
                SetRowStatus(row, iconFailure, QStringLiteral("Failure"));
                s.outputPath.clear();
                s.done = true;
                row->setToolTip(colStatus, run.failureText());
                tobrin::CloseProgress(kProgressTitle);
                // After the message the loop goes on with the next file.
                MsgBox(QStringLiteral("Error Message: \n\n") + run.failureText(), mkInformation);
            } else {
                SetRowStatus(row, iconInfo, QStringLiteral("Success"));
                s.done = true;
                AdvanceProgress();
                ++successes;
            }
        }
    }
    // The number of rows that reached Success in this run.
    return successes;
}

tobrin::EngineResult TfrmMain::ConvertWatched(const TPDFState& s, const QString& destination) {
    // The page count comes from the pictures the engine leaves in the
    // destination, looked at every 200 ms; the progress window hears it and
    // may answer "Stop".
    const int total = tobrin::CountChosenPages(s.pageRange, s.pageCount);
    tobrin::PagePictureCounter pictures(destination);
    tobrin::ProgressLink link(kProgressTitle);
    link.SetPages(0, qMax(total, 0));
    QTimer watch;
    watch.setInterval(200);
    // The lambda captures link, pictures and total by reference. They and the timer live until
    // this function returns, and the timer fires only while RunEngine pumps events.
    connect(&watch, &QTimer::timeout, &link, [&] {
        link.Poll();
        link.SetPages(pictures.Finished(), qMax(total, 0));
    });
    watch.start();
    // The engine is stopped by a Stop answer from the progress window, a quit request or the Stop
    // button.
    return RunEngine(tobrin::BuildEngineArgs(s, destination),
                     [&] { return link.StopRequested() || quitAfterRun_ || stopFile_; });
}
