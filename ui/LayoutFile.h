#pragma once
// The interface's layout file (Dear ImGui's settings, imgui.ini): read through the engine's file
// check and written by the engine, never by Dear ImGui, so that neither can wait on a FIFO or a
// device that bears its name.
#include <string>

// The name of the layout file, in the working folder as it is at each read and write.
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
// or a file over the bound is refused unread, and never waited on. The bytes are the file's
// without its table entries (withoutTableEntries).
LayoutRead readLayoutFile(const std::string& path);

// `text` without its "[Table]" entries, each from its header line (blanks may lead) to the next
// header: Dear ImGui trusts the column count an entry names ("[Table][0x1,-5]" makes it write out
// of bounds), and the engine makes no tables.
std::string withoutTableEntries(const std::string& text);

// Writes `bytes` as the file `path` names, through a new file in the same folder renamed over it:
// the file is whole or as it was, and what the name names is never opened. A missing name, or one
// of a regular file that the writer may write, is written (a symbolic link to a regular file
// stays, and the file it names is replaced, keeping its permissions); a read-only file, a folder,
// a FIFO, a device or a link to one is left alone. Empty on success, otherwise why it was not
// written ("it is a folder", "Permission denied").
std::string writeLayoutFile(const std::string& path, const std::string& bytes);

// The file as warnings name it: the absolute path where the working folder is known.
std::string shownLayoutPath(const std::string& path);

// The warnings of a layout that can't be read, and of one that can't be written.
std::string layoutReadWarning(const std::string& path, const std::string& why);
std::string layoutWriteWarning(const std::string& path, const std::string& why);
