// The interface's layout file: read through the file check, written through a new file renamed
// over it, and never waited on whatever bears its name. An alarm ends a test that blocks.
#include <gtest/gtest.h>

#include <sys/stat.h>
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

std::string contents(const std::string& path) {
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
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string written = c.make(dir);
        const std::vector<std::string> before = namesIn(dir.path());
        const bool wasLink = isLink(dir.file("imgui.ini"));
        EXPECT_EQ(writeLayoutFile(dir.file("imgui.ini"), saved), c.why) << c.name;
        // No temporary file stays behind, and whatever bore the name still does.
        EXPECT_EQ(namesIn(dir.path()), before.empty() ? std::vector<std::string>{"imgui.ini"} : before) << c.name;
        if (written.empty()) {
            struct stat info {};
            EXPECT_EQ(::lstat(dir.file("imgui.ini").c_str(), &info), 0) << c.name;
            EXPECT_FALSE(S_ISREG(info.st_mode)) << c.name;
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

TEST(LayoutFile, TableEntriesAreNotHandedOver) {
    const std::string window = "[Window][Stats]\nPos=1,2\n";
    struct Case {
        const char* name;
        std::string text;
        std::string kept;
    };
    const Case cases[] = {
        {"no table", window + "\n" + window, window + "\n" + window},
        {"a table between windows", window + "[Table][0x00000001,-5]\nColumn 0 Width=10\n\n" + window, window + window},
        {"a table first, cut short", "[Table][0x00000001,2000000000]", ""},
        {"a header led by blanks", window + " \t[Table][0x1,3]\r\nColumn 0\r\n" + window, window + window},
        {"other kinds of entry stay", "[Docking][Data]\nx\n[Tables][a]\n[table][b]\n",
         "[Docking][Data]\nx\n[Tables][a]\n[table][b]\n"},
        {"a line that only names a table", "[Window][a]\nTable]\n [Table\n", "[Window][a]\nTable]\n [Table\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(withoutTableEntries(c.text), c.kept) << c.name;
}
