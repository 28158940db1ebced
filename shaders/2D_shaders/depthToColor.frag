// Packs the depth sampled from unit 0 into four bytes: depth * 255 = a + b / 256 + g / 256^2 + r / 256^3,
// each of a, b, g, r a whole byte value, so that the reader's
// A / 255 + (B / 255) / 256 + (G / 255) / 65536 + (R / 255) / 16777216 gives the depth back.
in vec2 texCoord;
uniform sampler2D depthTexture;
out vec4 fragColor;

void main() {
    float v = clamp(texture(depthTexture, texCoord).r, 0.0, 1.0) * 255.0;
    float a = floor(v);
    v = (v - a) * 256.0;
    float b = min(floor(v), 255.0);
    v = (v - b) * 256.0;
    float g = min(floor(v), 255.0);
    v = (v - g) * 256.0;
    float r = min(floor(v), 255.0);
    fragColor = vec4(r, g, b, a) / 255.0;
}
