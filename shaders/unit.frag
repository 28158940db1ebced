// Two passes over the same sprites: the opaque texels first (depth-tested, writing depth), then
// the translucent ones blended over whatever lies behind them.
in vec3 vTexCoord;
in float vLight;
in float vEyeDistance;

uniform sampler2DArray sprites;
uniform int onlyOpaqueParts;
uniform float elementNearPlane;

out vec4 fragColor;

// Texels at least this opaque are drawn by the first pass; the rest (but empty ones) by the second.
const float opaqueAlpha = 0.999;

void main() {
    // Units almost on the eye would fill the screen: they are not drawn (nor selectable).
    if (vEyeDistance <= elementNearPlane) discard;
    vec4 texel = texture(sprites, vTexCoord);
    if (onlyOpaqueParts != 0) {
        if (texel.a < opaqueAlpha) discard;
        fragColor = vec4(min(texel.rgb * vLight, vec3(1.0)), 1.0);
    } else {
        if (texel.a >= opaqueAlpha || texel.a <= 0.0) discard;
        fragColor = vec4(min(texel.rgb * vLight, vec3(1.0)), texel.a);
    }
}
