// Outline stroking for the stroke effect: the boundary of a raster's shape
// (alpha 25 and above) is traced along pixel edges into closed polygons,
// stroked with round joins by libart and scan-converted with anti-aliasing
// into the alpha of the destination raster.
#include "psdcomposite.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <unordered_map>
#include <vector>

extern "C" {
#include <libart_lgpl/art_svp.h>
#include <libart_lgpl/art_svp_render_aa.h>
#include <libart_lgpl/art_svp_vpath_stroke.h>
#include <libart_lgpl/art_vpath.h>
}

namespace {

constexpr int kInsideAlpha = 25;

struct Edge {
    int32_t x0, y0, x1, y1;
};

bool findAlphaBounds(const ARGBRaster *r, PixelRect *box)
{
    int32_t left = r->width, right = -1, top = r->height, bottom = -1;
    for (int32_t y = 0; y < r->height; ++y) {
        const uint32_t *row = r->pixels + int64_t(y) * r->width;
        for (int32_t x = 0; x < r->width; ++x) {
            if (row[x] >> 24) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (right < 0)
        return false;
    *box = PixelRect{left, top, right + 1, bottom + 1};
    return true;
}

// The boundary of the inside pixels as edges between pixel corners:
// horizontal runs along tops and bottoms, vertical runs along left and right
// sides.
std::vector<Edge> traceEdges(const ARGBRaster *r, const PixelRect &box)
{
    auto inside = [r](int64_t x, int64_t y) {
        return x >= 0 && y >= 0 && x < r->width && y < r->height
            && int(r->pixels[y * r->width + x] >> 24) >= kInsideAlpha;
    };
    std::vector<Edge> edges;
    // Rows: top sides (neighbour above outside) and bottom sides.
    for (int32_t y = box.top; y < box.bottom; ++y) {
        for (int side = 0; side < 2; ++side) {
            const int32_t ny = side == 0 ? y - 1 : y + 1;
            const int32_t ey = side == 0 ? y : y + 1;
            int32_t start = -1;
            for (int32_t x = box.left; x <= box.right; ++x) {
                const bool on = x < box.right && inside(x, y) && !inside(x, ny);
                if (on && start < 0)
                    start = x;
                if (!on && start >= 0) {
                    edges.push_back({start, ey, x, ey});
                    start = -1;
                }
            }
        }
    }
    for (int32_t x = box.left; x < box.right; ++x) {
        for (int side = 0; side < 2; ++side) {
            const int32_t nx = side == 0 ? x - 1 : x + 1;
            const int32_t ex = side == 0 ? x : x + 1;
            int32_t start = -1;
            for (int32_t y = box.top; y <= box.bottom; ++y) {
                const bool on = y < box.bottom && inside(x, y) && !inside(nx, y);
                if (on && start < 0)
                    start = y;
                if (!on && start >= 0) {
                    edges.push_back({ex, start, ex, y});
                    start = -1;
                }
            }
        }
    }
    return edges;
}

inline uint64_t cornerKey(int32_t x, int32_t y)
{
    return uint64_t(uint32_t(x)) << 32 | uint32_t(y);
}

// Chains the edges into closed polygons (lists of corners). Each corner
// meets an even number of edges, so every chain returns to its start.
std::vector<std::vector<std::pair<int32_t, int32_t>>> chainEdges(const std::vector<Edge> &edges)
{
    std::unordered_map<uint64_t, std::vector<size_t>> byCorner;
    byCorner.reserve(edges.size() * 2);
    for (size_t i = 0; i < edges.size(); ++i) {
        byCorner[cornerKey(edges[i].x0, edges[i].y0)].push_back(i);
        byCorner[cornerKey(edges[i].x1, edges[i].y1)].push_back(i);
    }
    std::vector<bool> used(edges.size(), false);
    std::vector<std::vector<std::pair<int32_t, int32_t>>> polygons;
    for (size_t first = 0; first < edges.size(); ++first) {
        if (used[first])
            continue;
        used[first] = true;
        std::vector<std::pair<int32_t, int32_t>> poly;
        poly.emplace_back(edges[first].x0, edges[first].y0);
        int32_t cx = edges[first].x1, cy = edges[first].y1;
        for (;;) {
            poly.emplace_back(cx, cy);
            size_t next = SIZE_MAX;
            for (size_t i : byCorner[cornerKey(cx, cy)]) {
                if (!used[i] && i < next)
                    next = i;
            }
            if (next == SIZE_MAX)
                break;
            used[next] = true;
            const Edge &e = edges[next];
            if (e.x0 == cx && e.y0 == cy) {
                cx = e.x1;
                cy = e.y1;
            } else {
                cx = e.x0;
                cy = e.y0;
            }
        }
        polygons.push_back(std::move(poly));
    }
    return polygons;
}

struct CoverageTarget {
    ARGBRaster *dst;
    int32_t x0, x1;
};

// Writes one scan-converted row: coverage in 16.16 (255 << 16 is full),
// changed by each step from its column on.
void writeCoverageRow(void *data, int y, int start, ArtSVPRenderAAStep *steps, int n)
{
    auto *t = static_cast<CoverageTarget *>(data);
    if (y < 0 || y >= t->dst->height)
        return;
    uint32_t *row = t->dst->pixels + int64_t(y) * t->dst->width;
    auto fill = [&](int32_t from, int32_t to, int coverage) {
        from = std::max(from, t->x0);
        to = std::min(to, t->x1);
        const uint32_t v = uint32_t(std::max(0, std::min(255, coverage >> 16))) << 24;
        if (from < to)
            FillPSDWords(row + from, v, to - from);
    };
    if (n <= 0) {
        fill(t->x0, t->x1, start);
        return;
    }
    int coverage = start;
    int32_t x = t->x0;
    for (int i = 0; i < n; ++i) {
        fill(x, steps[i].x, coverage);
        coverage = std::max(0, coverage + steps[i].delta);
        x = std::max(x, int32_t(steps[i].x));
    }
    fill(x, t->x1, coverage);
}

}  // namespace

void StrokeRasterOutline(ARGBRaster *dst, const ARGBRaster *src, int32_t width)
{
    if (!dst || !src || !dst->pixels || !src->pixels || dst->width != src->width || dst->height != src->height)
        return;
    PixelRect box;
    if (!findAlphaBounds(src, &box))
        return;
    const std::vector<Edge> edges = traceEdges(src, box);
    if (edges.empty())
        return;
    const auto polygons = chainEdges(edges);
    const int32_t w = std::max(width, 0);
    CoverageTarget target{dst, std::max(box.left - w, 0), std::min(box.right + w, dst->width)};
    const int32_t y0 = std::max(box.top - w, 0), y1 = std::min(box.bottom + w, dst->height);
    if (w == 0) {
        for (int32_t y = y0; y < y1; ++y)
            writeCoverageRow(&target, y, 0, nullptr, 0);
        return;
    }
    size_t points = 1;
    for (const auto &p : polygons)
        points += p.size();
    ArtVpath *path = static_cast<ArtVpath *>(std::malloc(points * sizeof(ArtVpath)));
    if (!path)
        throw std::bad_alloc();
    size_t k = 0;
    for (const auto &p : polygons) {
        for (size_t i = 0; i < p.size(); ++i) {
            if (i > 0 && p[i] == p[i - 1])
                continue;
            path[k].code = i == 0 ? ART_MOVETO : ART_LINETO;
            path[k].x = p[i].first;
            path[k].y = p[i].second;
            ++k;
        }
    }
    path[k].code = ART_END;
    path[k].x = path[k].y = 0;
    ArtSVP *svp = art_svp_vpath_stroke(path, ART_PATH_STROKE_JOIN_ROUND, ART_PATH_STROKE_CAP_ROUND, double(w), 4.0,
                                       0.2);
    std::free(path);
    if (!svp)
        return;
    art_svp_render_aa(svp, target.x0, y0, target.x1, y1, writeCoverageRow, &target);
    art_svp_free(svp);
}
