// Runs a fuzz target over every file of a corpus folder (or over the files named).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

// Defined by the fuzz target that is linked with this main, so each program replays one target.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// Returns 1 for a file that cannot be read and 0 otherwise. A target reports a broken rule by
// ending the process, so its return value is not looked at.
static int runFile(const std::filesystem::path &p)
{
    std::ifstream in(p, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", p.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
    return 0;
}

int main(int argc, char **argv)
{
    int files = 0, failed = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
        if (std::filesystem::is_directory(p)) {
            for (const auto &e : std::filesystem::recursive_directory_iterator(p)) {
                if (e.is_regular_file()) {
                    failed += runFile(e.path());
                    ++files;
                }
            }
        } else {
            failed += runFile(p);
            ++files;
        }
    }
    std::printf("%d inputs replayed\n", files);
    // Zero files also gives exit code 1, so that an empty corpus folder does not pass as a
    // successful replay.
    return (failed || files == 0) ? 1 : 0;
}
