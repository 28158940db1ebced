#pragma once
// The C allocator's policy for memory that comes and goes every frame.

// Keeps freed memory in the process for reuse, up to a size that holds the per-frame buffers of
// some 100,000 units, in place of returning it to the system and taking it back, page by page,
// on the next frame. Once per process; later calls do nothing.
void keepFrameMemoryForReuse();
