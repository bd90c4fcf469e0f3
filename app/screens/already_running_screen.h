#pragma once
// What a second start on a library that a running Dovrin holds shows in place of the
// application: that Dovrin is already running, and a way to close this window. It reads
// and writes nothing.

#include "ui_kit/surfaces.h"

#include <QString>

namespace dovrin {

inline constexpr const char16_t* kAlreadyRunningTitle = u"Dovrin is already running";
// %1: the library folder.
inline constexpr const char16_t* kAlreadyRunningMessage =
    u"Another Dovrin window is using the chat library in %1. Switch to that window, or quit it "
    u"and open Dovrin again. Nothing was changed.";

class AlreadyRunningScreen : public ui_kit::GradientBackground {
    Q_OBJECT
public:
    explicit AlreadyRunningScreen(const QString& chatsDir, QWidget* parent = nullptr);
};

} // namespace dovrin
