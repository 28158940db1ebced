// Unit sprites: each corner offset is turned towards the camera by MODEL and placed at the unit's
// position, then projected. The unit selector projects the same points with the same matrices.
layout(location = 0) in vec3 cornerOffset;
layout(location = 1) in vec3 unitPosition;
layout(location = 2) in vec2 texCoord;
layout(location = 3) in float layer;
layout(location = 4) in vec3 normal;

uniform mat4 VP;
uniform mat4 MODEL;
uniform vec3 camPos;
uniform float elementNearPlane;

out vec2 vTexCoord;
// The same for the four corners of a quad: not interpolated.
flat out float vLayer;
flat out float vLight;

const vec3 sunDirection = vec3(0.4, 0.3, 0.866);
const float ambient = 0.35;

void main() {
    // Units almost on the eye would fill the screen: they are not drawn (nor selectable). All four
    // corners share the unit's position, so the whole quad goes behind the near plane and is clipped
    // before any pixel of it reaches the fragment shader.
    if (distance(unitPosition, camPos) <= elementNearPlane) {
        gl_Position = vec4(0.0, 0.0, -2.0, 1.0);
        return;
    }
    vec3 world = unitPosition + (MODEL * vec4(cornerOffset, 1.0)).xyz;
    gl_Position = VP * vec4(world, 1.0);
    vTexCoord = texCoord;
    vLayer = layer;
    // Lit like the ground it stands on, so a unit on level ground shows its colours unchanged.
    float len = length(normal);
    vec3 n = len > 0.0 ? normal / len : vec3(0.0, 0.0, 1.0);
    vec3 sun = normalize(sunDirection);
    vLight = ambient + (1.0 - ambient) * max(dot(n, sun), 0.0) / sun.z;
}
