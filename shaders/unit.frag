// Two passes over the same sprites: the opaque texels first (depth-tested, writing depth), then
// the translucent ones blended over whatever lies behind them.
in vec2 vTexCoord;
flat in float vLayer;
flat in float vLight;

uniform sampler2DArray sprites;
uniform int onlyOpaqueParts;

out vec4 fragColor;

// Texels at least this opaque are drawn by the first pass; the rest (but empty ones) by the second.
// Only a filtered alpha of exactly 255/255 reaches it: the first pass's quads are cut to where such
// samples can occur (UnitAsset's opaque trims).
const float opaqueAlpha = 0.999;

void main() {
    vec4 texel = texture(sprites, vec3(vTexCoord, vLayer));
    if (onlyOpaqueParts != 0) {
        if (texel.a < opaqueAlpha) discard;
        fragColor = vec4(min(texel.rgb * vLight, vec3(1.0)), 1.0);
    } else {
        if (texel.a >= opaqueAlpha || texel.a <= 0.0) discard;
        fragColor = vec4(min(texel.rgb * vLight, vec3(1.0)), texel.a);
    }
}
