// A bounded first-in-first-out channel between threads: many senders, one receiving side.
//
// Sending without waiting never waits for the receiver: a slot is claimed with one
// compare-and-swap and published with one store, so a full channel or a departed receiver is
// reported at once. A waiting send and a waiting receive sleep on a condition variable only
// when they must wait. Each sender's values arrive in the order it sent them.
//
// The storage of every slot is reserved in full when the channel is made, and values are
// constructed in it only when sent, so sending never allocates. Reserving more than
// kMaxStorageBytes, or more than the system will give, makes creation fail instead of ending
// the process. Fresh slots are zeroed pages the system hands out untouched, so a large
// reservation costs nothing until it is used.
//
// Senders are counted: copies of a sender share the channel. When the last sender is closed
// (or destroyed) the receiver drains what is left, then sees Disconnected; once the receiver
// is closed every queued value is dropped and sends fail with Disconnected. Waiting calls wake
// up when the other side closes. The receiving side may be used from several threads (a mutex
// orders them).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "support/expected.h"

namespace qx {

enum class ChannelSendError : std::uint8_t { Full, Disconnected };
enum class ChannelRecvError : std::uint8_t { Empty, Disconnected };

template <typename T>
class ChannelSender;
template <typename T>
class ChannelReceiver;

template <typename T>
class BoundedChannel {
    // A value that is half moved when a move throws would leave its slot claimed and never
    // published, stalling the channel for good.
    static_assert(std::is_nothrow_move_constructible_v<T>,
                  "channel values must move without throwing");

    // Position p of the stream uses cell p % capacity on lap p / capacity. A cell's counter is
    // kStride * lap while it waits for that lap's value, kStride * lap + kFull while it holds
    // it, and kStride * lap + kFullClosing while it holds a value its sender closed with. So
    // every capacity, 1 included, tells a full cell from an empty one.
    static constexpr std::uint64_t kStride = 4;
    static constexpr std::uint64_t kFull = 1;
    static constexpr std::uint64_t kFullClosing = 3;

    struct Cell {
        std::uint64_t seq;  // accessed only through std::atomic_ref
        alignas(T) unsigned char storage[sizeof(T)];
    };

  public:
    // The most storage one channel reserves for its slots.
    static constexpr std::size_t kMaxStorageBytes = std::size_t{1} << 30;

    // The largest capacity whose slots fit within kMaxStorageBytes.
    static constexpr std::size_t max_capacity() noexcept { return kMaxStorageBytes / sizeof(Cell); }

    // A channel of `capacity` slots with one sender counted, or nullptr when capacity is 0,
    // above max_capacity(), or its storage cannot be reserved.
    static std::shared_ptr<BoundedChannel> create(std::size_t capacity) noexcept {
        if (capacity == 0 || capacity > max_capacity()) {
            return nullptr;
        }
        Cell* cells = allocate_cells(capacity);
        if (cells == nullptr) {
            return nullptr;
        }
        std::unique_ptr<BoundedChannel> channel(new (std::nothrow) BoundedChannel(cells, capacity));
        if (!channel) {
            free_cells(cells);
            return nullptr;
        }
        try {
            // On failure the unique_ptr still owns the channel and releases it (and its cells)
            // exactly once.
            return std::shared_ptr<BoundedChannel>(std::move(channel));
        } catch (...) {
            return nullptr;
        }
    }

    BoundedChannel(const BoundedChannel&) = delete;
    BoundedChannel& operator=(const BoundedChannel&) = delete;

    ~BoundedChannel() {
        drop_queued();
        free_cells(cells_);
    }

    std::size_t capacity() const noexcept { return capacity_; }

    // Queues `value` without waiting: Full or Disconnected leave `value` untouched. With
    // `closes`, one sender is closed together with the value, so the receiver, once it has
    // taken it, sees the channel as that sender left it.
    Expected<void, ChannelSendError> try_send(T& value, bool closes = false) {
        return try_send_with([&value]() noexcept { return T(std::move(value)); }, closes);
    }

    // Queues the value `make()` returns, made right in its slot, without waiting; `make` is
    // called only once a slot is claimed, so Full or Disconnected leave everything it would
    // have taken untouched.
    template <typename Make>
    Expected<void, ChannelSendError> try_send_with(Make&& make, bool closes = false) {
        static_assert(std::is_nothrow_invocable_r_v<T, Make&>,
                      "a claimed slot must always be filled");
        if (!receiver_alive_.load()) {
            return Unexpected(ChannelSendError::Disconnected);
        }
        std::uint64_t pos = enqueue_pos_.load(std::memory_order_relaxed);
        Cell* cell;
        std::uint64_t turn;
        for (;;) {
            cell = &cell_for(pos, turn);
            const std::uint64_t seq = seq_of(*cell).load(std::memory_order_acquire);
            if (seq == kStride * turn) {
                if (enqueue_pos_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) {
                    break;
                }
            } else if (seq < kStride * turn) {
                return Unexpected(ChannelSendError::Full);  // holds the previous lap's value
            } else {
                pos = enqueue_pos_.load(std::memory_order_relaxed);
            }
        }
        ::new (static_cast<void*>(cell->storage)) T(make());
        // Sequentially consistent with the receiver's sleeping count: either the receiver sees
        // this value before it sleeps, or this thread sees it asleep and wakes it.
        seq_of(*cell).store(kStride * turn + (closes ? kFullClosing : kFull));
        if (receivers_sleeping_.load() > 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            not_empty_.notify_all();
        }
        if (!receiver_alive_.load()) {
            // The receiver left while this value went in: nobody will take it, so drop it now
            // (a reply channel inside is then closed instead of waited on forever).
            drop_queued();
        }
        return {};
    }

    // Queues `value`, waiting while the channel is full; Disconnected when the receiver is or
    // becomes closed (then `value` is untouched).
    Expected<void, ChannelSendError> send(T& value, bool closes = false) {
        for (;;) {
            auto sent = try_send(value, closes);
            if (sent || sent.error() != ChannelSendError::Full) {
                return sent;
            }
            // Announce the wait, then look again: either the receiver sees the announcement
            // after freeing a slot and wakes this thread, or this thread sees the free slot.
            // try_send itself is not called under the mutex, because it may take the mutex to
            // wake a sleeping receiver.
            std::unique_lock<std::mutex> lock(mutex_);
            senders_waiting_.fetch_add(1);
            if (receiver_alive_.load() && next_slot_taken()) {
                not_full_.wait(lock);
            }
            senders_waiting_.fetch_sub(1);
        }
    }

    // Takes the oldest value without waiting: Empty, or Disconnected when the channel is empty
    // and every sender closed.
    Expected<T, ChannelRecvError> try_recv() {
        std::lock_guard<std::mutex> lock(receive_mutex_);
        return take();
    }

    // Takes up to `max` values without waiting, oldest first, and hands each to `visit(T&)`
    // where it lies in its slot; the value is destroyed and its slot freed right after. A
    // visit returning false ends the run after that value. Returns how many were taken (0 when
    // the channel is empty or disconnected). `visit` must not receive from this channel.
    template <typename Visit>
    std::size_t try_recv_each(std::size_t max, Visit&& visit) {
        std::lock_guard<std::mutex> lock(receive_mutex_);
        std::size_t taken = 0;
        while (taken < max) {
            std::uint64_t turn;
            const std::uint64_t pos = dequeue_pos_.load(std::memory_order_relaxed);
            Cell* cell = &cell_for(pos, turn);
            const std::uint64_t seq = seq_of(*cell).load();
            if (seq != kStride * turn + kFull && seq != kStride * turn + kFullClosing) {
                break;
            }
            ++taken;
            // Frees the slot however the visit ends.
            struct Release {
                BoundedChannel& channel;
                Cell* cell;
                std::uint64_t pos;
                std::uint64_t turn;
                std::uint64_t seq;
                ~Release() { channel.release(*cell, pos, turn, seq); }
            } release{*this, cell, pos, turn, seq};
            if (!visit(*std::launder(reinterpret_cast<T*>(cell->storage)))) {
                break;
            }
        }
        return taken;
    }

    // Takes the oldest value, waiting while the channel is empty (polling `spins` times before
    // sleeping); Disconnected once it is empty and every sender closed.
    Expected<T, ChannelRecvError> recv(unsigned spins = 0) {
        for (unsigned i = 0;; ++i) {
            {
                std::lock_guard<std::mutex> lock(receive_mutex_);
                auto got = take();
                if (got || got.error() == ChannelRecvError::Disconnected) {
                    return got;
                }
            }
            if (i < spins) {
                std::this_thread::yield();
                continue;
            }
            std::unique_lock<std::mutex> lock(mutex_);
            receivers_sleeping_.fetch_add(1);
            if (!has_value() && senders_.load() != 0) {
                not_empty_.wait(lock);
            }
            receivers_sleeping_.fetch_sub(1);
        }
    }

    // Closes the receiving side and drops every queued value.
    void close_receiver() noexcept {
        receiver_alive_.store(false);
        drop_queued();
        std::lock_guard<std::mutex> lock(mutex_);
        not_full_.notify_all();
    }

  private:
    friend class ChannelSender<T>;

    BoundedChannel(Cell* cells, std::size_t capacity) noexcept
        : capacity_(capacity), cells_(cells) {}

    static Cell* allocate_cells(std::size_t count) noexcept {
        if constexpr (alignof(Cell) <= alignof(std::max_align_t)) {
            // calloc hands out zeroed pages without touching them.
            return static_cast<Cell*>(std::calloc(count, sizeof(Cell)));
        } else {
            void* p = ::operator new (count * sizeof(Cell), std::align_val_t{alignof(Cell)},
                                      std::nothrow);
            if (p != nullptr) {
                std::memset(p, 0, count * sizeof(Cell));
            }
            return static_cast<Cell*>(p);
        }
    }

    static void free_cells(Cell* cells) noexcept {
        if constexpr (alignof(Cell) <= alignof(std::max_align_t)) {
            std::free(cells);
        } else {
            ::operator delete (cells, std::align_val_t{alignof(Cell)});
        }
    }

    static std::atomic_ref<std::uint64_t> seq_of(Cell& cell) noexcept {
        return std::atomic_ref<std::uint64_t>(cell.seq);
    }

    Cell& cell_for(std::uint64_t pos, std::uint64_t& turn) const noexcept {
        turn = pos / capacity_;
        return cells_[pos - turn * capacity_];
    }

    void add_sender() noexcept { senders_.fetch_add(1); }

    void close_sender() noexcept {
        if (senders_.fetch_sub(1) == 1) {
            std::lock_guard<std::mutex> lock(mutex_);
            not_empty_.notify_all();
        }
    }

    // The receive mutex is held. Every sender closes only after its values are published, so
    // once none is left a second look finds whatever they sent.
    Expected<T, ChannelRecvError> take() {
        if (std::optional<T> v = pop()) {
            return std::move(*v);
        }
        if (senders_.load() != 0) {
            return Unexpected(ChannelRecvError::Empty);
        }
        if (std::optional<T> v = pop()) {
            return std::move(*v);
        }
        return Unexpected(ChannelRecvError::Disconnected);
    }

    // The receive mutex is held.
    std::optional<T> pop() {
        std::uint64_t turn;
        const std::uint64_t pos = dequeue_pos_.load(std::memory_order_relaxed);
        Cell* cell = &cell_for(pos, turn);
        const std::uint64_t seq = seq_of(*cell).load();
        if (seq != kStride * turn + kFull && seq != kStride * turn + kFullClosing) {
            return std::nullopt;
        }
        T* item = std::launder(reinterpret_cast<T*>(cell->storage));
        std::optional<T> out(std::move(*item));
        release(*cell, pos, turn, seq);
        return out;
    }

    // The receive mutex is held. Destroys the value in the cell at position `pos`, whose
    // counter read `seq`, and hands the slot to the next lap.
    void release(Cell& cell, std::uint64_t pos, std::uint64_t turn, std::uint64_t seq) noexcept {
        std::launder(reinterpret_cast<T*>(cell.storage))->~T();
        seq_of(cell).store(kStride * (turn + 1));
        dequeue_pos_.store(pos + 1, std::memory_order_relaxed);
        if (seq == kStride * turn + kFullClosing) {
            close_sender();  // the sender of this value closed with it
        }
        if (senders_waiting_.load() > 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            not_full_.notify_all();
        }
    }

    bool has_value() noexcept {
        std::uint64_t turn;
        Cell& cell = cell_for(dequeue_pos_.load(std::memory_order_relaxed), turn);
        return seq_of(cell).load() != kStride * turn;
    }

    // True while the slot the next sender would claim still holds a value.
    bool next_slot_taken() noexcept {
        std::uint64_t turn;
        Cell& cell = cell_for(enqueue_pos_.load(), turn);
        return seq_of(cell).load() < kStride * turn;
    }

    // Once the receiver left, whoever gets here takes and drops what is queued.
    void drop_queued() noexcept {
        std::lock_guard<std::mutex> lock(receive_mutex_);
        while (std::optional<T> v = pop()) {
        }
    }

    const std::size_t capacity_;
    Cell* const cells_;
    alignas(64) std::atomic<std::uint64_t> enqueue_pos_{0};
    alignas(64) std::atomic<std::uint64_t> dequeue_pos_{0};
    // Read by every send, written only when a receiver sleeps, wakes or leaves.
    alignas(64) std::atomic<std::uint32_t> receivers_sleeping_{0};
    std::atomic<bool> receiver_alive_{true};
    std::atomic<std::uint32_t> senders_waiting_{0};
    alignas(64) std::atomic<std::size_t> senders_{1};
    std::mutex mutex_;
    std::mutex receive_mutex_;
    std::condition_variable not_empty_;
    std::condition_variable not_full_;
};

template <typename T>
struct ChannelEnds;

template <typename T>
std::optional<ChannelEnds<T>> make_bounded_channel(std::size_t capacity) noexcept;

// A sending endpoint: copies are further senders of the same channel; each closes its share
// when closed or destroyed.
template <typename T>
class ChannelSender {
  public:
    ChannelSender() noexcept = default;
    ChannelSender(const ChannelSender& other) noexcept : channel_(other.channel_) {
        if (channel_) {
            channel_->add_sender();
        }
    }
    ChannelSender(ChannelSender&& other) noexcept = default;
    ChannelSender& operator=(ChannelSender other) noexcept {
        std::swap(channel_, other.channel_);
        return *this;
    }
    ~ChannelSender() { close(); }

    // Never waits. `value` is moved from only when it is sent.
    Expected<void, ChannelSendError> try_send(T& value) {
        if (!channel_) {
            return Unexpected(ChannelSendError::Disconnected);
        }
        return channel_->try_send(value);
    }
    // See BoundedChannel::try_send_with.
    template <typename Make>
    Expected<void, ChannelSendError> try_send_with(Make&& make) {
        if (!channel_) {
            return Unexpected(ChannelSendError::Disconnected);
        }
        return channel_->try_send_with(std::forward<Make>(make));
    }
    // Waits while the channel is full. `value` is moved from only when it is sent.
    Expected<void, ChannelSendError> send(T& value) {
        if (!channel_) {
            return Unexpected(ChannelSendError::Disconnected);
        }
        return channel_->send(value);
    }
    // Sends `value` (waiting while full) as this sender's last value, closing this sender
    // with it: the receiver sees the channel disconnected right after taking it, when no other
    // sender is left.
    Expected<void, ChannelSendError> send_last(T& value) {
        if (!channel_) {
            return Unexpected(ChannelSendError::Disconnected);
        }
        auto sent = channel_->send(value, true);
        if (sent) {
            channel_.reset();  // the receiver closes this sender's share when it takes the value
        } else {
            close();
        }
        return sent;
    }
    void close() noexcept {
        if (channel_) {
            channel_->close_sender();
            channel_.reset();
        }
    }
    explicit operator bool() const noexcept { return channel_ != nullptr; }

  private:
    friend std::optional<ChannelEnds<T>> make_bounded_channel<T>(std::size_t) noexcept;
    // Takes over the sender the channel was created with.
    explicit ChannelSender(std::shared_ptr<BoundedChannel<T>> channel) noexcept
        : channel_(std::move(channel)) {}

    std::shared_ptr<BoundedChannel<T>> channel_;
};

// The receiving endpoint: closes the receiving side when destroyed.
template <typename T>
class ChannelReceiver {
  public:
    ChannelReceiver() noexcept = default;
    explicit ChannelReceiver(std::shared_ptr<BoundedChannel<T>> channel) noexcept
        : channel_(std::move(channel)) {}
    ChannelReceiver(ChannelReceiver&&) noexcept = default;
    ChannelReceiver& operator=(ChannelReceiver&& other) noexcept {
        if (this != &other) {
            close();
            channel_ = std::move(other.channel_);
        }
        return *this;
    }
    ChannelReceiver(const ChannelReceiver&) = delete;
    ChannelReceiver& operator=(const ChannelReceiver&) = delete;
    ~ChannelReceiver() { close(); }

    Expected<T, ChannelRecvError> try_recv() {
        if (!channel_) {
            return Unexpected(ChannelRecvError::Disconnected);
        }
        return channel_->try_recv();
    }
    // See BoundedChannel::try_recv_each; 0 once closed.
    template <typename Visit>
    std::size_t try_recv_each(std::size_t max, Visit&& visit) {
        return channel_ ? channel_->try_recv_each(max, std::forward<Visit>(visit)) : 0;
    }
    // Waits for the next value (polling `spins` times before sleeping).
    Expected<T, ChannelRecvError> recv(unsigned spins = 0) {
        if (!channel_) {
            return Unexpected(ChannelRecvError::Disconnected);
        }
        return channel_->recv(spins);
    }
    void close() noexcept {
        if (channel_) {
            channel_->close_receiver();
            channel_.reset();
        }
    }

  private:
    std::shared_ptr<BoundedChannel<T>> channel_;
};

template <typename T>
struct ChannelEnds {
    ChannelSender<T> sender;
    ChannelReceiver<T> receiver;
};

// The largest capacity make_bounded_channel accepts for values of type T.
template <typename T>
constexpr std::size_t max_channel_capacity() noexcept {
    return BoundedChannel<T>::max_capacity();
}

// Both endpoints of a new channel of `capacity` slots; nullopt when it cannot be made.
template <typename T>
std::optional<ChannelEnds<T>> make_bounded_channel(std::size_t capacity) noexcept {
    auto channel = BoundedChannel<T>::create(capacity);
    if (!channel) {
        return std::nullopt;
    }
    return ChannelEnds<T>{ChannelSender<T>(channel), ChannelReceiver<T>(channel)};
}

}  // namespace qx
