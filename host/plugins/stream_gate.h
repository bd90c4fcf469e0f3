#pragma once
// Keeps a media pipeline's decoder from handing out its streams while a player is being
// given its source on another thread.
//
// The GStreamer back end of Qt Multimedia 6.4 seeks the new pipeline inside setSource,
// while the pipeline's streaming thread may already be linking the first decoded stream
// to the player's outputs. The seek holds the output's state lock and waits for the
// streaming thread's stream lock; the streaming thread holds that and waits for the
// state lock: both wait for ever. With the decoder's streams held back until setSource
// has returned, the seek finds no output to go through and the linking comes after it.

#include <functional>

namespace dovrin::host::plugins {

// Runs setSource (or whatever `call` does) with the decoders' streams held back. Takes
// effect once the media back end has set itself up (after the first player exists); on
// a back end without such a decoder it only runs `call`.
void withStreamsHeldBack(const std::function<void()>& call);

} // namespace dovrin::host::plugins
