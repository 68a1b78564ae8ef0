// A file compiled into the program, found by its path from the folder it came from.
#pragma once

#include <span>
#include <string_view>

namespace sorvik {

struct EmbeddedFile {
    std::string_view path;   // "/index.html"
    std::string_view bytes;  // lives as long as the program
};

inline const EmbeddedFile* find_embedded(std::span<const EmbeddedFile> files,
                                         std::string_view path) {
    for (const EmbeddedFile& file : files)
        if (file.path == path) return &file;
    return nullptr;
}

}  // namespace sorvik
