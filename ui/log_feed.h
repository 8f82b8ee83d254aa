#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "compile/run/compile_log.h"

namespace brassmill {

// The compile log on its way from the compile's thread to the window's: the compile appends, the
// window takes what has come a portion at a time, between its paints. At most about `capacity`
// bytes wait: a compile that gets ahead waits for the window, and so does the compiler whose
// output it reads (its pipe fills), so a log of any length goes in while the compiler still runs
// and Escape can still end it.
class LogFeed final : public CompileLog {
public:
    // `arrived` is called on the compile's thread when lines come while the window has taken all
    // there was (or the log is cleared); it must not wait for the window.
    LogFeed(std::size_t capacity, std::function<void()> arrived);

    void clear() override;

    struct Portion {
        bool cleared = false;  // the log was cleared before these lines
        std::vector<std::string> lines;
        bool more = false;  // lines are left for the next take
    };
    // The window's side: up to `maxLines` of what has come; never waits.
    Portion take(std::size_t maxLines);
    // The window's side: it takes no more. Lines appended from now on are dropped, and an append
    // that waits for room returns.
    void close();

protected:
    void appendLine(std::string_view line) override;

private:
    // Under the lock: whether the window is to be told, which it then is.
    bool tellWindow();

    const std::size_t capacity_;
    const std::function<void()> arrived_;
    std::mutex mutex_;
    std::condition_variable room_;
    std::deque<std::string> lines_;
    std::size_t bytes_ = 0;
    bool cleared_ = false;
    bool told_ = false;
    bool closed_ = false;
};

}  // namespace brassmill
