/*
 * Implements the terrain component's GPU side, keeping one vertex buffer and one index buffer per
 * texture id in step with the grid it inherits. Each frame update runs rebuildMarked, which
 * rebuilds the texture index lists and then the geometry, each only when marked. Each rebuild
 * either patches the changed area into storage that already holds everything else, or rebuilds and
 * uploads whole. The fields uploadedVertices, vertexBufferBytes and each group's capacity, count
 * and maxIndex record what the buffers really hold; render uses them to skip groups a failed
 * upload left incomplete. resize builds a whole new grid, mesh and set of buffers aside and swaps
 * them in only once all of them exist.
 */
#include "terrain/Heightmap.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "engine/Camera.h"
#include "engine/GLContext.h"
#include "engine/Texture.h"
#include "engine/Window.h"

namespace {

// Runs inside the constructor's initialiser list, so a null window is refused before the Component
// base is built.
std::shared_ptr<Window> requireWindow(std::shared_ptr<Window> window, const char* what) {
    if (!window) throw std::invalid_argument(std::string(what) + " needs a window, got None");
    return window;
}

// Drops the errors of earlier GL calls, so that the next check sees only its own.
// Storage for the bound buffer, filled from data; std::bad_alloc when GL has no memory for it.
void bufferStorage(GLenum target, std::size_t bytes, const void* data, GLenum usage) {
    clearGLErrors();
    glBufferData(target, GLsizeiptr(bytes), data, usage);
    // Only an out-of-memory error becomes an exception; the target is unbound first, so the caller
    // is not left with a buffer bound.
    if (glGetError() == GL_OUT_OF_MEMORY) {
        glBindBuffer(target, 0);
        throw std::bad_alloc();
    }
}

} // namespace

Heightmap::Heightmap(std::shared_ptr<Window> window, glm::ivec2 nbCells)
    : Heightmap(std::move(window), nbCells, flatHeights(nbCells)) {}

Heightmap::Heightmap(std::shared_ptr<Window> window, glm::ivec2 nbCells, std::vector<float> heights)
    : Heightmap(std::move(window), nbCells, std::move(heights), untexturedCells(nbCells)) {}

Heightmap::Heightmap(std::shared_ptr<Window> window, glm::ivec2 nbCells, std::vector<float> heights,
                     std::vector<int32_t> textureIDs)
    : Component(requireWindow(std::move(window), "Heightmap")),
      HeightmapGrid(nbCells, std::move(heights), std::move(textureIDs)),
      program("heightmap.vert", "heightmap.frag") {
    // Builds whatever the grid's construction left marked, so buffers exist before the first frame
    // update.
    rebuildMarked();
}

Heightmap::~Heightmap() = default;

void Heightmap::rebuildMarked() {
    // Index lists go first. A group whose indices reach past uploadedVertices is skipped by render
    // until the geometry upload completes.
    if (textureIDsDirty) rebuildTextureIndexBuffers();
    if (geometryDirty) rebuildGeometry();
}

void Heightmap::updateVisuals(int, Camera&) { rebuildMarked(); }

void Heightmap::rebuildGeometry() {
    // The area is copied before the mark is cleared.
    const Area changed = changedVertices;
    clearGeometryDirty();
    vertexBuffer->checkUsable();
    vertexArray.checkUsable();
    const std::size_t n = mesh.meshVertexCount();
    // An edit rewrites and uploads its cells only, into a buffer that holds the rest whole.
    const bool patchable = n != 0 && uploadedVertices == n && vertexBufferBytes == mesh.byteSize() &&
                           n == HeightmapMesh::meshVerticesFor(cellCount()) && vertexNormals.size() == vertexCount() &&
                           cellNormals.size() == cellCount() && !changed.empty() &&
                           !(changed == allVertices());
    if (patchable) {
        // Each returned range is a byte span of the mesh's vertex data, uploaded at the same
        // offset in the buffer.
        const std::vector<HeightmapMesh::ByteRange> ranges = mesh.updateVertices(*this, changed);
        const char* data = reinterpret_cast<const char*>(mesh.vertexData());
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer->id);
        for (const HeightmapMesh::ByteRange& r : ranges)
            glBufferSubData(GL_ARRAY_BUFFER, GLintptr(r.offset), GLsizeiptr(r.size), data + r.offset);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        return;
    }
    computeNormals();
    mesh.buildVertices(*this);

    const std::size_t count = mesh.meshVertexCount();
    const std::size_t bytes = mesh.byteSize();
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer->id);
    // Zeroed before any allocation. If bufferStorage throws, render draws no group and the next
    // rebuild is not patchable.
    uploadedVertices = 0;
    // New storage only when the size changes: reallocating tens of MB costs more than the copy.
    if (bytes != vertexBufferBytes) {
        // Cleared first so that a failed allocation forces new storage on the next rebuild.
        vertexBufferBytes = 0;
        bufferStorage(GL_ARRAY_BUFFER, bytes, nullptr, GL_DYNAMIC_DRAW);
        vertexBufferBytes = bytes;
    }
    const char* data = reinterpret_cast<const char*>(mesh.vertexData());
    // Three packed blocks per vertex: a position of 3 floats (12 bytes), a normal of 3 floats (12
    // bytes) and a colour of 4 floats (16 bytes), at the mesh's offsets.
    glBufferSubData(GL_ARRAY_BUFFER, 0, GLsizeiptr(12 * count), data);
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(mesh.normalsOffset()), GLsizeiptr(12 * count), data + mesh.normalsOffset());
    glBufferSubData(GL_ARRAY_BUFFER, GLintptr(mesh.colorsOffset()), GLsizeiptr(16 * count), data + mesh.colorsOffset());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // The block offsets depend on the vertex count, so the attributes are re-pointed after each
    // whole upload.
    bindVertexBlocks();
    uploadedVertices = count;
}

void Heightmap::bindVertexBlocks() {
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer->id);
    glBindVertexArray(vertexArray.id);
    // glVertexAttribPointer records the buffer bound to GL_ARRAY_BUFFER, so that buffer must be
    // bound before these calls. Attributes 0, 1 and 2 are position, normal and colour, with stride
    // 0 for packed data.
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(std::uintptr_t(0)));
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(std::uintptr_t(mesh.normalsOffset())));
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, 0, reinterpret_cast<const void*>(std::uintptr_t(mesh.colorsOffset())));
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    glEnableVertexAttribArray(2);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

void Heightmap::rebuildTextureIndexBuffers() {
    const Area changed = changedCells;
    clearTextureIDsDirty();
    // An edit splices its cells' entries into the lists and uploads what moved.
    const bool patchable = !indexBuffers.empty() && !changed.empty() && !(changed == allCells());
    std::vector<HeightmapMesh::IndexRange> changes;
    if (patchable)
        changes = mesh.updateIndexLists(*this, changed);
    else
        mesh.buildIndexLists(*this);
    const HeightmapMesh::IndexLists& lists = mesh.getIndexLists();
    checkGLContext();
    // Buffers of ids that are gone, or made for another context, are dropped; the others are reused.
    for (auto it = indexBuffers.begin(); it != indexBuffers.end();) {
        // Erasing a group destroys its buffer object.
        if (lists.count(it->first) == 0 || !it->second.buffer->belongsToCurrentContext())
            it = indexBuffers.erase(it);
        else
            ++it;
    }
    for (const auto& entry : lists) {
        std::size_t first = 0, count = entry.second.size();
        // A buffer left without storage by a failed upload takes its list whole.
        const auto held = indexBuffers.find(entry.first);
        // A group with no storage, or one new to this id, takes the whole list. Under patching it
        // gets spare room. An existing group that the edit did not change is skipped.
        if (patchable && held != indexBuffers.end() && held->second.capacity != 0) {
            const auto change = std::find_if(changes.begin(), changes.end(),
                                             [&](const HeightmapMesh::IndexRange& r) { return r.id == entry.first; });
            if (change == changes.end()) continue;
            first = change->first;
            count = change->count;
        }
        uploadIndexGroup(entry.first, entry.second, first, count, patchable);
    }
}

void Heightmap::uploadIndexGroup(int32_t id, const std::vector<uint32_t>& list, std::size_t first, std::size_t count,
                                 bool growing) {
    auto found = indexBuffers.find(id);
    if (found == indexBuffers.end()) {
        IndexGroup group;
        group.buffer = std::make_unique<IndexBufferObject>();
        found = indexBuffers.emplace(id, std::move(group)).first;
    }
    IndexGroup& group = found->second;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, group.buffer->id);
    // A whole rebuild takes storage of the list's size; an edit that outgrows it takes some room
    // to spare, so that a stroke does not reallocate at every cell.
    const bool fits = growing ? list.size() <= group.capacity : list.size() == group.capacity;
    if (!fits) {
        // For a growing list of 800 indices the new storage holds 900; a whole rebuild allocates
        // exactly 800, so a shorter list also gets new storage.
        const std::size_t capacity = growing ? list.size() + list.size() / 8 : list.size();
        // Zeroed before allocating: if it throws, render skips the group and the next rebuild
        // refills it whole.
        group.capacity = group.count = 0;
        bufferStorage(GL_ELEMENT_ARRAY_BUFFER, capacity * sizeof(uint32_t), nullptr, GL_STATIC_DRAW);
        group.capacity = capacity;
        // New storage is empty, so the requested range is widened to the whole list.
        first = 0;
        count = list.size();
    }
    glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, GLintptr(first * sizeof(uint32_t)), GLsizeiptr(count * sizeof(uint32_t)),
                    list.data() + first);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    group.count = list.size();
    // The last entry is the largest, since indices rise within a group.
    group.maxIndex = list.empty() ? 0 : list.back();
}

void Heightmap::render(Camera& camera) {
    program.checkUsable();
    // Restores texture, vertex array and program bindings when the function leaves, including by
    // an exception.
    glstate::ResetOnExit reset(glstate::Texture2D | glstate::VertexArray | glstate::Program);
    glUseProgram(program.id);
    glUniformMatrix4fv(glGetUniformLocation(program.id, "MVP"), 1, GL_FALSE, &camera.viewProjectionMatrix[0][0]);
    glUniform3f(glGetUniformLocation(program.id, "originOffset"), originOffset.x, originOffset.y, originOffset.z);
    glUniform1i(glGetUniformLocation(program.id, "useColor"), 0);
    glUniform1i(glGetUniformLocation(program.id, "noNormal"), noNormalInShader ? 1 : 0);
    if (wireframe) {
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        reset.add(glstate::PolygonMode);
    }
    glBindVertexArray(vertexArray.id);
    for (const auto& entry : indexBuffers) {
        const int32_t id = entry.first;
        const IndexGroup& group = entry.second;
        // A group whose vertices are not all uploaded (a failed rebuild) is not drawn.
        if (group.count == 0 || group.maxIndex >= uploadedVertices) continue;
        // Id -1 draws with vertex colours, any id outside the loaded textures draws with no
        // texture, and any other id binds its texture.
        if (id == -1)
            glUniform1i(glGetUniformLocation(program.id, "useColor"), 1);
        else if (id < 0 || std::size_t(id) >= textures.size())
            glBindTexture(GL_TEXTURE_2D, 0);
        else
            glBindTexture(GL_TEXTURE_2D, textures[std::size_t(id)]->id);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, group.buffer->id);
        // A draw count is a 32-bit signed int: huge groups go in several draws.
        const std::size_t chunk = std::size_t(3) << 28;
        for (std::size_t first = 0; first < group.count; first += chunk)
            glDrawElements(GL_TRIANGLES, GLsizei(std::min(chunk, group.count - first)), GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(first * sizeof(uint32_t)));
        // Resets the flag so the next group does not inherit vertex colouring.
        if (id == -1) glUniform1i(glGetUniformLocation(program.id, "useColor"), 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    }
    // The ground covers the screen: a software rasteriser starts filling it while what is drawn
    // next is still being prepared.
    glFlush();
}

// The rectangle starts at (0, 0), so the origin is kept.
void Heightmap::resize(glm::ivec2 nbCells) { resize(glm::ivec4(0, 0, nbCells.x, nbCells.y)); }

void Heightmap::resize(glm::ivec4 rect) {
    // A map of 4000 x 4000 cells needs some 4 GB beside the one it replaces: everything is made
    // before anything is taken.
    HeightmapGrid next = resized(rect);
    next.computeNormals();
    HeightmapMesh nextMesh;
    nextMesh.buildIndexLists(next);
    nextMesh.buildVertices(next);
    vertexArray.checkUsable();
    auto nextBuffer = std::make_unique<VertexBufferObject>();
    glBindBuffer(GL_ARRAY_BUFFER, nextBuffer->id);
    // Storage and data arrive in one call, since the buffer is new.
    bufferStorage(GL_ARRAY_BUFFER, nextMesh.byteSize(), nextMesh.vertexData(), GL_DYNAMIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // If this throws, nextBuffer and any groups made so far are released, and the current grid,
    // mesh and buffers are untouched.
    IndexGroups nextGroups = uploadedIndexGroups(nextMesh.getIndexLists());

    // Nothing below fails.
    static_cast<HeightmapGrid&>(*this) = std::move(next);
    clearGeometryDirty();
    clearTextureIDsDirty();
    mesh = std::move(nextMesh);
    vertexBuffer = std::move(nextBuffer);
    vertexBufferBytes = mesh.byteSize();
    uploadedVertices = mesh.meshVertexCount();
    indexBuffers = std::move(nextGroups);
    // The existing vertex array is re-pointed at the new buffer.
    bindVertexBlocks();
}

Heightmap::IndexGroups Heightmap::uploadedIndexGroups(const HeightmapMesh::IndexLists& lists) {
    IndexGroups groups;
    for (const auto& entry : lists) {
        const std::vector<uint32_t>& list = entry.second;
        IndexGroup group;
        group.buffer = std::make_unique<IndexBufferObject>();
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, group.buffer->id);
        bufferStorage(GL_ELEMENT_ARRAY_BUFFER, list.size() * sizeof(uint32_t), list.data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        // Storage matches the list exactly, so the next patch that adds entries reallocates with
        // spare room.
        group.capacity = group.count = list.size();
        group.maxIndex = list.empty() ? 0 : list.back();
        groups.emplace(entry.first, std::move(group));
    }
    return groups;
}

int Heightmap::loadTexture(const std::string& path) {
    // First: on another thread a path loaded before gets the same refusal as a new one.
    if (!onGLContextThread()) throw std::runtime_error(otherThreadGLMessage);
    // Matched by exact string, so two spellings of one file load it twice.
    for (std::size_t i = 0; i < textures.size(); ++i)
        if (textures[i]->filePath == path) return int(i);
    auto texture = std::make_shared<Texture>(path);
    glBindTexture(GL_TEXTURE_2D, texture->id);
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Repeat wrapping lets texture coordinates beyond 1 tile the image.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glBindTexture(GL_TEXTURE_2D, 0);
    textures.push_back(std::move(texture));
    // The returned position is the texture id that render maps to textures[id].
    return int(textures.size() - 1);
}

std::shared_ptr<Texture> Heightmap::getTexture(int index) const {
    // An id with no texture, including -1, gives nullptr.
    if (index < 0 || std::size_t(index) >= textures.size()) return nullptr;
    return textures[std::size_t(index)];
}

std::shared_ptr<Texture> Heightmap::getTexture(glm::vec2 p) const { return getTexture(getTextureID(p)); }

std::unordered_map<int32_t, std::size_t> Heightmap::getGroupSizes() const {
    std::unordered_map<int32_t, std::size_t> sizes;
    // Reports the indices each group draws, not its storage capacity.
    for (const auto& entry : indexBuffers) sizes[entry.first] = entry.second.count;
    return sizes;
}

GLuint Heightmap::indexBufferName(int32_t id) const {
    const auto found = indexBuffers.find(id);
    return found == indexBuffers.end() ? 0 : found->second.buffer->id;
}
