#pragma once
// The desktop home window: sidebar and the chats, incognito, storage and about workspaces.

#include "utils/theme.h"

namespace dovrin {

class MacOSHome : public GradientBackground {
    Q_OBJECT
public:
    explicit MacOSHome(QWidget* parent = nullptr);
    ~MacOSHome() override;
};

} // namespace dovrin
