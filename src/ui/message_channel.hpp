#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace sondo {

namespace channel_detail {

template <typename T>
struct Shared {
    std::mutex mutex;
    std::deque<T> queue;
    bool receiver_alive = true;
};

}  // namespace channel_detail

// Sending end of an unbounded channel: never blocks.
template <typename T>
class Sender {
public:
    explicit Sender(std::shared_ptr<channel_detail::Shared<T>> shared) : shared_(std::move(shared)) {}

    // False when the receiving end is gone; the value is dropped then.
    bool send(T value) {
        std::scoped_lock lock(shared_->mutex);
        if (!shared_->receiver_alive) return false;
        shared_->queue.push_back(std::move(value));
        return true;
    }

private:
    std::shared_ptr<channel_detail::Shared<T>> shared_;
};

// Receiving end; dropping it makes later sends fail.
template <typename T>
class Receiver {
public:
    explicit Receiver(std::shared_ptr<channel_detail::Shared<T>> shared) : shared_(std::move(shared)) {}
    Receiver(Receiver&&) noexcept = default;
    Receiver& operator=(Receiver&& other) noexcept {
        if (this != &other) {
            close();
            shared_ = std::move(other.shared_);
        }
        return *this;
    }
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;
    ~Receiver() { close(); }

    // The oldest value, or nothing when none has arrived (yet).
    std::optional<T> try_receive() {
        std::scoped_lock lock(shared_->mutex);
        if (shared_->queue.empty()) return std::nullopt;
        T value = std::move(shared_->queue.front());
        shared_->queue.pop_front();
        return value;
    }

private:
    void close() {
        if (!shared_) return;
        std::scoped_lock lock(shared_->mutex);
        shared_->receiver_alive = false;
        shared_->queue.clear();
    }

    std::shared_ptr<channel_detail::Shared<T>> shared_;
};

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
    auto shared = std::make_shared<channel_detail::Shared<T>>();
    return {Sender<T>(shared), Receiver<T>(shared)};
}

}  // namespace sondo
