#pragma once

#include <mutex>
#include <optional>
#include <span>
#include <vector>

// A FIFO shared by one producer thread and one consumer thread.
template <typename T>
class ConcurrentQueue {
public:
    void enqueue(T item) {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
    }

    // Many items under one lock: a stream's batch costs one hand-over, not one per item.
    void enqueueAll(std::span<const T> items) {
        std::lock_guard lock(mutex_);
        items_.insert(items_.end(), items.begin(), items.end());
    }

    // Everything queued, in order, into `into`, which the caller has taken to the end. The
    // queue keeps `into`'s room for what comes next, so a steady stream allocates nothing.
    void takeAll(std::vector<T>& into) {
        into.clear();
        std::lock_guard lock(mutex_);
        items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
        head_ = 0;
        into.swap(items_);
    }

    std::optional<T> tryDequeue() {
        std::lock_guard lock(mutex_);
        if (head_ == items_.size()) {
            return std::nullopt;
        }
        T item = std::move(items_[head_++]);
        if (head_ == items_.size()) {
            items_.clear();
            head_ = 0;
        }
        return item;
    }

    bool empty() const {
        std::lock_guard lock(mutex_);
        return head_ == items_.size();
    }

    size_t size() const {
        std::lock_guard lock(mutex_);
        return items_.size() - head_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<T> items_;
    size_t head_ = 0;  // the items before it are dequeued already
};
