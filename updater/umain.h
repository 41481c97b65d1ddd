// The updater's window: the catalog files in use with their dates, the target folder and proxy
// settings, and the update run, whose log it keeps as lines of a small HTML subset. Every control
// carries the name its role has in the program (objectName), so tests find it.
#pragma once

#include "updater/updatebase.h"

#include "platform/files.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QToolButton;

namespace updater {

class TFolderPicker;
class THtmlListBox;
class TProgressItem;
class TWebUpdate;

class TForm1 : public QWidget {
    Q_OBJECT
public:
    // The window's caption and the application's title.
    static const QString kCaption;

    // Creates the controls and runs the start-up (FormCreate).
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // The description of the large item: its lines joined by LF CR.
    const QString& Description() const { return fDescription; }
    // The target folder of the latest run, with a trailing separator.
    const std::string& PathUserDoc() const { return fPathUserDoc; }
    // How a second name of a file replaced or retired is made while the run lasts: a hard link,
    // where the file system makes none a flushed copy; a step that fails forces the copy.
    void SetLinkStep(platform::LinkStep step);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    QWidget* CreateProxyPanel();
    void FormCreate();
    void FormClose();
    void btn1Click();
    void FullDropDownItem1Click();
    void lrgbtndtmPriborItemButtonClick();
    void wbpdt1GetFileList(QStringList& List);
    void wbpdt1BeforeFileDownload(int FileIdx, const QString& FileDescription, QString& URL);
    void wbpdt1FileProgress(const QString& FileName, qint64 Pos, qint64 Size);
    void wbpdt1Status(const QString& StatusStr, int StatusCode, int ErrCode);
    void wbpdt1Success();
    void wbpdt1FileFailed(int FileIdx, const QString& FileName, const QString& Reason);
    void wbpdt1BeforeCabFileMove(int FileIdx, QString& FileName);
    void wbpdt1FilePlaced(int FileIdx, const QString& FileName);
    void wbpdt1BeforeFilePlace(int FileIdx, const QString& FileName, QString& Copy);
    void wbpdt1FileUnchanged(int FileIdx, const QString& FileName);
    void wbpdt1NewURL(const QString& URL);
    static QString GetFileDateText(const QString& path);

    using TIdentity = std::pair<quint64, quint64>;
    struct TKept;

    // Prepares the previous copies of the files that the file N arriving in the target folder
    // replaces, for the entry at FileIdx, and logs them as done; returns the name under which it
    // arrives. A copy that cannot be made refuses the entry.
    QString KeepPrevious(int FileIdx, const QString& N);
    // The older copy under the "_old" name `copy` is retired when the file `arrival` is placed, if
    // a copy of the current file `file` then takes its name.
    void RetireOld(int FileIdx, const QString& arrival, const QString& copy, const QString& file,
                   const QString& done);
    // The file the folder holds under the name, when the run is to keep a copy of it.
    QString ToKeep(const QString& file) const;
    // A copy of the current file is to take the "_old" name `to` when the file `arrival` is placed;
    // false, having reported it as the run's step does, when it cannot.
    bool KeepCopy(int FileIdx, const QString& arrival, const QString& file, const QString& to,
                  const QString& done, const QString& report, const QString& failed);
    // The entry fails: the previous copy `copy` cannot be kept, for the reason given.
    void RefuseCopy(const QString& copy, const std::error_code& error);
    TKept& Kept(int FileIdx, const QString& arrival, const QString& copy);
    // The placement of the file has happened: the copy takes its "_old" name.
    std::error_code Commit(TKept& kept);
    // Undoes what the run did for a failed entry.
    void PutBack(int FileIdx);
    QString Spelling(const QString& N) const;
    bool OfThisRun(const QString& file) const;
    void Log(const QString& line);
    void Report(const QString& text);
    void SetDescription(const QStringList& lines);
    void ShowDescription();
    void ReadStartSettings();

    std::unique_ptr<TUpDateBase> UpDateBase;
    std::string PriborLib;
    std::string PriborLibX;
    std::string TrubLib;
    std::string fPathUserDoc;
    QString fDescription;
    // An "_old" name that an entry changes when its file `arrival` is placed: the older copy it
    // holds, which is retired then, and the current file (the one a symbolic link leads to), with
    // its identity before the download (device and inode), which takes the name then. Nothing the
    // user sees changes before the placement. The file the arrival replaces is the one in place at
    // that instant: it waits under TWebUpdate::KeptName, which a later run puts back as the "_old"
    // copy, until it takes that name; a file that stays in place gets a copy of its own. Until the
    // run has ended the older copy waits under a hidden name, since a later step of the entry may
    // still fail. A failed entry thus puts everything back, and a kill at any moment loses no file.
    struct TKept {
        int entry = 0;
        QString arrival;
        QString copy;
        bool older = false;
        QString shown; // the current file as the folder names it
        QString file;
        std::optional<TIdentity> id;
        bool replaced = false; // the arrival replaces `file`; else `file` stays in place
        QString aside;
        bool committed = false;
    };
    std::vector<TKept> fKept;
    // The files this run has placed, by entry: only these are put back, or where they are new to
    // the folder removed, when an entry fails.
    struct TPlaced {
        int entry;
        QString file;
        TIdentity id;
    };
    std::vector<TPlaced> fPlaced;
    platform::LinkStep fLinkStep = platform::HardLink;
    bool fCloseAfterRun = false;

    QFrame* lrgbtndtmPribor;
    QPushButton* lrgbtndtmPriborButton;
    QLabel* lrgbtndtmPriborDescription;
    TProgressItem* prgrstmPriborLib;
    QPushButton* btn1;
    QToolButton* FullDropDownItem1;
    QFrame* fDropDown;
    QTabWidget* fDropDownPages;
    QWidget* pllPath;
    TFolderPicker* etrPathPriborLib;
    QWidget* pllProxi;
    QCheckBox* chckProxiCheck;
    QLineEdit* edtAdressProxi;
    QLineEdit* edtPortProxi;
    QCheckBox* chckAutifProxiCheck;
    QLineEdit* edtNameUserProxi;
    QLineEdit* edtPassProxi;
    QGroupBox* txtm1;
    THtmlListBox* lst2;
    QStatusBar* advfcstsbr1;
    QLabel* fPanel0;
    QLabel* fPanel1;
    TWebUpdate* wbpdt1;
};

} // namespace updater
