#include "stand_in_handler.hpp"

#include <glib.h>

#include <fstream>
#include <sstream>
#include <system_error>

#include "support/temp_home.hpp"

namespace sorvik::test {
namespace {

constexpr const char* kDesktopName = "sorvik-test-stand-in.desktop";

}  // namespace

// GLib reads its user folders once per process, so the entry goes where this process's GIO
// looks, which is the temporary home of the first test that asked.
StandInHandler::StandInHandler(const std::filesystem::path& folder)
    : record_(folder / "stand-in-opened.txt"),
      desktop_file_(std::filesystem::path(g_get_user_data_dir()) / "applications" / kDesktopName),
      mimeapps_(std::filesystem::path(g_get_user_config_dir()) / "mimeapps.list") {
    const std::filesystem::path program = folder / "stand-in-handler";
    write_file(program, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + record_.string() + "'\n");
    std::error_code error;
    std::filesystem::permissions(program, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
    std::filesystem::create_directories(desktop_file_.parent_path(), error);
    std::filesystem::create_directories(mimeapps_.parent_path(), error);
    write_file(desktop_file_, "[Desktop Entry]\nType=Application\nName=Stand-in browser\nExec=" +
                                  program.string() +
                                  " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;"
                                  "x-scheme-handler/mailto;\nNoDisplay=true\n");
    write_file(mimeapps_, std::string("[Default Applications]\nx-scheme-handler/http=") +
                              kDesktopName + "\nx-scheme-handler/https=" + kDesktopName +
                              "\nx-scheme-handler/mailto=" + kDesktopName + "\n");
    ok_ = std::filesystem::exists(desktop_file_) && std::filesystem::exists(mimeapps_);
}

StandInHandler::~StandInHandler() {
    std::error_code error;
    std::filesystem::remove(desktop_file_, error);
    std::filesystem::remove(mimeapps_, error);
}

std::vector<std::string> StandInHandler::opened() const {
    std::vector<std::string> lines;
    std::istringstream in(read_file(record_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace sorvik::test
