#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

// Notice of changes in chosen folders, from the system's own change notification, so a watch
// costs nothing while nothing changes.
namespace brassmill {

// What the system told of since the last look.
struct FolderChanges {
    // The full path of each entry of a watched folder that was made, written, renamed (either
    // name) or removed, in the order told, a path perhaps more than once: the folder as it was
    // given to watchFolder, a delimiter when it had none at its end, the entry's name.
    std::vector<std::string> paths;
    // Notices were lost (too many at once): anything in the watched folders may have changed.
    bool lost = false;
    // Watched folders, as given to watchFolder, that were removed or moved away: they are watched
    // no more, and nothing that happens in a folder moved away is told under its old path.
    std::vector<std::string> gone;
};

// What is said of a folder the system refuses to watch: "Cannot watch the folder \"<path>\".
// <reason>", where a reached limit of watches names the system setting that raises it. The error
// is the system's own number (errno, GetLastError()).
std::string cannotWatchMessage(const std::string& folder, unsigned long systemError);

class ChangeWatch {
public:
    // Throws UserError when the system gives no change notification.
    ChangeWatch();
    ~ChangeWatch();
    ChangeWatch(const ChangeWatch&) = delete;
    ChangeWatch& operator=(const ChangeWatch&) = delete;

    // Tells of changes to the folder's own entries (not those of its sub-folders) from now on; a
    // folder watched already stays watched, one made anew at a watched path is watched in its
    // place. False when no folder stands at the path; throws UserError with cannotWatchMessage
    // when the system refuses one.
    bool watchFolder(const std::string& folder);

    // Waits until the system tells of a change or `timeout` has passed (or a signal came); empty
    // then.
    FolderChanges waitForChanges(std::chrono::milliseconds timeout);

    // The watched folders that no longer stand at their paths as the folders watched (gone with
    // a folder above them, which tells them nothing): they are watched no more.
    std::vector<std::string> lookAgain();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace brassmill
