#include "compile/ordered_work_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Queue = brassmill::OrderedWorkQueue<std::string>;
using Groups = std::vector<Queue::Group>;
using namespace std::chrono_literals;

std::string resultOf(std::size_t item) {
    return "item " + std::to_string(item);
}

// Runs the scenario on a thread of its own. One that has not ended after 20 s is taken for a
// deadlock: a hang cannot be undone, so the test program ends there, saying so.
void endsWithoutHanging(const std::function<void()>& scenario) {
    std::promise<void> ended;
    std::future<void> done = ended.get_future();
    std::thread thread([&] {
        scenario();
        ended.set_value();
    });
    if (done.wait_for(20s) != std::future_status::ready) {
        std::fprintf(stderr, "The queue hangs: no progress in 20 s.\n");
        std::abort();
    }
    thread.join();
}

// Threads that take groups and run each item of them in turn with `run`, until the queue has no
// more; joined on destruction.
class Workers {
public:
    Workers(Queue& queue, std::size_t count,
            const std::function<std::string(std::size_t)>& run = resultOf) {
        for (std::size_t i = 0; i < count; ++i) {
            threads_.emplace_back([&queue, run] {
                while (const Queue::Group* group = queue.take()) {
                    for (const std::size_t item : *group) {
                        if (!queue.start(item)) {
                            break;
                        }
                        queue.finish(item, run(item));
                    }
                }
            });
        }
    }
    ~Workers() {
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }

private:
    std::vector<std::thread> threads_;
};

// --- every result once, in order, whatever the groups and the threads -------------------------

struct Layout {
    const char* name;
    Groups groups;
};

void PrintTo(const Layout& layout, std::ostream* os) {
    *os << layout.name;
}

const Layout kLayouts[] = {
    {"Empty", {}},
    {"Singles", {{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}, {10}, {11}}},
    {"Interleaved", {{0, 3, 7}, {1, 2}, {4}, {5, 6, 8, 9}}},
    // One group longer than the window: it is next in turn, so it is handed out whole.
    {"OneGroupBeyondTheWindow", {{0, 1, 2, 3, 4, 5, 6, 7, 8}}},
    // Each group's second item lies far ahead, so the window fills with items not in turn.
    {"LateSecondItems",
     {{0, 10}, {1, 11}, {2, 12}, {3, 13}, {4, 14}, {5, 15}, {6, 16}, {7, 17}, {8, 18}, {9, 19}}},
};

class OrderedWorkQueueTable
    : public testing::TestWithParam<std::tuple<Layout, std::size_t, std::size_t>> {};

// Threads 0 is the calling thread alone: it runs a group at a time and takes what is ready in
// between, as a batch does when no thread can be started.
TEST_P(OrderedWorkQueueTable, GivesEveryResultOnceInOrderAndRunsEachGroupInOneThreadInOrder) {
    // Named one by one: clang 14 cannot capture a structured binding in a lambda.
    const Layout& layout = std::get<0>(GetParam());
    const std::size_t threads = std::get<1>(GetParam());
    const std::size_t runAhead = std::get<2>(GetParam());
    std::size_t items = 0;
    for (const Queue::Group& group : layout.groups) {
        items += group.size();
    }
    std::mutex mutex;
    std::map<std::size_t, std::pair<std::thread::id, int>> started;  // thread, order of start
    int starts = 0;
    const auto run = [&](std::size_t item) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            started[item] = {std::this_thread::get_id(), starts++};
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200 * (item % 3)));
        return resultOf(item);
    };
    std::vector<std::string> results;
    endsWithoutHanging([&] {
        Queue queue(layout.groups, runAhead);
        Workers workers(queue, threads, run);
        if (threads == 0) {
            while (const Queue::Group* group = queue.take()) {
                for (const std::size_t item : *group) {
                    ASSERT_TRUE(queue.start(item));
                    queue.finish(item, run(item));
                }
                while (std::optional<std::string> result = queue.ready()) {
                    results.push_back(*result);
                }
            }
        }
        while (std::optional<std::string> result = queue.next()) {
            results.push_back(*result);
        }
        EXPECT_EQ(queue.notRun(), 0U);
    });
    std::vector<std::string> expected;
    for (std::size_t item = 0; item < items; ++item) {
        expected.push_back(resultOf(item));
    }
    EXPECT_EQ(results, expected);
    for (const Queue::Group& group : layout.groups) {
        for (std::size_t i = 1; i < group.size(); ++i) {
            EXPECT_EQ(started[group[i]].first, started[group[0]].first) << group[i];
            EXPECT_GT(started[group[i]].second, started[group[i - 1]].second) << group[i];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, OrderedWorkQueueTable,
                         testing::Combine(testing::ValuesIn(kLayouts),
                                          testing::Values<std::size_t>(0, 1, 3),
                                          testing::Values<std::size_t>(1, 4)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + "_Threads" +
                                    std::to_string(std::get<1>(info.param)) + "_Ahead" +
                                    std::to_string(std::get<2>(info.param));
                         });

// --- a reader that does not read holds the work back -------------------------------------------

// The number of items started once it has stayed the same for a while.
std::size_t settled(const std::atomic<std::size_t>& count) {
    std::size_t seen = count.load();
    for (int still = 0; still < 20; ++still) {
        std::this_thread::sleep_for(10ms);
        if (count.load() != seen) {
            seen = count.load();
            still = 0;
        }
    }
    return seen;
}

TEST(OrderedWorkQueue, RunsAheadOfTheReaderByTheWindowOnly) {
    const struct {
        Groups groups;
        std::size_t runAhead;
        std::size_t startedUnread;  // started while nothing was read
    } cases[] = {
        {{{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}}, 4, 4},
        {{{0}, {1}, {2}, {3}, {4}, {5}, {6}, {7}, {8}, {9}}, 1, 1},
        // The first group is next in turn: handed out whole, and nothing more fits.
        {{{0, 1, 2, 3, 4, 5}, {6}, {7}, {8}, {9}}, 2, 6},
    };
    for (const auto& c : cases) {
        std::atomic<std::size_t> started = 0;
        std::vector<std::string> results;
        endsWithoutHanging([&] {
            Queue queue(c.groups, c.runAhead);
            Workers workers(queue, 3, [&](std::size_t item) {
                ++started;
                return resultOf(item);
            });
            EXPECT_EQ(settled(started), c.startedUnread) << c.runAhead;
            while (std::optional<std::string> result = queue.next()) {
                results.push_back(*result);
            }
        });
        EXPECT_EQ(results.size(), 10U);
        EXPECT_EQ(started.load(), 10U);
    }
}

// --- a cancel ends it at once, however many items wait ----------------------------------------

// Where the threads wait when the cancel comes: the reader for an item whose run only a cancel
// ends (a compiler that runs until it is ended), or the workers for room ahead, as a reader that
// is busy elsewhere leaves them. The cancel comes by cancel(), or by the flag alone, as a
// signal handler can only set a flag.
struct CancelCase {
    const char* name;
    bool runsUntilCancelled;
    bool byFlagOnly;
};

void PrintTo(const CancelCase& c, std::ostream* os) {
    *os << c.name;
}

class OrderedWorkQueueCancel : public testing::TestWithParam<CancelCase> {};

TEST_P(OrderedWorkQueueCancel, EndsEveryWaitAndRunsNothingMore) {
    const CancelCase& c = GetParam();
    constexpr std::size_t kItems = 5000;
    constexpr std::size_t kThreads = 2;
    constexpr std::size_t kRunAhead = 4;
    Groups groups;
    for (std::size_t item = 0; item < kItems; ++item) {
        groups.push_back({item});
    }
    std::atomic<bool> stop = false;
    std::atomic<std::size_t> started = 0;
    std::vector<std::string> results;
    std::size_t notRun = 0;
    endsWithoutHanging([&] {
        Queue queue(groups, kRunAhead, [&] { return stop.load(); });
        {
            Workers workers(queue, kThreads, [&](std::size_t item) {
                ++started;
                while (c.runsUntilCancelled && !stop.load()) {
                    std::this_thread::sleep_for(1ms);
                }
                return resultOf(item);
            });
            // The cancel comes once every worker has come to its wait.
            std::thread stopper([&] {
                EXPECT_EQ(settled(started), c.runsUntilCancelled ? kThreads : kRunAhead);
                stop = true;
                if (!c.byFlagOnly) {
                    queue.cancel();
                }
            });
            if (!c.runsUntilCancelled) {
                stopper.join();  // the reader was busy elsewhere until now
            }
            while (std::optional<std::string> result = queue.next()) {
                results.push_back(*result);
            }
            notRun = queue.notRun();
            if (stopper.joinable()) {
                stopper.join();
            }
        }
        EXPECT_EQ(queue.take(), nullptr);
        EXPECT_FALSE(queue.start(kItems - 1));
    });
    const std::size_t ran = c.runsUntilCancelled ? kThreads : kRunAhead;
    EXPECT_EQ(started.load(), ran);
    std::vector<std::string> expected;
    for (std::size_t item = 0; item < ran; ++item) {
        expected.push_back(resultOf(item));
    }
    EXPECT_EQ(results, expected);
    EXPECT_EQ(notRun, kItems - ran);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, OrderedWorkQueueCancel,
    testing::Values(CancelCase{"ReaderWaitsForARunningItem_Cancel", true, false},
                    CancelCase{"ReaderWaitsForARunningItem_FlagOnly", true, true},
                    CancelCase{"WorkersWaitForRoom_Cancel", false, false},
                    CancelCase{"WorkersWaitForRoom_FlagOnly", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A group cut short by a cancel: its items that had not started are passed over as not run.
TEST(OrderedWorkQueue, PassesOverTheRestOfAGroupCutShort) {
    Queue queue({{0, 1, 2}, {3}}, 4);
    const Queue::Group* group = queue.take();
    ASSERT_NE(group, nullptr);
    ASSERT_TRUE(queue.start(0));
    queue.cancel();
    EXPECT_FALSE(queue.start(1));
    queue.finish(0, resultOf(0));
    EXPECT_EQ(queue.take(), nullptr);
    EXPECT_EQ(queue.next(), resultOf(0));
    EXPECT_EQ(queue.next(), std::nullopt);
    EXPECT_EQ(queue.notRun(), 3U);
}

}  // namespace
