#include "components/chat_viewer/viewer_hooks.h"

namespace dovrin::chat_viewer {

ViewerHooks& viewerHooks()
{
    // The media viewers, the date sheet and the media library put their openers here.
    static ViewerHooks hooks;
    return hooks;
}

} // namespace dovrin::chat_viewer
