#pragma once
// The real extractor behind a gate the test opens and closes.

#include "platform/plugins.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace dovrin::testing {

// The real extractor, held at its first entry until the test lets it go, so a test can
// act while an archive is half unpacked.
class GatedExtractor final : public platform::ZipExtractor {
public:
    explicit GatedExtractor(std::shared_ptr<platform::ZipExtractor> real) : real_(std::move(real)) {}

    platform::ZipResult extract(const QString& zipPath, const QString& destinationDir, const EntryCallback& onEntry,
                                const platform::ZipLimits& limits) override
    {
        auto result = real_->extract(
            zipPath, destinationDir,
            [&](const platform::ZipEntryInfo& entry) {
                const bool answer = onEntry(entry);
                std::unique_lock lock(mutex_);
                ++held_;
                changed_.wait(lock, [&] { return open_; });
                --held_;
                return answer;
            },
            limits);
        std::lock_guard lock(mutex_);
        ++finished_;
        return result;
    }

    void close()
    {
        std::lock_guard lock(mutex_);
        open_ = false;
    }
    void open()
    {
        {
            std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    int held()
    {
        std::lock_guard lock(mutex_);
        return held_;
    }
    int finished()
    {
        std::lock_guard lock(mutex_);
        return finished_;
    }

private:
    std::shared_ptr<platform::ZipExtractor> real_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = true;
    int held_ = 0;
    int finished_ = 0;
};

} // namespace dovrin::testing
