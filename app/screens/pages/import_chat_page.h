#pragma once
// The page behind the route "import": imports one chat export archive into the chat
// library and explains how a chat is exported. A second front end to the home window's
// import with the same checks; it reports a cancelled file dialog, refuses a chat its
// log cannot name, writes back the whole index object it loaded when it opened, and
// ends in a "Success!" dialog whose button closes the page.

#include "framework/observable.h"
#include "screens/pages/page_frame.h"

#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <memory>

class QLabel;
class QProgressBar;

namespace dovrin {

class Route;

namespace library {
class ImportProgress;
class PageChatIndex;
} // namespace library

namespace pages {
class TwoLineText;
} // namespace pages

class Importchatpage : public pages::PageFrame {
    Q_OBJECT
public:
    explicit Importchatpage(QWidget* parent = nullptr);
    ~Importchatpage() override;

    // The import run of the "Select Chat File" button.
    QCoro::Task<> pickAndUnzipFile();

    // The progress dialog: opened by a run, closed by it once.
    void _showProgressDialog();
    void _dismissDialog();
    bool isProgressDialogShown() const { return _isProgressDialogShown; }

    Observable<double>& _importProgress();
    Observable<QString>& _importStatus();
    const library::PageChatIndex& chatIndex() const { return *_chatIndex; }
    // The folder name of the last run's chat (kept after the run).
    const QString& newChatFolder() const { return _newChatFolder; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> _checkAndCreateChatsFolder();
    void _showErrorDialog(const QString& message);
    void _showUserFriendlyError(const QString& fileName);
    void _showCompletedDialog();
    QWidget* _buildInstructionStep(const QString& number, const QString& text);

    std::shared_ptr<library::PageChatIndex> _chatIndex;
    QString _newChatFolder;
    // _importProgress and _importStatus; released with the page.
    library::ImportProgress* import_;
    bool _isProgressDialogShown = false;
    QPointer<Route> progressRoute_;
};

namespace pages {

// The progress dialog's content: a bar (running without a value at 0), the percent
// under it and the status text, two lines at most; follows the two values.
class ImportProgressPanel : public QWidget {
    Q_OBJECT
public:
    ImportProgressPanel(Observable<double>& progress, Observable<QString>& status, QWidget* parent = nullptr);
    // The bar's range is 0..1000 with a value, 0..0 without.
    QProgressBar* bar() const { return bar_; }
    QString percentText() const;
    TwoLineText* status() const { return status_; }

private:
    void showProgress(double percent);

    QProgressBar* bar_;
    QLabel* percent_;
    TwoLineText* status_;
};

} // namespace pages

} // namespace dovrin
