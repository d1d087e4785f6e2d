// The main window: the file list, the output setting and the batch run.
#pragma once

#include <QString>
#include <QTreeWidgetItem>
#include <QWidget>
#include <functional>

#include "engine_run.h"
#include "pdf_state.h"

class QAction;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTreeWidget;

// Where the window finds its companions. Empty fields take their usual
// places: the engine from the resource HELPCMD, the private folder under the
// temporary folder, the settings file and KestraneBar beside the program.
struct FrontendConfig {
    QString programFolder;
    QString engineResource = QStringLiteral(":/HELPCMD");
    QString engineFolder;
    QString settingsPath;
    QString progressProgram;
};

// One row of the file list; the row owns its record.
class PdfRow : public QTreeWidgetItem {
public:
    TPDFState state;
};

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    explicit TfrmMain(const FrontendConfig& config, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // Adds one file: asks for its password when it needs one, decrypts it
    // into the private folder, asks for its options. False when the user
    // cancelled the password, which ends the whole add.
    bool AddPdfFile(const QString& path);
    // What a drop on the list does with the dropped paths.
    void DropFiles(const QStringList& paths);

    int RowCount() const;
    PdfRow* Row(int index) const;
    QString RowStatus(int index) const;
    bool IsRunning() const { return running_; }

    const QString& EngineFolder() const { return engineFolder; }
    const QString& SettingsPath() const { return settingsPath_; }

    // Controls, named as the user knows them.
    QWidget* pnlHeader;
    QLabel* imgBanner;
    QLabel* labHelp;
    QLabel* imgHelp;
    QTreeWidget* lv;
    QProgressBar* pb;
    QGroupBox* grbWhere;
    QRadioButton* rbtOutputSamePath;
    QRadioButton* rbtOutputCustomize;
    QLineEdit* edtOutPath;
    QPushButton* btnOutPath;
    QPushButton* btnOpen;
    QPushButton* btnAdd;
    QPushButton* btnDecrypt;
    QPushButton* btnStop;  // shown during a run; Escape does the same
    QPushButton* btnExit;
    QMenu* ListViewMenu;
    QAction* AddFiles1;
    QAction* Remove1;
    QAction* Clear1;
    QAction* Viewsourcefile1;
    QAction* Viewtargetfile1;
    QMenu* pmHelp;
    QAction* Help1;
    QAction* About1;

public slots:
    void btnAddClick();
    void ListViewMenuPopup();
    void Remove1Click();
    void Clear1Click();
    void Viewsourcefile1Click(int tag);
    void rbtOutputSamePathClick(int tag);
    void btnOutPathClick();
    void btnOpenClick();
    void labHelpClick(QWidget* control);
    void Help1Click();
    void About1Click();
    void btnExitClick();
    void btnDecryptClick();
    // Stops the file being converted, as "Stop" in the progress window does;
    // the run then asks about the files still waiting.
    void btnStopClick();
    // The session ends (the program was asked to terminate): closes without
    // asking anything, after stopping a run; open dialogs give way. The
    // settings are written as on every close.
    void EndSession();

protected:
    void closeEvent(QCloseEvent* event) override;  // FormCloseQuery
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;  // Escape stops a run

private:
    void FormCreate();
    void FormDestroy();
    bool ListViewWndProc(QEvent* event);
    bool PrepareEngineFolder(QString* why);
    void LoadSettings();
    void SaveSettings();
    int RunBatch();  // the run itself; returns the number of successes
    tobrin::EngineResult RunEngine(const QStringList& args,
                                   const std::function<bool()>& stopRequested);
    // Runs the engine for one row while its progress window shows the page
    // count and may stop it.
    tobrin::EngineResult ConvertWatched(const TPDFState& s, const QString& destination);
    // True when a row from `index` on is still to be converted.
    bool RowsWaitFrom(int index) const;
    void AdvanceProgress();
    void SetCommandsEnabled(bool enabled);
    PdfRow* AddRow(const QString& path, bool ready);
    static void SetRowStatus(QTreeWidgetItem* item, int icon, const QString& caption);
    QString ProgressProgram() const;

    FrontendConfig config_;
    QString settingsPath_;
    QString engineBase_;  // the per-user folder holding engineFolder, when it is ours to pick
    QString engineFolder;
    QString defaultOutputFolder;
    bool running_ = false;
    bool quitAfterRun_ = false;  // the user chose to stop the run and quit
    bool stopFile_ = false;      // the user stopped the file being converted
    bool adding_ = false;
};
