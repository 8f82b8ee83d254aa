# Writes OUTPUT, a C++ file that holds the bytes of INPUT as the std::string_view NAME in
# namespace brassmill, so a data file of the core is built into the program as it is.
# Run as: cmake -DINPUT=... -DOUTPUT=... -DNAME=... -P embed_text.cmake
# Bytes rather than a string literal: no escaping to get wrong, and no compiler's limit on the
# length of a literal.
file(READ "${INPUT}" hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
# One line of the array for each line of the text.
string(REPLACE "'\\x0a'," "'\\x0a',\n    " bytes "${bytes}")
get_filename_component(input_name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.new"
"// Made from ${input_name} by cmake/embed_text.cmake at build time.
#include <string_view>

namespace brassmill {
namespace {
constexpr char kBytes[] = {
    ${bytes}'\\0'};
}  // namespace

extern const std::string_view ${NAME};
const std::string_view ${NAME}(kBytes, sizeof kBytes - 1);

}  // namespace brassmill
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
