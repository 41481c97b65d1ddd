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
    // How a current file gets its "_old" name beside it: a hard link, where the file system makes
    // none a flushed copy; a step that fails forces the copy.
    void SetLinkStep(platform::LinkStep step) { fLinkStep = step; }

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
    void wbpdt1NewURL(const QString& URL);
    static QString GetFileDateText(const QString& path);

    // Keeps the previous copies of the files that the file N arriving in the target folder replaces,
    // for the entry at FileIdx; returns the name under which it arrives.
    QString KeepPrevious(int FileIdx, const QString& N);
    // Deletes a file, or keeps a copy of the current one under its "_old" name, logging and
    // reporting as the run's steps do.
    void DeleteOld(const QString& file, const QString& done, const QString& report, const QString& failed);
    void KeepCopy(int FileIdx, const QString& file, const QString& to, const QString& done,
                  const QString& report, const QString& failed);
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
    // A previous copy this run made: the entry it was made for, the file kept (the one a symbolic
    // link leads to), its "_old" name and the file's identity then (device and inode), which tells
    // whether the file was replaced since.
    struct TKept {
        int entry;
        QString file;
        QString copy;
        std::optional<std::pair<quint64, quint64>> id;
    };
    // The files stay where they are until the new ones replace them in one step, so a kill at any
    // moment loses none; an entry that fails drops its copies again.
    std::vector<TKept> fKept;
    // Where the files of this run go; none of them is kept as a previous copy.
    QStringList fInstalls;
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
