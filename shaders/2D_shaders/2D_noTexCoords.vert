// Screen-space position in normalised device coordinates, at the near plane like 2D.vert.
layout(location = 0) in vec2 position;

void main() {
    gl_Position = vec4(position, -1.0, 1.0);
}
