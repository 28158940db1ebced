/*
 * Redirects SDL log output into lines_ while the object lives, and restores the earlier handler
 * when it dies; count matches whole lines exactly.
 */
#pragma once
// Collects SDL log lines for the lifetime of the object.
#include <SDL.h>

#include <string>
#include <vector>

class SdlLogCapture {
public:
    SdlLogCapture() {
        // Saved for the destructor; overlapping captures must end in reverse order of creation.
        SDL_LogGetOutputFunction(&previous_, &previousData_);
        SDL_LogSetOutputFunction(&SdlLogCapture::collect, this);
    }
    ~SdlLogCapture() { SDL_LogSetOutputFunction(previous_, previousData_); }
    // No copies: SDL holds this object's address as the callback data.
    SdlLogCapture(const SdlLogCapture&) = delete;
    SdlLogCapture& operator=(const SdlLogCapture&) = delete;

    const std::vector<std::string>& lines() const { return lines_; }
    size_t count(const std::string& text) const {
        size_t n = 0;
        for (const auto& l : lines_) n += l == text;
        return n;
    }
    void clear() { lines_.clear(); }

private:
    static void collect(void* self, int, SDL_LogPriority, const char* message) {
        static_cast<SdlLogCapture*>(self)->lines_.emplace_back(message);
    }
    SDL_LogOutputFunction previous_ = nullptr;
    void* previousData_ = nullptr;
    std::vector<std::string> lines_;
};
