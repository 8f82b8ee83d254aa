// A program linked with a loader path that does not exist (see tests/CMakeLists.txt): exec
// finds the program but not its loader, as with a 32-bit program where 32-bit support is missing.
int main() {
    return 0;
}
