/*
 * Owns the state each Sender posts through; closing clears its inbox pointer under the mutex, so
 * posts still in flight are dropped.
 */
#include "framework/worker_inbox.h"

namespace dovrin {

WorkerInbox::WorkerInbox(QObject* parent) : QObject(parent), state_(std::make_shared<State>())
{
    state_->inbox = this;
}

WorkerInbox::~WorkerInbox() { close(); }

void WorkerInbox::close()
{
    const std::lock_guard lock(state_->mutex);
    state_->inbox = nullptr;
}

bool WorkerInbox::isOpen() const
{
    const std::lock_guard lock(state_->mutex);
    return state_->inbox != nullptr;
}

} // namespace dovrin
