#pragma once
// Vector value arithmetic as scripts see it: text forms, single-precision normalisation,
// wrapping integer arithmetic and the geometry functions of the module.
#include <glm/glm.hpp>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace vecmath {

// Division of an integer vector by a zero scalar. The binding turns it into ZeroDivisionError.
class DivisionByZero : public std::runtime_error {
public:
    DivisionByZero() : std::runtime_error("integer vector division by zero") {}
};

// Text forms: "vec2(1.000000, 2.000000)", "ivec3(0, 1, -2)", "uvec2(4294967295, 0)".
std::string toString(const glm::vec2& v);
std::string toString(const glm::vec3& v);
std::string toString(const glm::vec4& v);
std::string toString(const glm::ivec2& v);
std::string toString(const glm::ivec3& v);
std::string toString(const glm::ivec4& v);
std::string toString(const glm::uvec2& v);
std::string toString(const glm::uvec3& v);
std::string toString(const glm::uvec4& v);

// Single precision throughout, sums grouped as (x*x + y*y) + z*z and (x*x + y*y) + (z*z + w*w).
float dot(const glm::vec2& a, const glm::vec2& b);
float dot(const glm::vec3& a, const glm::vec3& b);
float dot(const glm::vec4& a, const glm::vec4& b);

float length2(const glm::vec2& v);
float length2(const glm::vec3& v);
float length2(const glm::vec4& v);
float length(const glm::vec2& v);
float length(const glm::vec3& v);
float length(const glm::vec4& v);

float distance2(const glm::vec2& a, const glm::vec2& b);
float distance2(const glm::vec3& a, const glm::vec3& b);
float distance2(const glm::vec4& a, const glm::vec4& b);
float distance(const glm::vec2& a, const glm::vec2& b);
float distance(const glm::vec3& a, const glm::vec3& b);
float distance(const glm::vec4& a, const glm::vec4& b);

// Components times the float reciprocal of the length; degenerate input gives IEEE NaNs and zeros.
glm::vec2 normalize(const glm::vec2& v);
glm::vec3 normalize(const glm::vec3& v);
glm::vec4 normalize(const glm::vec4& v);

// Signed angle from x to y in radians, expecting unit vectors (the dot product is clamped).
float orientedAngle(const glm::vec2& x, const glm::vec2& y);
float orientedAngle(const glm::vec3& x, const glm::vec3& y, const glm::vec3& ref);

// Scalar arithmetic per component type: float is IEEE single precision; signed integers wrap
// modulo 2^32 (computed on unsigned values, so no overflow is ever undefined); unsigned wraps natively.
template <typename T>
struct Scalar {
    static T add(T a, T b) { return a + b; }
    static T sub(T a, T b) { return a - b; }
    static T mul(T a, T b) { return a * b; }
    static T div(T a, T b) { return a / b; }
};

template <>
struct Scalar<int> {
    static int fromBits(std::uint32_t u) { return static_cast<int>(u); }
    static int add(int a, int b) { return fromBits(std::uint32_t(a) + std::uint32_t(b)); }
    static int sub(int a, int b) { return fromBits(std::uint32_t(a) - std::uint32_t(b)); }
    static int mul(int a, int b) { return fromBits(std::uint32_t(a) * std::uint32_t(b)); }
    // Callers check the divisor first (checkDivisor).
    static int div(int a, int b) { return a / b; }
};

// Refuses the integer divisions that have no result, before any component is computed.
template <int N, typename T>
void checkDivisor(const glm::vec<N, T>& v, T s) {
    if constexpr (std::is_integral_v<T>) {
        if (s == 0) throw DivisionByZero();
        if constexpr (std::is_signed_v<T>) {
            if (s == -1) {
                for (int i = 0; i < N; ++i)
                    if (v[i] == std::numeric_limits<T>::min())
                        throw std::overflow_error("integer vector division overflow");
            }
        }
    }
}

template <int N, typename T>
glm::vec<N, T> add(const glm::vec<N, T>& a, const glm::vec<N, T>& b) {
    glm::vec<N, T> r;
    for (int i = 0; i < N; ++i) r[i] = Scalar<T>::add(a[i], b[i]);
    return r;
}

template <int N, typename T>
glm::vec<N, T> sub(const glm::vec<N, T>& a, const glm::vec<N, T>& b) {
    glm::vec<N, T> r;
    for (int i = 0; i < N; ++i) r[i] = Scalar<T>::sub(a[i], b[i]);
    return r;
}

template <int N, typename T>
glm::vec<N, T> mul(const glm::vec<N, T>& a, const glm::vec<N, T>& b) {
    glm::vec<N, T> r;
    for (int i = 0; i < N; ++i) r[i] = Scalar<T>::mul(a[i], b[i]);
    return r;
}

template <int N, typename T>
glm::vec<N, T> mul(const glm::vec<N, T>& a, T s) {
    glm::vec<N, T> r;
    for (int i = 0; i < N; ++i) r[i] = Scalar<T>::mul(a[i], s);
    return r;
}

// s * v; the same value as v * s for every component type.
template <int N, typename T>
glm::vec<N, T> mul(T s, const glm::vec<N, T>& a) {
    glm::vec<N, T> r;
    for (int i = 0; i < N; ++i) r[i] = Scalar<T>::mul(s, a[i]);
    return r;
}

// Throws DivisionByZero or std::overflow_error for integer divisions without a result.
template <int N, typename T>
glm::vec<N, T> div(const glm::vec<N, T>& a, T s) {
    checkDivisor(a, s);
    glm::vec<N, T> r;
    for (int i = 0; i < N; ++i) r[i] = Scalar<T>::div(a[i], s);
    return r;
}

// IEEE equality for floats: NaN is unequal to itself, -0.0 equals 0.0.
template <int N, typename T>
bool equal(const glm::vec<N, T>& a, const glm::vec<N, T>& b) {
    for (int i = 0; i < N; ++i)
        if (!(a[i] == b[i])) return false;
    return true;
}

} // namespace vecmath
