// Screen-space quad: (x, y) in normalised device coordinates, (u, v) passed on.
// Depth -1 (the near plane): overlays drawn into the scene stay in front of it.
layout(location = 0) in vec4 vertex;
out vec2 texCoord;

void main() {
    gl_Position = vec4(vertex.xy, -1.0, 1.0);
    texCoord = vertex.zw;
}
