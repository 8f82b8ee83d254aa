#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>

// Notice that a file or folder may have changed, from the system's own change notification, so
// that what was learnt of a file stays known without looking at it again. Only where the system
// tells of every change: on Linux, on a file system of this machine's own disks or memory (not a
// network, shared or user-space one, whose other clients' writes go untold). Elsewhere nothing
// is followed, and the caller looks at each file every time.
namespace brassmill {

class ChangeNotices {
public:
    ChangeNotices();
    ~ChangeNotices();
    ChangeNotices(const ChangeNotices&) = delete;
    ChangeNotices& operator=(const ChangeNotices&) = delete;

    // A followed file or folder as it was when the mark was made. Two marks are equal when made
    // of the same subject with no notice between them.
    struct Mark {
        int subject = -1;
        std::uint64_t serial = 0;
        bool operator==(const Mark&) const = default;
    };

    // Follows, from now on, the folder that stands at the path (links followed) or the regular
    // file that stands there itself (not a link: what it leads to may change untold). Nothing
    // when it cannot be followed: no notification here, a file system that does not tell of
    // every change, the system's limit of followed files reached, nothing of the kind there.
    std::optional<Mark> followFolder(const std::string& path);
    std::optional<Mark> followFile(const std::string& path);

    // Takes in what the system told since the last look; before asking unchanged().
    void takeNotices();

    // How many notices were taken in so far, of any subject: while it stays the same, nothing
    // followed was told of.
    std::uint64_t told() const;

    // True when nothing was told of the mark's subject since the mark was made. A folder that
    // one above it was moved or replaced in tells nothing: see stillAt.
    bool unchanged(const Mark& mark) const;

    // True when the folder the mark was made of still stands at the path: one look at it.
    bool stillAt(const Mark& mark, const std::string& path) const;

private:
    struct State;
    mutable std::shared_mutex mutex_;  // shared while only reading
    std::unique_ptr<State> state_;
};

}  // namespace brassmill
