#pragma once
// The terrain component: the grid, its GPU mesh (one vertex buffer, one index buffer per texture
// id) and its textures. Edits mark the grid dirty; the next frame update rebuilds what changed.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "core/Color.h"
#include "core/Component.h"
#include "engine/GLObject.h"
#include "engine/Program.h"
#include "terrain/HeightmapGrid.h"
#include "terrain/HeightmapMesh.h"

class Camera;
class Texture;
class Window;

class Heightmap : public Component, public HeightmapGrid {
public:
    Heightmap(std::shared_ptr<Window> window, glm::ivec2 nbCells);
    Heightmap(std::shared_ptr<Window> window, glm::ivec2 nbCells, std::vector<float> heights);
    Heightmap(std::shared_ptr<Window> window, glm::ivec2 nbCells, std::vector<float> heights,
              std::vector<int32_t> textureIDs);
    ~Heightmap() override;

    // Rebuilds the texture groups, then the geometry, each when marked.
    void updateVisuals(int frameMs, Camera& camera) override;
    void render(Camera& camera) override;

    // Both rebuild only what the edits since the last one reach, and upload only that, unless a
    // whole list was written; the buffers then hold what a whole rebuild would put in them.
    void rebuildGeometry();
    void rebuildTextureIndexBuffers();

    // Keeps the origin when given a size; both rebuild at once. The grid, mesh and buffers are
    // built aside and taken only whole: a resize that raises (MemoryError) leaves all as it was.
    void resize(glm::ivec2 nbCells);
    void resize(glm::ivec4 rect);

    // Index of the texture loaded from exactly this path, loading it on first use; refused with
    // otherThreadGLMessage on a thread other than the GL context's, whatever the path.
    int loadTexture(const std::string& path);
    std::shared_ptr<Texture> getTexture(int index) const;
    std::shared_ptr<Texture> getTexture(glm::vec2 p) const;
    std::size_t textureCount() const { return textures.size(); }

    const HeightmapMesh& getMesh() const { return mesh; }
    GLuint vertexBufferName() const { return vertexBuffer->id; }
    // The index buffer of a texture group; 0 when the id has none.
    GLuint indexBufferName(int32_t id) const;
    // Draw count of each texture group, by id.
    std::unordered_map<int32_t, std::size_t> getGroupSizes() const;

    static Color toColor(Rgba c) { return Color(c.r, c.g, c.b, c.a); }
    static Rgba toRgba(const Color& c) { return Rgba(c.r, c.g, c.b, c.a); }

    bool wireframe = false;
    glm::vec3 originOffset{0.f};
    bool noNormalInShader = false;

private:
    struct IndexGroup {
        std::unique_ptr<IndexBufferObject> buffer;
        std::size_t capacity = 0;   // indices the buffer's storage holds
        std::size_t count = 0;      // indices held by the buffer
        uint32_t maxIndex = 0;      // the last one: indices rise within a group
    };
    using IndexGroups = std::unordered_map<int32_t, IndexGroup>;
    using Area = HeightmapGrid::Area;
    void rebuildMarked();
    // Uploads entries [first, first + count) of the id's list into its buffer, made or given new
    // storage (and then filled whole) when the list does not fit; `growing` leaves room to spare.
    void uploadIndexGroup(int32_t id, const std::vector<uint32_t>& list, std::size_t first, std::size_t count,
                          bool growing);
    // Points the vertex array at vertexBuffer's three blocks.
    void bindVertexBlocks();
    // The index lists of `lists` in new buffers; std::bad_alloc when GL is out of memory.
    static IndexGroups uploadedIndexGroups(const HeightmapMesh::IndexLists& lists);

    std::vector<std::shared_ptr<Texture>> textures;
    Program program;
    VertexArrayObject vertexArray;
    std::unique_ptr<VertexBufferObject> vertexBuffer = std::make_unique<VertexBufferObject>();
    std::size_t vertexBufferBytes = 0;  // storage size of vertexBuffer
    std::size_t uploadedVertices = 0;   // mesh vertices held by vertexBuffer
    IndexGroups indexBuffers;
    HeightmapMesh mesh;
};
