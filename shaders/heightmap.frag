// Terrain colour: vertex colours or the group's texture, times the vertex shader's light.
in vec4 vColor;
in vec2 vTexCoord;
in float vLight;

uniform sampler2D tex;
uniform int useColor;

out vec4 fragColor;

void main() {
    vec4 base = useColor != 0 ? vColor : texture(tex, vTexCoord);
    fragColor = vec4(base.rgb * vLight, base.a);
}
