#pragma once
// The interface's layout file (Dear ImGui's settings, imgui.ini): read through the engine's file
// check and written by the engine, never by Dear ImGui, so that neither can wait on a FIFO or a
// device that bears its name.
#include <string>

struct ImGuiContext;

// The name of the layout file, in the working folder as it is at the interface's first frame.
extern const char* const layoutFileName;

// What reading a layout file gave: its bytes, or why there are none.
struct LayoutRead {
    std::string bytes;
    // Empty when the file was read whole, or when there is none.
    std::string why;
    // No file has the name: the default layout, without a warning.
    bool missing = false;
};

// Reads `path` through the file check with the bound of a layout file: a FIFO, a device, a folder
// or a file over the bound is refused unread, and never waited on.
LayoutRead readLayoutFile(const std::string& path);

// Makes `context` read no table entry: its table handler takes none of the entries that Dear
// ImGui's own parser hands it, whatever bytes it found them by ("[Table\0]", a type name of the
// same hash). Dear ImGui trusts the column count an entry names ("[Table][0x1,-5]" makes it write
// out of bounds), and the engine makes no tables.
void refuseTableEntries(ImGuiContext& context);

// Writes `bytes` as the file `path` names, through a new file in the same folder renamed over it:
// the file is whole or as it was, and what the name names is never opened. A missing name, or one
// of a regular file that the writer may write, is written (a symbolic link to a regular file
// stays, and the file it names is replaced, keeping its permissions); a read-only file, a folder,
// a FIFO, a device or a link to one is left alone. Read-only holds by the mode bits for a writer
// whom no permission stops (root). New files that a save killed midway left beside the file
// ("imgui.ini.<pid>-<n>.tmp" of a process that is gone) are removed. Empty on success, otherwise
// why it was not written ("it is a folder", "Permission denied").
std::string writeLayoutFile(const std::string& path, const std::string& bytes);

// One interface's layout file, named once, when it is read: a game that changes folder saves
// where its layout came from. A file refused unread is never written over, and a layout that the
// next read would refuse for its size is not saved.
class LayoutFile {
public:
    // Reads the layout file of the working folder as it is now (readLayoutFile).
    LayoutRead read();
    // Saves `bytes` (writeLayoutFile); the warning of a save that fails (layoutWriteWarning), or
    // empty when it is written or the last save gave the same warning.
    std::string save(const std::string& bytes);
    // The file read and saved: absolute once read, where the working folder has a name.
    const std::string& path() const { return path_; }

private:
    std::string path_ = layoutFileName;
    std::string refused;  // why the read refused the file unread
    std::string lastWarning;
};

// The file as warnings name it: the absolute path where the working folder is known.
std::string shownLayoutPath(const std::string& path);

// The warnings of a layout that can't be read, and of one that can't be written.
std::string layoutReadWarning(const std::string& path, const std::string& why);
std::string layoutWriteWarning(const std::string& path, const std::string& why);
