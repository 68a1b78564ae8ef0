// The name a download gets: what the site suggests made safe on both systems, and never the name
// of a file that is already there.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "shell/download_name.hpp"
#include "text/unicode_text.hpp"

namespace sorvik::shell {
namespace {

std::string repeat(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

struct NameCase {
    std::string suggested;
    std::string address;
    std::string mime_type;
    std::string name;
};

TEST(SafeDownloadName, KeepsTheSuggestedNameAndTakesOutWhatEitherSystemRefuses) {
    const std::string kFiles = "https://learn.example/files/";
    const NameCase cases[] = {
        {"notes.pdf", kFiles + "get", "", "notes.pdf"},
        {"Lösungen – Kapitel 3.pdf", "", "", "Lösungen – Kapitel 3.pdf"},
        // No suggestion: the address's last segment, decoded, without its query or fragment.
        {"", kFiles + "Course%20notes.pdf?token=secret#page=2", "", "Course notes.pdf"},
        {"", kFiles + "get?file=notes.pdf", "", "get"},
        {"   ", kFiles + "notes.pdf", "", "notes.pdf"},
        {"", kFiles + "a%2Fb%0A.pdf", "", "a_b_.pdf"},
        {"", kFiles + "100%25%zz.pdf", "", "100%%zz.pdf"},
        // Path separators, control characters and what Windows refuses in a name.
        {"../../.config/autostart/x.desktop", "", "", "_.._.config_autostart_x.desktop"},
        {"C:\\Users\\learner\\evil.exe", "", "", "C__Users_learner_evil.exe"},
        {std::string("notes\n2024\t\x7f\0.pdf", 17), "", "", "notes_2024___.pdf"},
        {"a<b>c:d\"e|f?g*h.txt", "", "", "a_b_c_d_e_f_g_h.txt"},
        {"notes\xC2\x85.pdf", "", "", "notes_.pdf"},  // U+0085, a C1 control
        // Marks that turn text around: "notes[U+202E]fdp.exe" reads as "notesexe.pdf".
        {"notes\xE2\x80\xAE" "fdp.exe", "", "", "notes_fdp.exe"},
        {"a\xE2\x81\xA6" "b\xE2\x80\xA8" "c.txt", "", "", "a_b_c.txt"},
        // Leading dots, trailing dots and spaces.
        {".bashrc", "", "", "bashrc"},
        {" . .hidden.pdf", "", "", "hidden.pdf"},
        {"notes.pdf. . ", "", "", "notes.pdf"},
        {"...", kFiles + "notes.pdf", "", "notes.pdf"},
        // Windows' device names, with any extension and in any case.
        {"CON", "", "", "_CON"},
        {"nul.txt", "", "", "_nul.txt"},
        {"com1.tar.gz", "", "", "_com1.tar.gz"},
        {"Lpt9", "", "", "_Lpt9"},
        {"con .txt", "", "", "_con .txt"},
        {"COM\xC2\xB9.txt", "", "", "_COM\xC2\xB9.txt"},
        {"CONOUT$", "", "", "_CONOUT$"},
        {"CONSOLE.txt", "", "", "CONSOLE.txt"},
        {"COM10.txt", "", "", "COM10.txt"},
        // Ill-formed UTF-8 becomes U+FFFD.
        {"caf\xE9.pdf", "", "", "caf\xEF\xBF\xBD.pdf"},
        // Nothing left: "download", with the extension of a known type.
        {"", "data:application/pdf;base64,JVBERi0=", "application/pdf", "download.pdf"},
        {"", "https://learn.example/", "Text/Plain; charset=utf-8", "download.txt"},
        {"", "https://learn.example", "application/x-unknown", "download"},
        {"..", "blob:null", "", "download"},
        {"", "", "", "download"},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(safe_download_name(c.suggested, c.address, c.mime_type), c.name)
            << "suggested \"" << c.suggested << "\" address \"" << c.address << "\"";
}

TEST(SafeDownloadName, CutsALongNameOnACharacterBoundaryAndKeepsTheExtension) {
    const struct {
        std::string suggested;
        std::string name;
    } cases[] = {
        {repeat("a", 300) + ".pdf", repeat("a", 156) + ".pdf"},
        {repeat("b", 300), repeat("b", 160)},
        // A four-byte character would straddle the bound: it goes whole.
        {"a" + repeat("\xF0\x9F\x98\x80", 50) + ".pdf", "a" + repeat("\xF0\x9F\x98\x80", 38) + ".pdf"},
        {repeat("c", 300) + ".tar.gz", repeat("c", 153) + ".tar.gz"},
        // An "extension" too long to be one is cut like the rest.
        {"x." + repeat("y", 300), "x." + repeat("y", 158)},
        // The cut must not leave a trailing dot or space behind.
        {repeat("d", 159) + " .pdfxxxxxxxxxxxxxxxxxxxxx", repeat("d", 159)},
        // A suggestion of any size: the end of a megabyte still gives the extension.
        {repeat("e", 1 << 20) + ".pdf", repeat("e", 156) + ".pdf"},
    };
    for (const auto& c : cases) {
        const std::string name = safe_download_name(c.suggested, "");
        EXPECT_EQ(name, c.name) << c.suggested.substr(0, 40);
        EXPECT_LE(name.size(), kMaxDownloadNameBytes);
        EXPECT_TRUE(is_well_formed_utf8(name));
    }
}

TEST(UniqueDownloadPath, NumbersTheCopyBeforeTheExtensionAndNeverNamesATakenFile) {
    const std::filesystem::path folder = "downloads";
    const struct {
        std::string name;
        std::set<std::string> taken;
        std::string path;
    } cases[] = {
        {"notes.pdf", {}, "notes.pdf"},
        {"notes.pdf", {"notes.pdf"}, "notes (1).pdf"},
        {"notes.pdf", {"notes.pdf", "notes (1).pdf", "notes (3).pdf"}, "notes (2).pdf"},
        {"notes.pdf", {"notes (1).pdf"}, "notes.pdf"},
        {"archive.tar.gz", {"archive.tar.gz"}, "archive (1).tar.gz"},
        {"README", {"README"}, "README (1)"},
        {"v1.2 final", {"v1.2 final"}, "v1.2 final (1)"},
        {"Lösungen.pdf", {"Lösungen.pdf"}, "Lösungen (1).pdf"},
    };
    for (const auto& c : cases) {
        const auto path = unique_download_path(folder, c.name, [&](const std::filesystem::path& p) {
            EXPECT_EQ(p.parent_path(), folder);
            return c.taken.count(p.filename().string()) > 0;
        });
        ASSERT_TRUE(path.ok()) << c.name;
        EXPECT_EQ(*path, folder / path_from_utf8(c.path)) << c.name;
    }
}

TEST(UniqueDownloadPath, GivesUpWithAClearErrorWhenNoNameIsFree) {
    int looked = 0;
    const auto path = unique_download_path("downloads", "notes.pdf", [&](const auto&) {
        ++looked;
        return true;
    });
    ASSERT_FALSE(path.ok());
    EXPECT_EQ(path.error(), "every name for notes.pdf is taken, up to notes (999).pdf");
    EXPECT_EQ(looked, kMaxDownloadCopies + 1);
}

}  // namespace
}  // namespace sorvik::shell
