// Terrain mesh: map-space positions moved by originOffset, then projected, and lit per vertex by
// one fixed sun unless noNormal is set.
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec4 color;

uniform mat4 MVP;
uniform vec3 originOffset;
uniform int noNormal;

out vec4 vColor;
out vec2 vTexCoord;
out float vLight;

const vec3 sunDirection = vec3(0.4, 0.3, 0.866);
const float ambient = 0.35;

void main() {
    gl_Position = MVP * vec4(position + originOffset, 1.0);
    vColor = color;
    // One repeat of a cell texture per cell.
    vTexCoord = position.xy;
    if (noNormal != 0) {
        vLight = 1.0;
        return;
    }
    float len = length(normal);
    vec3 n = len > 0.0 ? normal / len : vec3(0.0, 0.0, 1.0);
    vec3 sun = normalize(sunDirection);
    // Scaled so that level ground shows its colour unchanged; slopes facing the sun get brighter.
    // A cell's six vertices share its normal unless normals are smoothed, so lighting each vertex
    // gives each pixel what lighting each pixel would, at a fraction of the cost.
    vLight = ambient + (1.0 - ambient) * max(dot(n, sun), 0.0) / sun.z;
}
