#include "host/plugins/stream_gate.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#if DOVRIN_HAS_GOBJECT
#include <glib-object.h>
#endif

namespace dovrin::host::plugins {
namespace {

// Longer than any setSource takes; past it the stream goes on regardless, so that a
// call held up elsewhere costs a pause, never a hang.
constexpr auto kLongestHold = std::chrono::seconds(2);

class StreamGate {
public:
    static StreamGate& instance()
    {
        static StreamGate gate;
        return gate;
    }

    void enter()
    {
        install();
        std::lock_guard lock(mutex_);
        holders_.push_back({std::this_thread::get_id(), ++lastTicket_});
    }
    void leave()
    {
        {
            std::lock_guard lock(mutex_);
            const auto id = std::this_thread::get_id();
            for (auto it = holders_.begin(); it != holders_.end(); ++it)
                if (it->thread == id) {
                    holders_.erase(it);
                    break;
                }
        }
        opened_.notify_all();
    }

    // On a streaming thread, as a decoder is about to hand out a stream: waits for the
    // calls under way now, not for those begun later, so that players opening one
    // after another on several threads never keep a stream waiting for long.
    void waitUntilOpen()
    {
        std::unique_lock lock(mutex_);
        const auto id = std::this_thread::get_id();
        // The thread giving the source may add pads itself, within setSource.
        for (const Holder& holder : holders_)
            if (holder.thread == id)
                return;
        const std::uint64_t begunBefore = lastTicket_;
        opened_.wait_for(lock, kLongestHold, [&] {
            for (const Holder& holder : holders_)
                if (holder.ticket <= begunBefore)
                    return false;
            return true;
        });
    }

private:
    void install()
    {
#if DOVRIN_HAS_GOBJECT
        std::lock_guard lock(mutex_);
        if (installed_)
            return;
        // The back end's element types exist once it has set itself up.
        const GType element = g_type_from_name("GstElement");
        if (!element)
            return;
        gpointer klass = g_type_class_ref(element);
        const guint padAdded = g_signal_lookup("pad-added", element);
        if (padAdded)
            g_signal_add_emission_hook(padAdded, 0, &StreamGate::onPadAdded, this, nullptr);
        g_type_class_unref(klass);
        installed_ = true;
#endif
    }

#if DOVRIN_HAS_GOBJECT
    // Runs before the handlers of every element's "pad-added", on the thread adding the
    // pad. Only the decoders' own streams wait: the pads of the elements inside them
    // are how a decoder finds its streams in the first place.
    static gboolean onPadAdded(GSignalInvocationHint*, guint count, const GValue* values, gpointer data)
    {
        if (count > 0 && G_VALUE_HOLDS_OBJECT(&values[0])) {
            const char* type = G_OBJECT_TYPE_NAME(g_value_get_object(&values[0]));
            if (std::strcmp(type, "GstURIDecodeBin") == 0)
                static_cast<StreamGate*>(data)->waitUntilOpen();
        }
        return TRUE;
    }
#endif

    std::mutex mutex_;
    std::condition_variable opened_;
    struct Holder {
        std::thread::id thread;
        std::uint64_t ticket;
    };
    std::vector<Holder> holders_;
    std::uint64_t lastTicket_ = 0;
    bool installed_ = false;
};

} // namespace

void withStreamsHeldBack(const std::function<void()>& call)
{
    StreamGate& gate = StreamGate::instance();
    gate.enter();
    call();
    gate.leave();
}

} // namespace dovrin::host::plugins
