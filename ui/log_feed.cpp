/*
 * Hands log lines from the compiling thread to the window's thread through a bounded queue under
 * one mutex. appendLine and clear put work in and call arrived_ once until the window has caught
 * up; take empties the queue in portions and, by freeing room, wakes a waiting append. close ends
 * the exchange for good.
 */
#include "ui/log_feed.h"

#include <algorithm>
#include <utility>

namespace brassmill {

LogFeed::LogFeed(std::size_t capacity, std::function<void()> arrived)
    : capacity_(capacity), arrived_(std::move(arrived)) {}

bool LogFeed::tellWindow() {
    const bool tell = !told_;
    told_ = true;
    return tell;
}

void LogFeed::clear() {
    bool tell = false;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (closed_) {
            return;
        }
        // Lines not yet taken are dropped; the next portion carries the flag even if it has no
        // lines.
        lines_.clear();
        bytes_ = 0;
        cleared_ = true;
        tell = tellWindow();
    }
    room_.notify_all();
    if (tell) {
        arrived_();
    }
}

void LogFeed::appendLine(std::string_view line) {
    bool tell = false;
    {
        // With a capacity of 100 and 90 bytes waiting, a line of 20 waits until take, clear or
        // close makes room.
        std::unique_lock<std::mutex> lock(mutex_);
        // A line longer than the whole room still goes in once the feed is empty.
        room_.wait(lock,
                   [&] { return closed_ || bytes_ == 0 || bytes_ + line.size() <= capacity_; });
        if (closed_) {
            return;
        }
        lines_.emplace_back(line);
        bytes_ += line.size();
        tell = tellWindow();
    }
    // Called after the lock is released, so the callback does not hold up take.
    if (tell) {
        arrived_();
    }
}

LogFeed::Portion LogFeed::take(std::size_t maxLines) {
    Portion portion;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        portion.cleared = std::exchange(cleared_, false);
        const std::size_t count = std::min(maxLines, lines_.size());
        portion.lines.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            bytes_ -= lines_.front().size();
            portion.lines.push_back(std::move(lines_.front()));
            lines_.pop_front();
        }
        portion.more = !lines_.empty();
        // Taken all: the next line that comes tells the window again.
        told_ = portion.more;
    }
    room_.notify_all();
    return portion;
}

void LogFeed::close() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        lines_.clear();
        bytes_ = 0;
    }
    room_.notify_all();
}

}  // namespace brassmill
