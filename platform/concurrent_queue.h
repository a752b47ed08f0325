#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <span>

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

    // Everything queued, in order, into `into`, which the caller has taken to the end.
    void takeAll(std::deque<T>& into) {
        std::lock_guard lock(mutex_);
        into.swap(items_);
    }

    std::optional<T> tryDequeue() {
        std::lock_guard lock(mutex_);
        if (items_.empty()) {
            return std::nullopt;
        }
        T item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

    bool empty() const {
        std::lock_guard lock(mutex_);
        return items_.empty();
    }

    size_t size() const {
        std::lock_guard lock(mutex_);
        return items_.size();
    }

private:
    mutable std::mutex mutex_;
    std::deque<T> items_;
};
