#include "whole_file.hpp"

#include <cstdio>
#include <memory>

namespace sorvik {

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    // Stream iterators throw on a read error (reading a folder is one); stdio reports it instead.
#ifdef _WIN32
    // Windows paths are UTF-16; the narrow fopen would go through the ANSI code page.
    const std::unique_ptr<std::FILE, Closer> file(_wfopen(path.c_str(), L"rb"));
#else
    const std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "rb"));
#endif
    if (!file) return std::nullopt;
    std::string content;
    char buffer[8192];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        content.append(buffer, got);
        if (got < sizeof buffer) break;
    }
    if (std::ferror(file.get())) return std::nullopt;
    return content;
}

}  // namespace sorvik
