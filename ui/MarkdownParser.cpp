#include "ui/MarkdownParser.h"

void scanMarkdown(const char* text, size_t length, MarkdownSink& sink, const char*& hoveredLink) {}
