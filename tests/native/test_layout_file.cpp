// The interface's layout file: read through the file check, written through a new file renamed
// over it, and never waited on whatever bears its name; its table entries are never read. An alarm
// ends a test that blocks.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/CheckedFile.h"
#include "temp_dir.h"
#include "ui/LayoutFile.h"

namespace {

class NoBlock {
public:
    NoBlock() { ::alarm(20); }
    ~NoBlock() { ::alarm(0); }
};

const std::string layout = "[Window][Debug##Default]\nPos=200,150\nSize=110,80\nCollapsed=0\n\n";

// The bytes of the regular file `path`; a folder or a FIFO reads as "(no regular file)".
std::string contents(const std::string& path) {
    if (!std::filesystem::is_regular_file(path)) return "(no regular file)";
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string sparse(const TempDir& dir, const std::string& name, long long size) {
    const std::string path = dir.write(name, layout);
    EXPECT_EQ(::truncate(path.c_str(), off_t(size)), 0) << path;
    return path;
}

// The names in the folder.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

bool isLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

} // namespace

TEST(LayoutFile, ReadsARegularFileWithinTheBoundAndRefusesTheRestUnread) {
    NoBlock noBlock;
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", dir.file("zero").c_str()), 0);
    ASSERT_EQ(::symlink(dir.file("nothing").c_str(), dir.file("dangling").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0700), 0);
    const long long bound = ut::layoutFile.maxBytes;
    const std::string over = "it is " + std::to_string(bound + 1) +
                             " bytes, larger than any interface layout file (the limit is 256 KiB)";
    struct Case {
        const char* name;
        std::string path;
        std::string bytes;
        std::string why;
        bool missing;
    };
    const Case cases[] = {
        {"missing", dir.file("missing"), "", "", true},
        {"a link to nothing", dir.file("dangling"), "", "", true},
        {"regular", dir.write("regular", layout), layout, "", false},
        {"empty", dir.write("empty", std::string()), "", "", false},
        {"exactly the bound", sparse(dir, "bound", bound), layout + std::string(bound - layout.size(), '\0'), "", false},
        {"a byte over the bound", sparse(dir, "over", bound + 1), "", over, false},
        {"100 MB", sparse(dir, "huge", 100000000), "", "it is 100000000 bytes, larger than any interface layout "
                                                        "file (the limit is 256 KiB)", false},
        {"FIFO without writer", dir.file("fifo"), "", "it is no regular file", false},
        {"folder", dir.file("folder"), "", "it is a folder", false},
        {"link to /dev/zero", dir.file("zero"), "", "it is no regular file", false},
    };
    for (const Case& c : cases) {
        const LayoutRead read = readLayoutFile(c.path);
        EXPECT_EQ(read.bytes, c.bytes) << c.name;
        EXPECT_EQ(read.why, c.why) << c.name;
        EXPECT_EQ(read.missing, c.missing) << c.name;
    }
}

TEST(LayoutFile, WritesARegularOrNewFileWholeAndLeavesAnythingElseAlone) {
    NoBlock noBlock;
    const std::string saved = "[Window][Stats]\nPos=1,2\nSize=3,4\nCollapsed=0\n\n";
    struct Case {
        const char* name;
        // Makes what bears the name in `dir`, and gives the file that must hold the layout (empty:
        // none must).
        std::function<std::string(const TempDir& dir)> make;
        std::string why;
        mode_t mode;  // of the file written
    };
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const Case cases[] = {
        {"missing", [](const TempDir& d) { return d.file("imgui.ini"); }, "", mode_t(0666 & ~mask)},
        {"regular, its permissions kept",
         [](const TempDir& d) {
             const std::string path = d.write("imgui.ini", layout);
             ::chmod(path.c_str(), 0640);
             return path;
         },
         "", 0640},
        {"a link to a regular file, which is replaced",
         [](const TempDir& d) {
             ::mkdir(d.file("elsewhere").c_str(), 0700);
             const std::string target = d.write("elsewhere/layout.ini", layout);
             ::chmod(target.c_str(), 0604);
             ::symlink(target.c_str(), d.file("imgui.ini").c_str());
             return target;
         },
         "", 0604},
        {"a link to nothing, replaced by the file",
         [](const TempDir& d) {
             ::symlink(d.file("nothing").c_str(), d.file("imgui.ini").c_str());
             return d.file("imgui.ini");
         },
         "", mode_t(0666 & ~mask)},
        {"FIFO",
         [](const TempDir& d) {
             ::mkfifo(d.file("imgui.ini").c_str(), 0600);
             return std::string();
         },
         "it is no regular file", 0},
        {"folder",
         [](const TempDir& d) {
             ::mkdir(d.file("imgui.ini").c_str(), 0700);
             return std::string();
         },
         "it is a folder", 0},
        {"link to /dev/zero",
         [](const TempDir& d) {
             ::symlink("/dev/zero", d.file("imgui.ini").c_str());
             return std::string();
         },
         "it is no regular file", 0},
        // Root, whom no permission stops, is held to the mode bits too.
        {"read-only, to keep a layout",
         [](const TempDir& d) {
             ::chmod(d.write("imgui.ini", layout).c_str(), 0444);
             return std::string();
         },
         "Permission denied", 0},
        {"no permission at all",
         [](const TempDir& d) {
             ::chmod(d.write("imgui.ini", layout).c_str(), 0);
             return std::string();
         },
         "Permission denied", 0},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string written = c.make(dir);
        const std::vector<std::string> before = namesIn(dir.path());
        const bool wasLink = isLink(dir.file("imgui.ini"));
        struct stat was {};
        const bool wasRegular = ::lstat(dir.file("imgui.ini").c_str(), &was) == 0 && S_ISREG(was.st_mode);
        EXPECT_EQ(writeLayoutFile(dir.file("imgui.ini"), saved), c.why) << c.name;
        // No temporary file stays behind, and whatever bore the name still does.
        EXPECT_EQ(namesIn(dir.path()), before.empty() ? std::vector<std::string>{"imgui.ini"} : before) << c.name;
        if (written.empty()) {
            struct stat info {};
            EXPECT_EQ(::lstat(dir.file("imgui.ini").c_str(), &info), 0) << c.name;
            EXPECT_EQ(S_ISREG(info.st_mode), wasRegular) << c.name;
            if (wasRegular) {
                EXPECT_EQ(contents(dir.file("imgui.ini")), layout) << c.name;
            }
            continue;
        }
        EXPECT_EQ(contents(written), saved) << c.name;
        EXPECT_EQ(modeOf(written), c.mode) << c.name;
        EXPECT_EQ(isLink(dir.file("imgui.ini")), wasLink && written != dir.file("imgui.ini")) << c.name;
    }
    TempDir dir;
    EXPECT_EQ(writeLayoutFile(dir.file("gone/imgui.ini"), saved), "No such file or directory");
    EXPECT_EQ(writeLayoutFile("", saved), "the name is not a file name");
}

TEST(LayoutFile, WarningsNameTheFileInTheWorkingFolderAndWhy) {
    char folder[4096];
    ASSERT_TRUE(::getcwd(folder, sizeof folder));
    const std::string file = std::string(folder) + "/imgui.ini";
    EXPECT_EQ(layoutReadWarning("imgui.ini", "it is no regular file"),
              "Unable to read the interface layout file \"" + file + "\": it is no regular file; using the default "
              "layout");
    EXPECT_EQ(layoutWriteWarning("imgui.ini", "Permission denied"),
              "Unable to save the interface layout file \"" + file + "\": Permission denied; this run's window "
              "layout is not kept");
    EXPECT_EQ(shownLayoutPath("/a/b\n.ini"), "/a/b\\x0a.ini");
}

namespace {

// The names Dear ImGui gives its table handler's ReadOpenFn, here a recorder that takes no entry.
std::vector<std::string> tableNames;
void* recordTable(ImGuiContext*, ImGuiSettingsHandler*, const char* name) {
    tableNames.push_back(name);
    return nullptr;
}

// A Dear ImGui context of its own, current while it lives.
class Settings {
public:
    Settings() : previous(ImGui::GetCurrentContext()), context(ImGui::CreateContext()) {
        ImGui::GetIO().IniFilename = nullptr;
    }
    ~Settings() {
        ImGui::DestroyContext(context);
        ImGui::SetCurrentContext(previous);
    }
    ImGuiSettingsHandler& tableHandler() { return *ImGui::FindSettingsHandler("Table"); }
    void load(const std::string& text) { ImGui::LoadIniSettingsFromMemory(text.data(), text.size()); }

private:
    ImGuiContext* previous;

public:
    ImGuiContext* context;
};

} // namespace

// Dear ImGui's own parser tells each case's table entries: a recorder in place of its table
// handler gets their names. With the handler the engine leaves, no entry is read, and the window
// entries around them are.
TEST(LayoutFile, NoEntryThatDearImGuiHandsItsTableHandlerIsRead) {
    const std::string window = "[Window][Stats]\nPos=1,2\n";
    const std::string column = "Column 0 Width=10\n";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> tables;  // the names of the entries its table handler gets
    };
    using Names = std::vector<std::string>;
    using namespace std::string_literals;
    // A type name of the hash of "Table" (ImHashStr, a CRC-32), found by fixing the last four
    // bytes of two letters' CRC and keeping the results that were all letters and digits.
    const std::string twin = "eWKQ4w";
    const Case cases[] = {
        {"a table of -5 columns", window + "[Table][0x00000001,-5]\n" + column + window, Names{"0x00000001,-5"}},
        {"its type ends at a NUL", window + "[Table\0][0x00000001,-5]\n"s + column,
         Names{"0x00000001,-5"}},
        {"a type name of the same hash", window + "[" + twin + "][0x00000001,-5]\n" + column, Names{"0x00000001,-5"}},
        {"its name at a bracket after the type", "[Table] x [0x1,3]\n" + column + window, Names{"0x1,3"}},
        {"its name ends at a NUL", "[Table][0x1,3\0 x]\n"s + column + window, Names{"0x1,3"}},
        {"lines end at CR", "[Table][0x1,3]\r" + window + "[Table][0x2,3]\r\nColumn 0\r\n", Names{"0x1,3", "0x2,3"}},
        {"a header without a name does not end it", "[Table][0x1,3]\n[x]\n[Table]\n;\n" + column + window,
         Names{"0x1,3"}},
        {"cut short", window + "[Table][0x00000001,2000000000]", Names{"0x00000001,2000000000"}},
        {"led by a blank: a line of the window", window + " [Table][0x1,3]\n" + column, Names{}},
        {"a blank after the header: a line", window + "[Table][0x1,3] \n" + column, Names{}},
        {"a NUL inside the type", "[Ta\0ble][0x1,3]\n"s + column + window, Names{}},
        {"\"###\" restarts the hash", "[x###Table][0x1,3]\n[###Table][0x1,3]\n" + window, Names{}},
        {"other types", "[Tables][0x1,3]\n[table][0x1,3]\n[Window][Table]\n" + window, Names{}},
    };
    for (const Case& c : cases) {
        {
            Settings reference;
            reference.tableHandler().ReadOpenFn = recordTable;
            tableNames.clear();
            reference.load(c.text);
            EXPECT_EQ(tableNames, c.tables) << c.name;
        }
        Settings settings;
        refuseTableEntries(*settings.context);
        settings.load(c.text);
        EXPECT_TRUE(settings.context->SettingsTables.empty()) << c.name;
        const ImGuiWindowSettings* stats = ImGui::FindWindowSettings(ImHashStr("Stats"));
        ASSERT_NE(stats, nullptr) << c.name;
        EXPECT_EQ(stats->Pos.x, 1) << c.name;
        EXPECT_EQ(stats->Pos.y, 2) << c.name;
        const std::string saved = ImGui::SaveIniSettingsToMemory();
        EXPECT_EQ(saved.find("[Table]["), std::string::npos) << c.name << ": " << saved;
    }
}

namespace {

// A process id that no process has: a child's, once it has been waited for.
pid_t goneProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

} // namespace

// A save killed midway leaves its new file: the next save removes those of processes that are
// gone, and nothing else.
TEST(LayoutFile, ASaveRemovesTheNewFilesOfKilledSavesAndNothingElse) {
    TempDir dir;
    const std::string gone = std::to_string(goneProcess());
    const std::string live = std::to_string(::getppid());
    const std::string own = std::to_string(::getpid());
    const std::vector<std::string> removed = {"imgui.ini." + gone + "-0.tmp", "imgui.ini." + gone + "-99.tmp"};
    std::vector<std::string> kept = {
        "imgui.ini",
        "imgui.ini." + live + "-0.tmp",    // a save under way
        "imgui.ini." + own + "-0.tmp",     // this process's own
        "imgui.ini.0" + gone + "-0.tmp",   // not as a save names it
        "imgui.ini." + gone + "-100.tmp",  // no save tries so many
        "imgui.ini." + gone + "--1.tmp",
        "imgui.ini." + gone + "-0.tmp~",
        "imgui.ini." + gone + ".tmp",
        "other.ini." + gone + "-0.tmp",
    };
    for (const std::string& name : removed) dir.write(name, layout);
    for (const std::string& name : kept) dir.write(name, layout);
    // A folder of that form is no file a save left.
    ASSERT_EQ(::mkdir(dir.file("imgui.ini." + gone + "-1.tmp").c_str(), 0700), 0);
    kept.push_back("imgui.ini." + gone + "-1.tmp");
    std::sort(kept.begin(), kept.end());

    EXPECT_EQ(writeLayoutFile(dir.file("imgui.ini"), "[Window][a]\n"), "");
    EXPECT_EQ(namesIn(dir.path()), kept);
    EXPECT_EQ(contents(dir.file("imgui.ini")), "[Window][a]\n");
}

// One interface's file: saved where it was read, never over a file refused unread, and never
// over the bound its next read would refuse.
TEST(LayoutFile, IsSavedWhereItWasReadAndOnlyWhereTheNextReadTakesIt) {
    NoBlock noBlock;
    const long long bound = ut::layoutFile.maxBytes;
    const std::string within = layout + std::string(bound - layout.size(), '\n');
    struct Case {
        const char* name;
        std::function<void(const TempDir& dir)> make;  // what bears the name before the read
        std::string saved;
        std::string why;                                 // of the save's warning; empty: written
    };
    const std::string refusedSize = "it is " + std::to_string(bound + 1) +
                                    " bytes, larger than any interface layout file (the limit is 256 KiB)";
    const Case cases[] = {
        {"missing", [](const TempDir&) {}, layout, ""},
        {"a layout of exactly the bound", [](const TempDir& d) { d.write("imgui.ini", layout); }, within, ""},
        {"a layout over the bound",
         [](const TempDir& d) { d.write("imgui.ini", layout); }, within + "\n",
         "it would be " + std::to_string(bound + 1) +
             " bytes, larger than any interface layout file (the limit is 256 KiB)"},
        {"a file refused for its size", [](const TempDir& d) { sparse(d, "imgui.ini", bound + 1); }, layout,
         refusedSize},
        {"a file refused unreadable",
         [](const TempDir& d) { ::mkdir(d.file("imgui.ini").c_str(), 0700); }, layout, "it is a folder"},
    };
    char previous[4096];
    ASSERT_TRUE(::getcwd(previous, sizeof previous));
    for (const Case& c : cases) {
        TempDir dir, elsewhere;
        c.make(dir);
        const std::string before = contents(dir.file("imgui.ini"));
        ASSERT_EQ(::chdir(dir.path().c_str()), 0);
        LayoutFile file;
        file.read();
        EXPECT_EQ(file.path(), dir.file("imgui.ini")) << c.name;
        // A game that changes folder saves where it read.
        ASSERT_EQ(::chdir(elsewhere.path().c_str()), 0);
        const std::string warning = c.why.empty() ? "" : layoutWriteWarning(dir.file("imgui.ini"), c.why);
        EXPECT_EQ(file.save(c.saved), warning) << c.name;
        // Given once while the reason stays.
        EXPECT_EQ(file.save(c.saved), "") << c.name;
        EXPECT_EQ(contents(dir.file("imgui.ini")), c.why.empty() ? c.saved : before) << c.name;
        EXPECT_EQ(namesIn(elsewhere.path()), std::vector<std::string>{}) << c.name;
        ASSERT_EQ(::chdir(previous), 0);
    }
}
