// The updater's window: the catalog files in use with their dates, the target folder and proxy
// settings, and the update run, whose log it keeps as lines of a small HTML subset. Every control
// carries the name its role has in the program (objectName), so tests find it.
#pragma once

#include "updater/updatebase.h"

#include <QWidget>

#include <memory>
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
    void wbpdt1BeforeCabFileMove(int FileIdx, const QString& FileName);
    void wbpdt1NewURL(const QString& URL);
    static QString GetFileDateText(const QString& path);

    // Keeps the previous copies of the files that the file N arriving in the target folder replaces.
    void KeepPrevious(const QString& N);
    // Deletes a file, or keeps a copy of the current one under its "_old" name, logging and
    // reporting as the run's steps do; into is where the arriving file goes.
    void DeleteOld(const QString& file, const QString& done, const QString& report, const QString& failed);
    void KeepCopy(const QString& file, const QString& to, const QString& into, const QString& done,
                  const QString& report, const QString& failed);
    QString Current(const QString& file) const;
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
    // The previous copies kept for the entry being fetched (file, copy): the files stay where they
    // are until the new ones replace them in one step, so a kill at any moment loses none. They are
    // dropped again when the entry fails.
    std::vector<std::pair<QString, QString>> fKept;
    // Files kept under "_old" names that no arriving file replaces (pribor.lib beside a new device
    // catalog): removed, as the renames they stand for, once the run has recorded the new locations.
    QStringList fRetire;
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
