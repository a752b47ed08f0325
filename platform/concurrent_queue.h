#pragma once

#include <deque>
#include <mutex>
#include <optional>

// A FIFO shared by one producer thread and one consumer thread.
template <typename T>
class ConcurrentQueue {
public:
    void enqueue(T item) {
        std::lock_guard lock(mutex_);
        items_.push_back(std::move(item));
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
