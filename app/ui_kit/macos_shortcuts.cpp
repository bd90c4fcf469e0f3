/*
 * Keeps the home window's command-to-key table in one static array, and builds key sequences and
 * platform hint texts by looking a command up in it.
 */
#include "ui_kit/macos_shortcuts.h"

#include <algorithm>

namespace dovrin::ui_kit {

const std::array<HomeShortcut, 9>& homeShortcuts()
{
    // Built once, on the first call; each entry pairs a command with the single key that is later
    // joined to the command modifier.
    static const std::array<HomeShortcut, 9> table{{
        {HomeCommand::toggleSidebar, Qt::Key_B},
        {HomeCommand::pickAndImportZip, Qt::Key_O},
        {HomeCommand::showImportDialog, Qt::Key_I},
        {HomeCommand::refreshChats, Qt::Key_R},
        {HomeCommand::toggleSearch, Qt::Key_F},
        {HomeCommand::showChats, Qt::Key_1},
        {HomeCommand::showIncognito, Qt::Key_2},
        {HomeCommand::showStorage, Qt::Key_3},
        {HomeCommand::showAbout, Qt::Key_4},
    }};
    return table;
}

QKeySequence shortcutKeys(HomeCommand command)
{
    const auto& table = homeShortcuts();
    // A linear search of the nine entries; a command missing from the table yields an empty
    // QKeySequence, so its hint is an empty string.
    const auto it = std::find_if(table.begin(), table.end(), [command](const HomeShortcut& s) { return s.command == command; });
    // Control is the Command key on macOS.
    return it == table.end() ? QKeySequence() : QKeySequence(Qt::ControlModifier | it->key);
}

QString shortcutHint(HomeCommand command) { return shortcutKeys(command).toString(QKeySequence::NativeText); }

} // namespace dovrin::ui_kit
