// Runs a fuzz target's entry point over files, for the regression tests of the ordinary build (no
// fuzzing engine there). Arguments are files or folders (every file inside, not recursing); with
// none, or when they hold no file, a few generated inputs are run instead. Any fault the
// sanitizers find ends the program as it would end a campaign.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace
{

void runOne(const std::string& bytes)
{
    // A copy of exactly the input's size, so that a read past its end is seen by the sanitizer.
    std::vector<uint8_t> copy(bytes.begin(), bytes.end());
    LLVMFuzzerTestOneInput(copy.empty() ? nullptr : copy.data(), copy.size());
}

bool runFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        std::fprintf(stderr, "fuzz driver: cannot read %s\n", path.c_str());
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::fprintf(stderr, "fuzz driver: %s (%zu bytes)\n", path.c_str(), bytes.size());
    runOne(bytes);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    size_t files = 0;
    for (int i = 1; i < argc; ++i)
    {
        const std::filesystem::path arg(argv[i]);
        std::error_code error;
        if (std::filesystem::is_directory(arg, error))
        {
            std::vector<std::filesystem::path> inside;
            for (const auto& entry : std::filesystem::directory_iterator(arg, error))
                if (entry.is_regular_file())
                    inside.push_back(entry.path());
            std::sort(inside.begin(), inside.end());
            for (const auto& path : inside)
                files += runFile(path) ? 1 : 0;
        }
        else if (std::filesystem::is_regular_file(arg, error))
            files += runFile(arg) ? 1 : 0;
    }
    if (files == 0)
    {
        std::fprintf(stderr, "fuzz driver: no input files, running generated inputs\n");
        runOne(std::string());
        std::mt19937 random(24);
        for (const size_t size : {1u, 4u, 16u, 64u, 512u, 4096u})
        {
            std::string bytes(size, '\0');
            for (char& c : bytes)
                c = static_cast<char>(random());
            runOne(bytes);
        }
    }
    std::fprintf(stderr, "fuzz driver: %zu files run\n", files);
    return 0;
}
