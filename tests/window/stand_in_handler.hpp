// A stand-in for the desktop's browser and mail program: a desktop entry named in mimeapps.list as
// the default handler of http, https and mailto addresses, in the folders GIO reads in this
// process, whose program writes each address it is handed to a file. Removed again at the end.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace sorvik::test {

class StandInHandler {
  public:
    // `folder`: where the program and its record live (a test's temporary home).
    explicit StandInHandler(const std::filesystem::path& folder);
    ~StandInHandler();
    StandInHandler(const StandInHandler&) = delete;
    StandInHandler& operator=(const StandInHandler&) = delete;

    bool ok() const { return ok_; }
    // The addresses handed over so far, in order.
    std::vector<std::string> opened() const;

  private:
    std::filesystem::path record_;
    std::filesystem::path desktop_file_;
    std::filesystem::path mimeapps_;
    bool ok_ = false;
};

}  // namespace sorvik::test
