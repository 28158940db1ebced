#pragma once
// A small SLP writer for tests, benchmarks and the fuzz corpus: frames are given either as raw
// row command bytes or as pixel rows that the encoder turns into commands.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace slptest {

using Bytes = std::vector<uint8_t>;

// Row command builders.
inline Bytes end() { return {0x0F}; }
inline Bytes colors(const Bytes& indices) {
    Bytes out;
    if (indices.size() < 64) {
        out.push_back(uint8_t(indices.size() << 2));
    } else {
        out.push_back(uint8_t(0x02 | ((indices.size() >> 4) & 0xF0)));
        out.push_back(uint8_t(indices.size() & 0xFF));
    }
    out.insert(out.end(), indices.begin(), indices.end());
    return out;
}
inline Bytes skip(unsigned n) {
    if (n < 64 && n > 0) return {uint8_t((n << 2) | 1)};
    if (n < 256) return {0x01, uint8_t(n)};
    return {uint8_t(0x03 | ((n >> 4) & 0xF0)), uint8_t(n & 0xFF)};
}
inline Bytes fill(unsigned n, uint8_t index) {
    if (n < 16 && n > 0) return {uint8_t((n << 4) | 0x07), index};
    return {0x07, uint8_t(n), index};
}
inline Bytes players(const Bytes& indices) {
    Bytes out;
    if (indices.size() < 16 && !indices.empty()) {
        out.push_back(uint8_t((indices.size() << 4) | 0x06));
    } else {
        out.push_back(0x06);
        out.push_back(uint8_t(indices.size()));
    }
    out.insert(out.end(), indices.begin(), indices.end());
    return out;
}
inline Bytes playerFill(unsigned n, uint8_t index) {
    if (n < 16 && n > 0) return {uint8_t((n << 4) | 0x0A), index};
    return {0x0A, uint8_t(n), index};
}
inline Bytes shadow(unsigned n) {
    if (n < 16 && n > 0) return {uint8_t((n << 4) | 0x0B)};
    return {0x0B, uint8_t(n)};
}
inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A pixel of an encoded row.
struct Pixel {
    enum Kind { Transparent, Color, Player, Shadow } kind = Transparent;
    uint8_t index = 0;
};

// Encodes pixels with a mix of every command kind: skips for transparent runs, fills for runs of
// three or more, blocks otherwise.
inline Bytes encodePixels(const std::vector<Pixel>& px) {
    Bytes out;
    size_t i = 0;
    while (i < px.size()) {
        size_t j = i + 1;
        while (j < px.size() && px[j].kind == px[i].kind &&
               (px[i].kind == Pixel::Transparent || px[i].kind == Pixel::Shadow || px[j].index == px[i].index))
            ++j;
        size_t run = j - i;
        if (px[i].kind == Pixel::Transparent) {
            if (j == px.size()) break;
            Bytes b = skip(unsigned(run));
            out.insert(out.end(), b.begin(), b.end());
        } else if (px[i].kind == Pixel::Shadow) {
            run = std::min<size_t>(run, 255);
            j = i + run;
            Bytes b = shadow(unsigned(run));
            out.insert(out.end(), b.begin(), b.end());
        } else if (run >= 3) {
            run = std::min<size_t>(run, 255);
            j = i + run;
            Bytes b = px[i].kind == Pixel::Color ? fill(unsigned(run), px[i].index)
                                                 : playerFill(unsigned(run), px[i].index);
            out.insert(out.end(), b.begin(), b.end());
        } else {
            // Gather a block of single pixels of the same kind.
            Bytes indices;
            j = i;
            while (j < px.size() && px[j].kind == px[i].kind && indices.size() < 250) {
                size_t k = j + 1;
                while (k < px.size() && px[k].kind == px[j].kind && px[k].index == px[j].index) ++k;
                if (k - j >= 3) break;
                for (size_t m = j; m < k; ++m) indices.push_back(px[m].index);
                j = k;
            }
            Bytes b = px[i].kind == Pixel::Color ? colors(indices) : players(indices);
            out.insert(out.end(), b.begin(), b.end());
        }
        i = j;
    }
    out.push_back(0x0F);
    return out;
}

struct Row {
    bool empty = false;  // outline marks the row as having no pixel
    uint16_t left = 0;
    uint16_t right = 0;
    Bytes commands;  // written as is; include the end command yourself
};

struct Frame {
    int32_t width = 0;
    int32_t height = 0;
    int32_t anchorX = 0;
    int32_t anchorY = 0;
    uint32_t properties = 0;
    std::vector<Row> rows;  // height rows; missing rows are encoded empty
};

inline void put32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}
inline void put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}

// Header, frame table, then per frame its outline table, row offset table and row streams.
inline Bytes encode(const std::vector<Frame>& frames) {
    Bytes b(32 + 32 * frames.size(), 0);
    std::memcpy(b.data(), "2.0N", 4);
    put32(b, 4, uint32_t(frames.size()));
    std::memcpy(b.data() + 8, "quarn test sprite", 17);
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame& f = frames[i];
        const size_t rec = 32 + 32 * i;
        const size_t outline = b.size();
        const size_t offsets = outline + 4 * size_t(f.height);
        b.resize(offsets + 4 * size_t(f.height), 0);
        put32(b, rec + 0, uint32_t(offsets));
        put32(b, rec + 4, uint32_t(outline));
        put32(b, rec + 8, 0);
        put32(b, rec + 12, f.properties);
        put32(b, rec + 16, uint32_t(f.width));
        put32(b, rec + 20, uint32_t(f.height));
        put32(b, rec + 24, uint32_t(f.anchorX));
        put32(b, rec + 28, uint32_t(f.anchorY));
        for (int32_t r = 0; r < f.height; ++r) {
            const size_t at = outline + 4 * size_t(r);
            if (size_t(r) >= f.rows.size() || f.rows[size_t(r)].empty) {
                put16(b, at, 0x8000);
                put16(b, at + 2, 0x8000);
                continue;
            }
            const Row& row = f.rows[size_t(r)];
            put16(b, at, row.left);
            put16(b, at + 2, row.right);
            put32(b, offsets + 4 * size_t(r), uint32_t(b.size()));
            b.insert(b.end(), row.commands.begin(), row.commands.end());
        }
    }
    return b;
}

// Turns full rows of pixels into a frame: leading transparent pixels go into the outline's left
// value, a row without any pixel is marked empty.
inline Frame frameFromPixels(int32_t width, const std::vector<std::vector<Pixel>>& rows, uint32_t properties = 0) {
    Frame f;
    f.width = width;
    f.height = int32_t(rows.size());
    f.anchorX = width / 2;
    f.anchorY = f.height - 1;
    f.properties = properties;
    for (const auto& px : rows) {
        Row row;
        size_t left = 0;
        while (left < px.size() && px[left].kind == Pixel::Transparent) ++left;
        if (left == px.size()) {
            row.empty = true;
        } else {
            row.left = uint16_t(left);
            row.commands = encodePixels(std::vector<Pixel>(px.begin() + long(left), px.end()));
        }
        f.rows.push_back(row);
    }
    return f;
}

// Rows of pseudo-random pixels (the same for a seed): colour runs and single colours, player
// pixels, shadow and transparent gaps.
inline std::vector<std::vector<Pixel>> patternPixels(int32_t width, int32_t height, uint32_t seed) {
    uint32_t s = seed * 2654435761u + 1;
    auto next = [&] {
        s = s * 1664525u + 1013904223u;
        return s >> 8;
    };
    std::vector<std::vector<Pixel>> rows(static_cast<size_t>(height), std::vector<Pixel>(static_cast<size_t>(width)));
    for (auto& px : rows) {
        const size_t margin = next() % size_t(std::max(1, width / 8));
        for (size_t x = margin; x < px.size();) {
            const uint32_t r = next();
            const size_t run = std::min<size_t>(1 + r % 6, px.size() - x);
            Pixel p;
            switch (r % 10) {
            case 0: p.kind = Pixel::Transparent; break;
            case 1: p.kind = Pixel::Player; p.index = uint8_t(r % 9); break;
            case 2: p.kind = Pixel::Shadow; break;
            default: p.kind = Pixel::Color; p.index = uint8_t(r >> 4); break;
            }
            for (size_t k = 0; k < run; ++k) {
                px[x + k] = p;
                if (p.kind == Pixel::Color && r % 3 == 0) px[x + k].index = uint8_t(next());
            }
            x += run;
        }
    }
    return rows;
}

inline Frame patternFrame(int32_t width, int32_t height, uint32_t seed, uint32_t properties = 0) {
    return frameFromPixels(width, patternPixels(width, height, seed), properties);
}

} // namespace slptest
