#include "ui/Markdown.h"

#include <imgui.h>

MarkdownOptions markdownOptions;
ImFont* italicFont = nullptr;
ImFont* boldFont = nullptr;
const char* hoveredLinkText = nullptr;

void renderMarkdown(const char* text, size_t length) {}

void applyMarkdownStyle(const MarkdownSpan& span, bool begin) {}
