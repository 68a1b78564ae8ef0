// The real program on a computer without the WebView2 Runtime (Wine has none): it tells the
// learner what is missing and where to get it, in a message box and on standard error, ends with
// a failure, and leaves no file behind. Without its loader it says that instead.
#include <gtest/gtest.h>

#include <windows.h>

#include <shlobj.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "platform/windows/win_text.hpp"
#include "support/temp_home.hpp"

namespace sorvik::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// The build writes host paths; under Wine the host's root is drive Z:.
fs::path build_file(std::string path) {
    if (path.starts_with("/")) path = "Z:" + path;
    return fs::path(path).make_preferred();
}

struct Handle {
    HANDLE value = nullptr;
    ~Handle() {
        if (value) CloseHandle(value);
    }
};

struct ProgramRun {
    std::wstring box_title;
    std::wstring box_text;
    DWORD exit_code = STILL_ACTIVE;
    std::string standard_error;
};

struct Search {
    DWORD process;
    HWND found = nullptr;
};

// The message box: a dialog (#32770) of the program's process.
HWND message_box_of(DWORD process) {
    Search search{process};
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& wanted = *reinterpret_cast<Search*>(data);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t kind[16] = {};
            GetClassNameW(window, kind, 16);
            if (owner != wanted.process || std::wstring(kind) != L"#32770") return TRUE;
            wanted.found = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Starts the program with its standard error in a file, answers its message box with OK, and
// waits for it to end. Everything is bounded: a hang fails the test instead of holding CI. A file
// rather than a pipe: a process the program's start brings up in the prefix (Wine's services)
// inherits the handle and would hold a pipe open long after the program has ended.
ProgramRun run_program(const fs::path& program, const fs::path& output) {
    ProgramRun run;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    Handle out{CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (out.value == INVALID_HANDLE_VALUE) {
        out.value = nullptr;
        ADD_FAILURE() << "no output file: " << platform::windows::last_error_text();
        return run;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdError = out.value;
    startup.hStdOutput = out.value;
    PROCESS_INFORMATION process{};
    std::wstring command = L"\"" + program.wstring() + L"\"";
    if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        program.parent_path().c_str(), &startup, &process)) {
        ADD_FAILURE() << "could not start " << program << ": " << platform::windows::last_error_text();
        return run;
    }
    Handle process_handle{process.hProcess}, thread_handle{process.hThread};

    // The box is read once it is up: it exists a moment before its texts are in place. Every
    // wait is bounded well inside the test's own time limit, so that a program that hangs fails
    // the test here, and the test still puts back what it changed.
    HWND box = nullptr;
    for (auto waited = 0ms; waited < 30s; waited += 50ms) {
        box = message_box_of(process.dwProcessId);
        if (box && IsWindowVisible(box)) {
            // The message box's text is its static control of id 0xFFFF; asked with a time
            // limit, since the program's thread answers it.
            wchar_t text[2048] = {};
            DWORD_PTR copied = 0;
            if (HWND label = GetDlgItem(box, 0xFFFF);
                label && SendMessageTimeoutW(label, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text),
                                             SMTO_ABORTIFHUNG, 2000, &copied))
                run.box_text = text;
            if (!run.box_text.empty()) break;
        }
        if (WaitForSingleObject(process.hProcess, 50) == WAIT_OBJECT_0) break;
    }
    if (box && !run.box_text.empty()) {
        wchar_t title[256] = {};
        GetWindowTextW(box, title, 256);
        run.box_title = title;
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    } else {
        ADD_FAILURE() << "the program showed no message box";
        TerminateProcess(process.hProcess, 99);
    }
    if (WaitForSingleObject(process.hProcess, 15000) != WAIT_OBJECT_0) {
        ADD_FAILURE() << "the program did not end after its message box was answered";
        TerminateProcess(process.hProcess, 99);
        WaitForSingleObject(process.hProcess, 5000);
    }
    GetExitCodeProcess(process.hProcess, &run.exit_code);
    run.standard_error = read_file(output);
    return run;
}

fs::path local_app_data() {
    wchar_t* raw = nullptr;
    SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &raw);
    const std::unique_ptr<wchar_t, decltype(&CoTaskMemFree)> folder(raw, &CoTaskMemFree);
    return folder ? fs::path(folder.get()) : fs::path();
}

class ProgramWithoutRuntimeTest : public TempHomeTest {};

TEST_F(ProgramWithoutRuntimeTest, SaysWhatIsMissingAndWhereToGetItThenEndsWithoutWritingAnything) {
    const fs::path program = build_file(SORVIK_PROGRAM);
    // Without its loader the program cannot even ask for the runtime: a copy of it alone.
    const fs::path alone = home_.root() / "alone" / "sorvik.exe";
    fs::create_directories(alone.parent_path());
    fs::copy_file(program, alone);

    struct Case {
        fs::path program;
        std::wstring box_says;
        std::string line_says;
    };
    const Case cases[] = {
        {program,
         L"Sorvik needs the Microsoft Edge WebView2 Runtime, which is not installed on this "
         L"computer.\n\nInstall the WebView2 Runtime from Microsoft:\n"
         L"https://developer.microsoft.com/microsoft-edge/webview2/\nthen start Sorvik again.",
         "Sorvik cannot start: the Microsoft Edge WebView2 Runtime is not installed ("},
        {alone, L"A file of Sorvik is missing or damaged. Install Sorvik again.",
         "Sorvik cannot start: a file of the program is missing or damaged (Could not load "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.string());
        const ProgramRun run = run_program(c.program, home_.root() / "output.txt");
        EXPECT_EQ(run.exit_code, 1u);
        EXPECT_EQ(run.box_title, L"Sorvik - Secure Learning Platform");
        EXPECT_TRUE(run.box_text.starts_with(c.box_says)) << platform::windows::narrow_lossy(run.box_text);
        EXPECT_TRUE(run.standard_error.starts_with(c.line_says)) << run.standard_error;
        EXPECT_EQ(run.standard_error.find('\n'), run.standard_error.size() - 1) << "one line";
    }
    // Nothing of the client's, anywhere: no data folder, no runtime profile.
    EXPECT_FALSE(fs::exists(home_.data_dir()));
    EXPECT_FALSE(fs::exists(local_app_data() / "sorvik"));
}

}  // namespace
}  // namespace sorvik::test
