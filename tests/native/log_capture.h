/*
 * Routes SDL log output into messages while the object lives, and restores the earlier handler
 * when it dies.
 */
#pragma once
// Collects SDL log messages while it lives.
#include <SDL.h>

#include <algorithm>
#include <string>
#include <vector>

class LogCapture {
public:
    LogCapture() {
        // Saved for the destructor; nested captures must end in reverse order.
        SDL_LogGetOutputFunction(&previous, &previousData);
        SDL_LogSetOutputFunction(&LogCapture::collect, this);
    }
    ~LogCapture() { SDL_LogSetOutputFunction(previous, previousData); }
    // Copying is deleted because SDL holds this object's address as the callback data.
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    bool contains(const std::string& message) const {
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }

    std::vector<std::string> messages;

private:
    static void collect(void* self, int, SDL_LogPriority, const char* message) {
        static_cast<LogCapture*>(self)->messages.emplace_back(message);
    }
    SDL_LogOutputFunction previous = nullptr;
    void* previousData = nullptr;
};
