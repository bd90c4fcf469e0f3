#pragma once
// What the chat viewer's parts (its loading, search, audio and media actions) need of the
// viewer that holds them.

#include <QCoroTask>
#include <QString>

class QWidget;

namespace dovrin::chat_viewer {

class ViewerHost {
public:
    // Parent of the parts' notices and dialogs; its end ends what the parts await.
    virtual QWidget* hostWidget() = 0;
    // Every error text, one call per failure.
    virtual void showError(const QString& text) = 0;
    // Brings what is shown in line with the parts' state.
    virtual void refresh() = 0;

protected:
    ~ViewerHost() = default;
};

// Checks off the UI thread that the file is on disk, telling the user when it is not;
// false also when the host went away meanwhile.
QCoro::Task<bool> fileIsThere(ViewerHost& host, QString path, QString missingText);

} // namespace dovrin::chat_viewer
