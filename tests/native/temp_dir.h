/*
 * Creates a uniquely named directory under the system temp path when constructed and deletes its
 * whole tree when destroyed, so each test gets its own scratch area. `file` and `write` build
 * paths inside that directory.
 */
#pragma once
// A fresh directory below the system temp folder, removed with everything in it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class TempDir {
public:
    TempDir() {
        // `mkdtemp` rewrites the trailing XXXXXX in place, so the pattern is copied into a
        // writable, NUL-terminated buffer before the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "quarn-test-XXXXXX").string();
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
        path_ = buf.data();
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    // Writes `content` to `name` (folders created) and returns the full path.
    template <class Bytes>
    std::string write(const std::string& name, const Bytes& content) const {
        const std::string p = file(name);
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(content.data()), std::streamsize(content.size()));
        return p;
    }

private:
    std::string path_;
};
