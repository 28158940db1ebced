/*
 * Formats glm float, int and unsigned vectors as text, and computes dot products, lengths,
 * distances, normalized vectors and signed angles. The length, distance and normalize functions
 * are all built on dot, so they share its fixed order of additions. Angles clamp the dot product
 * before acos and take their sign from a cross product.
 */
#include "maths/Vectors.h"

#include <cmath>
#include <cstdio>

namespace vecmath {

namespace {

// Large enough for any vector: four "%f" floats of the largest magnitude take 200 characters.
constexpr std::size_t textBufferSize = 4096;

// n adds up each snprintf's count so every write appends at buf + n. A vec2 of (1, 2) gives
// "vec2(1.000000, 2.000000)".
template <int N>
std::string format(const char* name, const glm::vec<N, float>& v) {
    char buf[textBufferSize];
    int n = std::snprintf(buf, sizeof buf, "%s(", name);
    for (int i = 0; i < N; ++i)
        n += std::snprintf(buf + n, sizeof buf - n, i ? ", %f" : "%f", static_cast<double>(v[i]));
    std::snprintf(buf + n, sizeof buf - n, ")");
    return buf;
}

// Same as the float version with %d: ivec3(1, -2, 3) gives "ivec3(1, -2, 3)".
template <int N>
std::string format(const char* name, const glm::vec<N, int>& v) {
    char buf[textBufferSize];
    int n = std::snprintf(buf, sizeof buf, "%s(", name);
    for (int i = 0; i < N; ++i) n += std::snprintf(buf + n, sizeof buf - n, i ? ", %d" : "%d", v[i]);
    std::snprintf(buf + n, sizeof buf - n, ")");
    return buf;
}

template <int N>
std::string format(const char* name, const glm::vec<N, unsigned int>& v) {
    char buf[textBufferSize];
    int n = std::snprintf(buf, sizeof buf, "%s(", name);
    for (int i = 0; i < N; ++i) n += std::snprintf(buf + n, sizeof buf - n, i ? ", %u" : "%u", v[i]);
    std::snprintf(buf + n, sizeof buf - n, ")");
    return buf;
}

// Angle of two unit vectors from their dot product; a NaN dot product stays NaN.
float clampedAngle(float d) {
    // Rounding can push the dot product of unit vectors just past 1, say 1.0000001, where acos
    // would give NaN. A NaN fails both comparisons and passes through unchanged.
    float c = d < -1.0f ? -1.0f : (d > 1.0f ? 1.0f : d);
    return std::acos(c);
}

} // namespace

std::string toString(const glm::vec2& v) { return format("vec2", v); }
std::string toString(const glm::vec3& v) { return format("vec3", v); }
std::string toString(const glm::vec4& v) { return format("vec4", v); }
std::string toString(const glm::ivec2& v) { return format("ivec2", v); }
std::string toString(const glm::ivec3& v) { return format("ivec3", v); }
std::string toString(const glm::ivec4& v) { return format("ivec4", v); }
std::string toString(const glm::uvec2& v) { return format("uvec2", v); }
std::string toString(const glm::uvec3& v) { return format("uvec3", v); }
std::string toString(const glm::uvec4& v) { return format("uvec4", v); }

float dot(const glm::vec2& a, const glm::vec2& b) {
    float xx = a.x * b.x;
    float yy = a.y * b.y;
    return xx + yy;
}

// Float addition is not associative, so this order decides the last bits of the result.
float dot(const glm::vec3& a, const glm::vec3& b) {
    float xx = a.x * b.x;
    float yy = a.y * b.y;
    float zz = a.z * b.z;
    return (xx + yy) + zz;
}

// Summed in pairs, (xx + yy) + (zz + ww), not left to right.
float dot(const glm::vec4& a, const glm::vec4& b) {
    float xx = a.x * b.x;
    float yy = a.y * b.y;
    float zz = a.z * b.z;
    float ww = a.w * b.w;
    return (xx + yy) + (zz + ww);
}

float length2(const glm::vec2& v) { return dot(v, v); }
float length2(const glm::vec3& v) { return dot(v, v); }
float length2(const glm::vec4& v) { return dot(v, v); }
float length(const glm::vec2& v) { return std::sqrt(length2(v)); }
float length(const glm::vec3& v) { return std::sqrt(length2(v)); }
float length(const glm::vec4& v) { return std::sqrt(length2(v)); }

// For (1, 2) and (4, 6) the difference is (-3, -4), so distance2 is 25 and distance is 5.
float distance2(const glm::vec2& a, const glm::vec2& b) { return length2(sub(a, b)); }
float distance2(const glm::vec3& a, const glm::vec3& b) { return length2(sub(a, b)); }
float distance2(const glm::vec4& a, const glm::vec4& b) { return length2(sub(a, b)); }
float distance(const glm::vec2& a, const glm::vec2& b) { return std::sqrt(distance2(a, b)); }
float distance(const glm::vec3& a, const glm::vec3& b) { return std::sqrt(distance2(a, b)); }
float distance(const glm::vec4& a, const glm::vec4& b) { return std::sqrt(distance2(a, b)); }

namespace {

template <int N>
glm::vec<N, float> scaleByInverseLength(const glm::vec<N, float>& v, float len2) {
    // For (3, 4), len2 is 25 and r is 0.2, giving (0.6, 0.8). A zero vector makes r infinite and
    // every component NaN.
    float r = 1.0f / std::sqrt(len2);
    return mul(v, r);
}

} // namespace

glm::vec2 normalize(const glm::vec2& v) { return scaleByInverseLength(v, length2(v)); }
glm::vec3 normalize(const glm::vec3& v) { return scaleByInverseLength(v, length2(v)); }
glm::vec4 normalize(const glm::vec4& v) { return scaleByInverseLength(v, length2(v)); }

float orientedAngle(const glm::vec2& x, const glm::vec2& y) {
    float alpha = clampedAngle(dot(x, y));
    float xy = x.x * y.y;
    float yx = y.x * x.y;
    // This is the z of the cross product. For x = (1, 0) and y = (0, 1) it is 1, so the result is
    // +pi/2; swapping the vectors gives -pi/2. When it is zero, as for opposite vectors, the angle
    // comes out negative, so opposite vectors give -pi.
    float partialCross = xy - yx;
    return partialCross > 0.0f ? alpha : -alpha;
}

float orientedAngle(const glm::vec3& x, const glm::vec3& y, const glm::vec3& ref) {
    float alpha = clampedAngle(dot(x, y));
    // n is x cross y. A zero ref·n keeps the angle positive.
    glm::vec3 n;
    n.x = x.y * y.z - y.y * x.z;
    n.y = x.z * y.x - y.z * x.x;
    n.z = x.x * y.y - y.x * x.y;
    return dot(ref, n) < 0.0f ? -alpha : alpha;
}

} // namespace vecmath
