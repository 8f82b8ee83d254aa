#include "compile/platform/change_notices.h"

// Windows tells of changes by folder only, through a buffer and a thread of the caller's; the
// include files a compile reads are looked at every time instead.
namespace brassmill {

struct ChangeNotices::State {};

ChangeNotices::ChangeNotices() = default;

ChangeNotices::~ChangeNotices() = default;

std::optional<ChangeNotices::Mark> ChangeNotices::followFolder(const std::string&) {
    return std::nullopt;
}

std::optional<ChangeNotices::Mark> ChangeNotices::followFile(const std::string&) {
    return std::nullopt;
}

void ChangeNotices::takeNotices() {}

std::uint64_t ChangeNotices::told() const {
    return 0;
}

bool ChangeNotices::unchanged(const Mark&) const {
    return false;
}

bool ChangeNotices::stillAt(const Mark&, const std::string&) const {
    return false;
}

}  // namespace brassmill
