#pragma once

// Work done by several threads in groups, its results taken back by one thread in the order of
// the work, each as soon as it and all before it are ready.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace brassmill {

// Items 0..n-1 in groups: the items of a group run one after the other on the thread that took
// the group, groups run at once. No wait in it can last for ever:
// - a worker waits in take() only while the window ahead is full and the next group's first
//   item is not next in turn; the item next in turn is then held by a worker outside take(),
//   which finishes it;
// - the reporter waits in next() for the item next in turn; when no worker holds it, it is the
//   next group's first, which take() hands out whatever the window;
// - a cancel, by cancel() or by `stopped` turning true, wakes every waiter: `stopped` is looked
//   at every kStopLook too, as a signal handler can set a flag but not wake a thread.
template <class Result>
class OrderedWorkQueue {
public:
    using Group = std::vector<std::size_t>;
    static constexpr std::chrono::milliseconds kStopLook{100};

    // `groups` holds each item once, each group's items in ascending order and the groups in the
    // order of their first items. At most `runAhead` items are handed out and not yet passed on,
    // but the group whose first item is next in turn is always handed out. `stopped`, when
    // given, must be safe and cheap to call from any thread.
    OrderedWorkQueue(std::vector<Group> groups, std::size_t runAhead,
                     std::function<bool()> stopped = {});

    // A worker's next group, once there is room ahead for it; null once every group is handed
    // out or the queue is cancelled.
    const Group* take();

    // True when the item may start: it runs then, and finish() must follow. False once the queue
    // is cancelled: the item does not run, nor the rest of its group.
    bool start(std::size_t item);

    // The result of an item that started.
    void finish(std::size_t item, Result result);

    // No group is handed out and no item starts from now on; those not started count as not
    // run. The items running are still waited for and passed on. Wakes every waiter.
    void cancel();

    // The reporter's side: the result of the next item in order, once it is ready; the items not
    // run are passed over. Nothing once every item has been passed on.
    std::optional<Result> next();

    // As next() without waiting: nothing too when the next result is not ready yet.
    std::optional<Result> ready();

    // The items passed over because they did not run.
    std::size_t notRun() const;

private:
    enum class State { Waiting, Running, Done, NotRun };

    void lookForStop();
    void cancelHeld();
    std::optional<Result> passReady();

    std::vector<Group> groups_;
    std::vector<std::size_t> groupOf_;  // by item
    std::size_t runAhead_;
    std::function<bool()> stopped_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;  // an item ended or was passed on, or a cancel
    std::vector<State> states_;
    std::vector<std::optional<Result>> results_;
    std::size_t nextGroup_ = 0;
    std::size_t nextTurn_ = 0;  // the item to pass on next
    std::size_t ahead_ = 0;     // items handed out and not yet passed on
    std::size_t notRun_ = 0;
    bool cancelled_ = false;
};

template <class Result>
OrderedWorkQueue<Result>::OrderedWorkQueue(std::vector<Group> groups, std::size_t runAhead,
                                           std::function<bool()> stopped)
    : groups_(std::move(groups)),
      runAhead_(std::max<std::size_t>(runAhead, 1)),
      stopped_(std::move(stopped)) {
    std::size_t items = 0;
    for (const Group& group : groups_) {
        items += group.size();
    }
    groupOf_.resize(items);
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        for (const std::size_t item : groups_[g]) {
            groupOf_[item] = g;
        }
    }
    states_.assign(items, State::Waiting);
    results_.resize(items);
}

template <class Result>
const typename OrderedWorkQueue<Result>::Group* OrderedWorkQueue<Result>::take() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        lookForStop();
        if (cancelled_ || nextGroup_ == groups_.size()) {
            return nullptr;
        }
        const Group& group = groups_[nextGroup_];
        if (ahead_ < runAhead_ || group.front() == nextTurn_) {
            ++nextGroup_;
            ahead_ += group.size();
            return &group;
        }
        changed_.wait_for(lock, kStopLook);
    }
}

template <class Result>
bool OrderedWorkQueue<Result>::start(std::size_t item) {
    const std::lock_guard<std::mutex> lock(mutex_);
    lookForStop();
    if (cancelled_) {
        return false;  // the cancel has marked it and the rest of its group not run
    }
    states_[item] = State::Running;
    return true;
}

template <class Result>
void OrderedWorkQueue<Result>::finish(std::size_t item, Result result) {
    const std::lock_guard<std::mutex> lock(mutex_);
    results_[item] = std::move(result);
    states_[item] = State::Done;
    changed_.notify_all();
}

template <class Result>
void OrderedWorkQueue<Result>::cancel() {
    const std::lock_guard<std::mutex> lock(mutex_);
    cancelHeld();
}

template <class Result>
std::optional<Result> OrderedWorkQueue<Result>::next() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        lookForStop();
        if (std::optional<Result> result = passReady()) {
            return result;
        }
        if (nextTurn_ == states_.size()) {
            return std::nullopt;
        }
        changed_.wait_for(lock, kStopLook);
    }
}

template <class Result>
std::optional<Result> OrderedWorkQueue<Result>::ready() {
    const std::lock_guard<std::mutex> lock(mutex_);
    lookForStop();
    return passReady();
}

template <class Result>
std::size_t OrderedWorkQueue<Result>::notRun() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return notRun_;
}

// Under the lock.
template <class Result>
void OrderedWorkQueue<Result>::lookForStop() {
    if (!cancelled_ && stopped_ && stopped_()) {
        cancelHeld();
    }
}

// Under the lock.
template <class Result>
void OrderedWorkQueue<Result>::cancelHeld() {
    if (!cancelled_) {
        cancelled_ = true;
        for (std::size_t item = nextTurn_; item < states_.size(); ++item) {
            if (states_[item] == State::Waiting) {
                states_[item] = State::NotRun;
            }
        }
    }
    changed_.notify_all();
}

// Under the lock: passes on the items next in turn that did not run, then the result next in
// turn when it is ready.
template <class Result>
std::optional<Result> OrderedWorkQueue<Result>::passReady() {
    while (nextTurn_ < states_.size() &&
           (states_[nextTurn_] == State::NotRun || states_[nextTurn_] == State::Done)) {
        const std::size_t item = nextTurn_++;
        if (groupOf_[item] < nextGroup_) {
            --ahead_;  // room for a worker
        }
        changed_.notify_all();
        if (states_[item] == State::Done) {
            std::optional<Result> result = std::move(results_[item]);
            results_[item].reset();
            return result;
        }
        ++notRun_;
    }
    return std::nullopt;
}

}  // namespace brassmill
