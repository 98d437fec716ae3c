#pragma once
// Screen geometry in pixels: points, sizes and rectangles whose right and
// bottom edges are exclusive, as on the original platform.
#include <algorithm>
#include <cstdint>

namespace Platform::Ui {

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Empty() const { return right <= left || bottom <= top; }
    bool Contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
    Rect Union(const Rect& o) const
    {
        if (Empty())
            return o;
        if (o.Empty())
            return *this;
        return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
    }
    // Area shared with another rectangle (0 when they do not overlap).
    std::int64_t OverlapArea(const Rect& o) const
    {
        const int w = std::min(right, o.right) - std::max(left, o.left);
        const int h = std::min(bottom, o.bottom) - std::max(top, o.top);
        return (w > 0 && h > 0) ? std::int64_t(w) * h : 0;
    }
    static Rect FromSize(int x, int y, int width, int height) { return {x, y, x + width, y + height}; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

}  // namespace Platform::Ui
