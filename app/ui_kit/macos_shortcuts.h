#pragma once
// The home window's keyboard shortcuts: one table that both binds the keys and names them
// in tooltips and guides, so a hint can only name a key that works.
//
// Each binding is the platform's command key with one key: Command on macOS (which Qt
// calls Control there), Control elsewhere. Hints show the key as the platform writes it:
// "⌘B" on macOS, "Ctrl+B" elsewhere.

#include <QKeySequence>
#include <QString>

#include <array>

namespace dovrin::ui_kit {

enum class HomeCommand {
    toggleSidebar,
    pickAndImportZip,
    showImportDialog,
    refreshChats,
    toggleSearch,
    showChats,
    showIncognito,
    showStorage,
    showAbout,
};

struct HomeShortcut {
    HomeCommand command;
    Qt::Key key;
};

// Every binding of the home window, in the order of its key table.
const std::array<HomeShortcut, 9>& homeShortcuts();

// The key sequence bound to the command.
QKeySequence shortcutKeys(HomeCommand command);
// The bound keys as the platform names them, e.g. "⌘B" or "Ctrl+B".
QString shortcutHint(HomeCommand command);

} // namespace dovrin::ui_kit
