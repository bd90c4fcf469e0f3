#pragma once
// Which of the update prompts, if any, is the top route of a navigator.

#include "framework/navigator.h"
#include "screens/update/update_dialog.h"

#include <QLatin1String>

namespace dovrin::testing {

enum class Shown { nothing, optional, forced, upToDate };

inline Shown shownUpdateDialog(const Navigator* nav)
{
    Route* r = nav->currentRoute();
    if (!r || !r->isDialog())
        return Shown::nothing;
    if (r->content() && r->content()->objectName() == QLatin1String("UpToDateCard"))
        return Shown::upToDate;
    auto* dialog = qobject_cast<UpdateDialog*>(r->content());
    if (!dialog)
        return Shown::nothing;
    return dialog->updateInfo().isForced ? Shown::forced : Shown::optional;
}

} // namespace dovrin::testing
