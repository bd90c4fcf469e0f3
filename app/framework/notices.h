#pragma once
// Floating notices: a short message that floats at the bottom centre of the window,
// above every route, for a while. One notice is shown at a time: showing one removes
// the current one at once.
//
//   Notices::show(this, {.text = "Chats refreshed", .width = 220, .durationMs = 1000});
//   NoticeOptions n;  n.text = message;  n.background = warningColour;  n.width = 360;
//   Notices::show(this, n);
//   Notices::hideCurrent(this);
//
// `context` is any widget inside the application's root Navigator (or any widget of a
// window without one); the notice is shown in that root. Tests read
// Notices::currentText(widget).

#include <QColor>
#include <QString>

class QWidget;

namespace dovrin {

struct NoticeOptions {
    QString text;
    // Custom content in place of the text line (ownership is taken). `text` still names
    // the notice for currentText() and assistive technologies; when it is empty the
    // texts of the content's labels and buttons stand for it.
    QWidget* content = nullptr;
    QColor background;  // invalid: the palette's tool tip colours, the look's dark notice
    QColor foreground;  // invalid: the palette's tool tip text, white-ish on the background
    int width = 0;      // 0: the text's width on one line plus padding, at most the
                        // window's width less its margins (a longer text wraps there)
    int durationMs = 4000;
};

class Notices {
public:
    static void show(QWidget* context, NoticeOptions options);
    static void show(QWidget* context, const QString& text, int durationMs = 4000);
    static void hideCurrent(QWidget* context);

    // The current notice's text ("" when none), and its widget (null when none).
    static QString currentText(const QWidget* context);
    static QWidget* current(const QWidget* context);
};

} // namespace dovrin
