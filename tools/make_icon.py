#!/usr/bin/env python3
"""Writes src/front/resources/merrow.svg, Merrow's icon: a disc whose sound runs on past a short
track, as a wave. The wave is drawn as filled bands rather than strokes, because ImageMagick's
own SVG renderer, which tools/make_icon.sh uses, closes every stroked path."""
import math
import sys

# The wave: three cubic Bezier segments across the disc.
SEGMENTS = [((30, 176), (52, 150), (66, 150), (80, 176)),
            ((80, 176), (98, 208), (118, 208), (138, 168)),
            ((138, 168), (160, 120), (190, 112), (226, 150))]


def bezier(p, t):
    u = 1 - t
    return tuple(u**3 * a + 3 * u * u * t * b + 3 * u * t * t * c + t**3 * d
                 for a, b, c, d in zip(*p))


def wave_points(steps=24):
    points = []
    for i, seg in enumerate(SEGMENTS):
        for k in range(0 if i == 0 else 1, steps + 1):
            points.append(bezier(seg, k / steps))
    return points


def band(points, width):
    """A closed outline of the wave `width` wide, with round ends."""
    left, right = [], []
    for i, (x, y) in enumerate(points):
        ax, ay = points[max(i - 1, 0)]
        bx, by = points[min(i + 1, len(points) - 1)]
        dx, dy = bx - ax, by - ay
        n = math.hypot(dx, dy)
        nx, ny = -dy / n * width / 2, dx / n * width / 2
        left.append((x + nx, y + ny))
        right.append((x - nx, y - ny))
    outline = left + right[::-1]
    d = "M " + " L ".join(f"{x:.1f} {y:.1f}" for x, y in outline) + " Z"
    caps = "".join(
        f'  <circle cx="{x:.1f}" cy="{y:.1f}" r="{width / 2:.1f}" style="fill:{{c}};stroke:none"/>\n'
        for x, y in (points[0], points[-1]))
    return d, caps


def main(out):
    pts = wave_points()
    parts = []
    for color, width in (("#0f5fc7", 22), ("#6cb8ff", 7)):
        d, caps = band(pts, width)
        parts.append(f'  <path d="{d}" style="fill:{color};stroke:none"/>\n' + caps.replace("{c}", color))
    svg = f"""<?xml version="1.0" encoding="UTF-8"?>
<!-- Merrow's icon, written by tools/make_icon.py. -->
<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
  <circle cx="128" cy="128" r="120" style="fill:#c9d3df;stroke:#4d5d73;stroke-width:6"/>
  <circle cx="128" cy="128" r="96" style="fill:#dfe6ee;stroke:none"/>
  <circle cx="128" cy="128" r="70" style="fill:#eef2f7;stroke:none"/>
  <circle cx="128" cy="128" r="40" style="fill:#b3c0d0;stroke:#4d5d73;stroke-width:4"/>
  <circle cx="128" cy="128" r="16" style="fill:#ffffff;stroke:#4d5d73;stroke-width:4"/>
{''.join(parts)}</svg>
"""
    with open(out, "w") as f:
        f.write(svg)


if __name__ == "__main__":
    main(sys.argv[1])
