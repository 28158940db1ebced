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

out vec3 vTexCoord;
out float vLight;
out float vEyeDistance;

const vec3 sunDirection = vec3(0.4, 0.3, 0.866);
const float ambient = 0.35;

void main() {
    vec3 world = unitPosition + (MODEL * vec4(cornerOffset, 1.0)).xyz;
    gl_Position = VP * vec4(world, 1.0);
    vTexCoord = vec3(texCoord, layer);
    // Lit like the ground it stands on, so a unit on level ground shows its colours unchanged.
    float len = length(normal);
    vec3 n = len > 0.0 ? normal / len : vec3(0.0, 0.0, 1.0);
    vec3 sun = normalize(sunDirection);
    vLight = ambient + (1.0 - ambient) * max(dot(n, sun), 0.0) / sun.z;
    vEyeDistance = distance(unitPosition, camPos);
}
