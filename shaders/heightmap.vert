// Terrain mesh: map-space positions moved by originOffset, then projected.
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec4 color;

uniform mat4 MVP;
uniform vec3 originOffset;

out vec3 vNormal;
out vec4 vColor;
out vec2 vTexCoord;

void main() {
    gl_Position = MVP * vec4(position + originOffset, 1.0);
    vNormal = normal;
    vColor = color;
    // One repeat of a cell texture per cell.
    vTexCoord = position.xy;
}
