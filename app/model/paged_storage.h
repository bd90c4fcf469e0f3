#pragma once
// Storage for a chat's per-item tables and texts that grows without ever moving what it
// holds: a million-message chat is built chunk by chunk, and a vector that doubles copies
// everything built so far (and holds it twice) at each doubling.
//
// PagedVector: elements in fixed pages; index access is a shift and a mask.
// PagedArena: runs of elements (a text, an item's atoms) kept contiguous, addressed by
//   32-bit offsets that run on over all pages; a run never straddles two pages.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <stdexcept>
#include <thread>
#include <type_traits>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/mman.h>
#endif
#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace dovrin::model {

namespace paged_detail {
// Blocks from this size on are mapped from the system on their own rather than taken
// from the heap: a chat's pages then never settle in the holes that passing pictures
// (a fade's snapshots) leave in the heap, which those pictures would otherwise have to
// grow the heap for again, and a page given back leaves no hole of its own.
inline constexpr std::size_t mappedFrom = std::size_t(64) << 10;
// The bytes mapped that way and not yet given back (the heap's own figures miss them).
inline std::atomic<std::size_t> mappedBytes{0};

inline void* allocateBlock(std::size_t bytes)
{
#if defined(__unix__) || defined(__APPLE__)
    if (bytes >= mappedFrom) {
        void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        mappedBytes.fetch_add(bytes, std::memory_order_relaxed);
        return p;
    }
#endif
    return ::operator new(bytes);
}
inline void freeBlock(void* p, std::size_t bytes) noexcept
{
    if (!p)
        return;
#if defined(__unix__) || defined(__APPLE__)
    if (bytes >= mappedFrom) {
        ::munmap(p, bytes);
        mappedBytes.fetch_sub(bytes, std::memory_order_relaxed);
        return;
    }
#endif
    ::operator delete(p);
}

struct FreeStorage {
    std::size_t bytes = 0;
    bool owned = true;  // false: the storage is someone else's, lent for a while
    void operator()(void* p) const noexcept
    {
        if (owned)
            freeBlock(p, bytes);
    }
};
// Raw storage: pages are written before they are read, so they are not cleared first
// (untouched pages of a large block cost no memory).
template <typename T>
std::unique_ptr<T[], FreeStorage> allocate(std::size_t n)
{
    static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
    const std::size_t bytes = n * sizeof(T);
    return std::unique_ptr<T[], FreeStorage>(static_cast<T*>(allocateBlock(bytes)), FreeStorage{bytes});
}

// A block made ready on a thread of its own while the one before it fills up. The first
// write to a fresh page of memory costs the system's clearing of it; for a big chat, built
// on the UI thread, that is a good part of its build, and here it is done aside.
template <typename T>
class SpareBlock {
public:
    static std::shared_ptr<SpareBlock> prepare(std::size_t n)
    {
        auto spare = std::make_shared<SpareBlock>(n);
        std::thread([spare] {
#if defined(__linux__)
            // Only where a core has nothing else to do: a page late only means the build
            // clears it itself.
            const sched_param idle{};
            pthread_setschedparam(pthread_self(), SCHED_IDLE, &idle);
#endif
            auto data = allocate<T>(spare->n_);
            auto* bytes = reinterpret_cast<volatile unsigned char*>(data.get());
            for (std::size_t i = 0; i < spare->n_ * sizeof(T); i += 4096)
                bytes[i] = 0;
            std::lock_guard lock(spare->mutex_);
            spare->data_ = std::move(data);
        }).detach();
        return spare;
    }
    explicit SpareBlock(std::size_t n) : n_(n) {}
    // The block once it is ready, else null (the caller then allocates its own).
    std::unique_ptr<T[], FreeStorage> take()
    {
        std::lock_guard lock(mutex_);
        return std::move(data_);
    }

private:
    const std::size_t n_;
    std::mutex mutex_;
    std::unique_ptr<T[], FreeStorage> data_;
};
} // namespace paged_detail

// Plain values a worker writes one behind the other, for the UI thread to free or to take
// over whole as a page of an arena. A large one is mapped from the system on its own, so
// freeing it gives its memory back at once instead of leaving it in the heap of the worker
// that wrote it.
template <typename T>
class PreparedBuffer {
public:
    std::size_t size() const { return size_; }
    T* data() { return data_.get(); }
    const T* data() const { return data_.get(); }
    T& operator[](std::size_t i) { return data_[i]; }
    // Room for n values (pages never written cost nothing).
    void reserve(std::size_t n)
    {
        if (n <= capacity_)
            return;
        auto grown = paged_detail::allocate<T>(n);
        if (size_)
            std::memcpy(grown.get(), data_.get(), size_ * sizeof(T));
        data_ = std::move(grown);
        capacity_ = n;
    }
    // n values set to `value`.
    void assign(std::size_t n, const T& value)
    {
        reserve(n);
        std::fill_n(data_.get(), n, value);
        size_ = n;
    }
    // Gives back the room not written where it holds memory: a block from the heap is
    // copied into one of its size (a mapped block's pages never written cost nothing).
    void fit()
    {
        if (capacity_ == size_ || capacity_ * sizeof(T) >= paged_detail::mappedFrom)
            return;
        auto exact = size_ ? paged_detail::allocate<T>(size_) : std::unique_ptr<T[], paged_detail::FreeStorage>();
        if (size_)
            std::memcpy(exact.get(), data_.get(), size_ * sizeof(T));
        data_ = std::move(exact);
        capacity_ = size_;
    }
    // Hands the values over, leaving this empty.
    std::unique_ptr<T[], paged_detail::FreeStorage> take()
    {
        size_ = capacity_ = 0;
        return std::move(data_);
    }
    // Appends the run; its offset.
    std::uint32_t append(const T* run, std::size_t n)
    {
        if (size_ + n > capacity_)
            reserve(std::max(size_ + n, capacity_ * 2));
        if (n)
            std::memcpy(data_.get() + size_, run, n * sizeof(T));
        const auto at = std::uint32_t(size_);
        size_ += n;
        return at;
    }

private:
    std::unique_ptr<T[], paged_detail::FreeStorage> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

template <typename T, int PageBits = 12>
class PagedVector {
public:
    static constexpr std::size_t pageSize = std::size_t(1) << PageBits;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const T& operator[](std::size_t i) const { return pages_[i >> PageBits][i & (pageSize - 1)]; }
    T& operator[](std::size_t i) { return pages_[i >> PageBits][i & (pageSize - 1)]; }
    const T& front() const { return (*this)[0]; }
    const T& back() const { return (*this)[size_ - 1]; }

    void push_back(const T& value)
    {
        if (size_ == pages_.size() * pageSize)
            pages_.push_back(paged_detail::allocate<T>(pageSize));
        (*this)[size_++] = value;
    }
    // Shrinking keeps the pages for the next growth; new elements are `value`.
    void resize(std::size_t n, const T& value = T{})
    {
        while (size_ < n)
            push_back(value);
        size_ = n;
    }
    void clear() { size_ = 0; }
    // Gives the pages back.
    void release()
    {
        pages_.clear();
        pages_.shrink_to_fit();
        size_ = 0;
    }

    std::size_t capacityBytes() const
    {
        return pages_.size() * pageSize * sizeof(T) + pages_.capacity() * sizeof(pages_[0]);
    }

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;
        const_iterator() = default;
        const T& operator*() const { return (*v_)[i_]; }
        const T* operator->() const { return &(*v_)[i_]; }
        const_iterator& operator++() { ++i_; return *this; }
        const_iterator operator++(int) { auto was = *this; ++i_; return was; }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }

    private:
        friend class PagedVector;
        const_iterator(const PagedVector* v, std::size_t i) : v_(v), i_(i) {}
        const PagedVector* v_ = nullptr;
        std::size_t i_ = 0;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, size_); }

private:
    std::vector<std::unique_ptr<T[], paged_detail::FreeStorage>> pages_;
    std::size_t size_ = 0;
};

template <typename T>
class PagedArena {
public:
    // Pages start small (most chats are short) and grow to this many elements.
    static constexpr std::uint32_t firstPage = 1u << 10;
    static constexpr std::uint32_t largestPage = 1u << 20;

    // Offsets after the last run: the total the arena has handed out.
    std::uint32_t size() const { return end_; }

    // Copies the run in, contiguously; returns its offset.
    std::uint32_t append(std::span<const T> run)
    {
        constexpr auto limit = std::size_t(std::numeric_limits<std::uint32_t>::max());
        if (run.size() > limit - end_)
            throw std::length_error("chat storage exceeds 4 G elements");
        const auto n = std::uint32_t(run.size());
        if (n == 0)
            return end_;
        if (pages_.empty() || end_ - pages_.back().start + std::uint64_t(n) > pages_.back().capacity) {
            std::uint32_t capacity = grown_ == 0 ? firstPage : std::uint32_t(std::min<std::uint64_t>(largestPage, std::uint64_t(grown_) * 2));
            capacity = std::max(capacity, n);
            pages_.push_back(Page{end_, capacity, newPage(capacity), {}});
            grown_ = capacity;
        }
        Page& page = pages_.back();
        const std::uint32_t at = end_;
        std::memcpy(page.data.get() + (at - page.start), run.data(), run.size_bytes());
        end_ += n;
        return at;
    }

    // A run copied aside, on any thread, for a later append(Block).
    class Block {
    public:
        Block() = default;
        explicit Block(std::span<const T> run)
        {
            if (run.size() > std::size_t(std::numeric_limits<std::uint32_t>::max()))
                throw std::length_error("chat storage exceeds 4 G elements");
            size_ = std::uint32_t(run.size());
            if (size_ != 0) {
                data_ = paged_detail::allocate<T>(size_);
                std::memcpy(data_.get(), run.data(), run.size_bytes());
            }
        }
        // A run that stays where it is, kept alive by `owner` as long as the block and then
        // the arena hold it: a text read elsewhere joins the arena without being copied.
        Block(std::span<const T> run, std::shared_ptr<const void> owner) : owner_(std::move(owner))
        {
            if (run.size() > std::size_t(std::numeric_limits<std::uint32_t>::max()))
                throw std::length_error("chat storage exceeds 4 G elements");
            size_ = std::uint32_t(run.size());
            data_ = std::unique_ptr<T[], paged_detail::FreeStorage>(const_cast<T*>(run.data()),
                                                                    paged_detail::FreeStorage{0, false});
        }
        // The first `size` elements of storage of its own, taken over as they are.
        Block(std::unique_ptr<T[], paged_detail::FreeStorage> data, std::uint32_t size)
            : data_(std::move(data)), size_(data_ ? size : 0)
        {
        }
        std::uint32_t size() const { return size_; }
        std::span<const T> view() const { return std::span<const T>(data_.get(), size_); }
        bool isLent() const { return bool(owner_); }

    private:
        friend class PagedArena;
        std::unique_ptr<T[], paged_detail::FreeStorage> data_;
        std::shared_ptr<const void> owner_;  // set for a lent run
        std::uint32_t size_ = 0;
    };

    // The same as append(block.view()). A run longer than a page gets a page of its own
    // either way, so the block becomes that page instead of being copied again: a text of
    // tens of megabytes then costs no copy where it is appended. A lent run always becomes
    // a page of its own.
    std::uint32_t append(Block block)
    {
        if (block.size_ == 0)
            return end_;
        if (!block.owner_ && block.size_ <= largestPage)
            return append(block.view());
        if (block.size_ > std::numeric_limits<std::uint32_t>::max() - end_)
            throw std::length_error("chat storage exceeds 4 G elements");
        grown_ = block.size_;
        return adopt(std::move(block));
    }

    // The block as a page of its own however short, so that runs written into it one
    // behind the other keep their places: the offset of its first element. The pages
    // appended after it grow on from the ones before.
    std::uint32_t adopt(Block block)
    {
        if (block.size_ == 0)
            return end_;
        if (block.size_ > std::numeric_limits<std::uint32_t>::max() - end_)
            throw std::length_error("chat storage exceeds 4 G elements");
        const std::uint32_t at = end_;
        pages_.push_back(Page{end_, block.size_, std::move(block.data_), std::move(block.owner_)});
        end_ += block.size_;
        return at;
    }

    // The run that starts at `offset`; valid as long as the arena.
    const T* at(std::uint32_t offset) const
    {
        if (pages_.empty())
            return nullptr;
        const Page* page = &pages_.back();
        if (offset < page->start) {
            auto it = std::upper_bound(pages_.begin(), pages_.end(), offset,
                                       [](std::uint32_t o, const Page& p) { return o < p.start; });
            page = &*(it - 1);
        }
        return page->data.get() + (offset - page->start);
    }
    std::span<const T> view(std::uint32_t offset, std::uint32_t length) const
    {
        return length == 0 ? std::span<const T>() : std::span<const T>(at(offset), length);
    }

    // Calls f(data, offset, count) for the elements [from, to), a page's contiguous part at
    // a time, in offset order, until f returns false.
    template <typename F>
    void forEachRun(std::uint32_t from, std::uint32_t to, F&& f) const
    {
        if (from >= to || pages_.empty())
            return;
        auto it = std::upper_bound(pages_.begin(), pages_.end(), from,
                                   [](std::uint32_t o, const Page& p) { return o < p.start; }) - 1;
        for (; it != pages_.end() && from < to; ++it) {
            const std::uint32_t pageEnd = std::next(it) == pages_.end() ? end_ : std::next(it)->start;
            const std::uint32_t runEnd = std::min(pageEnd, to);
            if (runEnd > from && !f(it->data.get() + (from - it->start), from, runEnd - from))
                return;
            from = std::max(from, runEnd);
        }
    }

    void clear()
    {
        pages_.clear();
        pages_.shrink_to_fit();
        spare_.reset();
        end_ = 0;
        grown_ = 0;
    }

    std::size_t capacityBytes() const
    {
        std::size_t bytes = pages_.capacity() * sizeof(Page);
        for (const Page& p : pages_)
            if (!p.owner)  // a lent page is its owner's
                bytes += std::size_t(p.capacity) * sizeof(T);
        return bytes;
    }

private:
    struct Page {
        std::uint32_t start = 0;     // offset of the page's first element
        std::uint32_t capacity = 0;  // elements it can hold
        std::unique_ptr<T[], paged_detail::FreeStorage> data;
        std::shared_ptr<const void> owner;  // set for a lent page
    };
    // Only an arena that already holds two full pages gets the next one ready ahead: a
    // short chat, or one long message, never holds a page it may not fill.
    std::unique_ptr<T[], paged_detail::FreeStorage> newPage(std::uint32_t capacity)
    {
        const auto full = [](const Page& p) { return p.capacity == largestPage && !p.owner; };
        if (capacity != largestPage || pages_.size() < 2 || !full(pages_.back()) || !full(pages_[pages_.size() - 2]))
            return paged_detail::allocate<T>(capacity);
        std::unique_ptr<T[], paged_detail::FreeStorage> data;
        if (spare_) {
            data = spare_->take();
            if (data)
                spare_.reset();
        }
        if (!data)
            data = paged_detail::allocate<T>(capacity);
        if (!spare_)
            spare_ = paged_detail::SpareBlock<T>::prepare(capacity);
        return data;
    }

    std::vector<Page> pages_;
    std::shared_ptr<paged_detail::SpareBlock<T>> spare_;  // the next full page, on its way
    std::uint32_t end_ = 0;
    std::uint32_t grown_ = 0;  // the capacity of the last page grown or taken whole by append

public:
    // Views runs one after another, each looked for first in the page of the one before:
    // a scan in offset order then costs no search per run.
    class Reader {
    public:
        explicit Reader(const PagedArena& arena) : arena_(&arena) {}
        std::span<const T> view(std::uint32_t offset, std::uint32_t length)
        {
            if (length == 0)
                return {};
            if (offset < from_ || offset >= to_) {
                const auto& pages = arena_->pages_;
                const auto it = std::upper_bound(pages.begin(), pages.end(), offset,
                                                 [](std::uint32_t o, const Page& p) { return o < p.start; });
                page_ = &*(it - 1);
                from_ = page_->start;
                to_ = it == pages.end() ? arena_->end_ : it->start;
            }
            return std::span<const T>(page_->data.get() + (offset - from_), length);
        }

    private:
        const PagedArena* arena_;
        const Page* page_ = nullptr;
        std::uint32_t from_ = 0;
        std::uint32_t to_ = 0;
    };
};

} // namespace dovrin::model
