// Runs a fuzz target over saved inputs without libFuzzer: every file named on
// the command line, or every file in a named directory. Used by the test
// suite to replay the corpus and the inputs that once found a fault. A path
// that does not exist, or a file that can't be read, fails the replay: a
// mistyped folder must not pass as an empty one.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int main(int argc, char **argv)
{
    namespace fs = std::filesystem;
    size_t count = 0;
    bool failed = false;
    for (int i = 1; i < argc; i++) {
        std::error_code ec;
        const fs::file_status st = fs::status(argv[i], ec);
        if (!fs::exists(st)) {
            std::fprintf(stderr, "replay: %s: no such file or folder\n", argv[i]);
            failed = true;
            continue;
        }
        std::vector<fs::path> files;
        if (fs::is_directory(st)) {
            for (const auto &e : fs::directory_iterator(argv[i]))
                if (e.is_regular_file())
                    files.push_back(e.path());
        } else {
            files.emplace_back(argv[i]);
        }
        for (const fs::path &p : files) {
            std::ifstream in(p, std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "replay: %s: can't read it\n", p.c_str());
                failed = true;
                continue;
            }
            std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
            count++;
        }
    }
    std::fprintf(stderr, "replayed %zu inputs\n", count);
    return !failed && count > 0 ? 0 : 1;
}
