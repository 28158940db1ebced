// Terrain colour: vertex colours or the group's texture, lit by one fixed sun unless noNormal is set.
in vec3 vNormal;
in vec4 vColor;
in vec2 vTexCoord;

uniform sampler2D tex;
uniform int useColor;
uniform int noNormal;

out vec4 fragColor;

const vec3 sunDirection = vec3(0.4, 0.3, 0.866);
const float ambient = 0.35;

void main() {
    vec4 base = useColor != 0 ? vColor : texture(tex, vTexCoord);
    if (noNormal != 0) {
        fragColor = base;
        return;
    }
    float len = length(vNormal);
    vec3 n = len > 0.0 ? vNormal / len : vec3(0.0, 0.0, 1.0);
    vec3 sun = normalize(sunDirection);
    // Scaled so that level ground shows its colour unchanged; slopes facing the sun get brighter.
    float diffuse = max(dot(n, sun), 0.0) / sun.z;
    float light = ambient + (1.0 - ambient) * diffuse;
    fragColor = vec4(base.rgb * light, base.a);
}
