#include "Pictures.h"

#include "Fish.h"
#include "Painter.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <string>

namespace artgen {

namespace {

constexpr float kPi = 3.14159265f;

using Align = TextRenderer::Align;

// A rounded rectangle with a vertical gradient and a border.
void panelRect(Painter& p, float x, float y, float w, float h, float r, Color top, Color bottom, Color border,
               float bw) {
    // The border is a full box with the gradient box laid over it, inset by bw, so a translucent
    // fill would let the border colour through. The inner radius shrinks by the same amount to
    // keep the border even round the corners: r = 24 with bw = 4 leaves 20.
    P c{x + w / 2, y + h / 2};
    float hw = w / 2, hh = h / 2;
    if (bw > 0) p.box(c, hw, hh, r, border);
    float in = bw;
    // The gradient runs over the full height y to y + h, not the inset one, and is clamped for
    // points sampled just outside.
    p.shape([=](P l) { return sdf::box(l, c, hw - in, hh - in, std::max(0.f, r - in)); }, {x, y},
            {x + w, y + h}, [=](P l) { return mix(top, bottom, std::clamp((l.y - y) / h, 0.f, 1.f)); });
}

void gloss(Painter& p, float x, float y, float w, float h, float r) {
    // The highlight spans 6% to 50% of the height (28% ± 22%) and stays 3 pixels clear of the
    // sides. Its alpha falls from about 0.25 at its upper edge to 0 at half height, so it has no
    // visible lower border.
    P c{x + w / 2, y + h * 0.28f};
    p.shape([=](P l) { return sdf::box(l, c, w / 2 - 3, h * 0.22f, std::max(0.f, r - 3)); }, {x, y},
            {x + w, y + h},
            [=](P l) { return rgba(1, 1, 1, 0.28f * (1 - std::clamp((l.y - y) / (h * 0.5f), 0.f, 1.f))); });
}

void caption(TextRenderer& t, Canvas& c, const std::string& s, float x, float y, float w, float h, Color col,
             float outline = 2, Align align = Align::Center) {
    t.draw(c, s, x, y, w, h, col, outline, align);
}

// Ten corners in steps of 36°, starting at -90°, which is straight up because y grows downward.
// Even corners use the outer radius and odd ones the inner, giving five tips.
std::vector<P> star(P c, float ro, float ri) {
    std::vector<P> pts;
    for (int k = 0; k < 10; ++k) {
        float a = -kPi / 2 + k * kPi / 5;
        float r = (k % 2) ? ri : ro;
        pts.push_back({c.x + std::cos(a) * r, c.y + std::sin(a) * r});
    }
    return pts;
}

// Each layer is smaller than the one before: the face covers 90% of the dark disc and leaves the
// rest as a rim, then the ring and the star go on top. All sizes are fractions of r, so coins of
// any size look alike.
void coin(Painter& p, P c, float r, Color col) {
    p.circle(c, r, darker(col, 0.6f));
    p.shape(
        [=](P l) { return sdf::circle(l, c, r * 0.9f); }, {c.x - r, c.y - r}, {c.x + r, c.y + r},
        [=](P l) { return mix(lighter(col, 0.5f), col, std::clamp((l.y - (c.y - r)) / (2 * r), 0.f, 1.f)); });
    p.ring(c, r * 0.62f, r * 0.07f, darker(col, 0.75f));
    p.polygon(star(c, r * 0.42f, r * 0.18f), darker(col, 0.8f));
}

// A bean in a box of w × h around c.
void bean(Painter& p, P c, float w, float h, Color col) {
    p.rotatedEllipse({c.x - w * 0.1f, c.y}, w * 0.24f, h * 0.34f, 0.4f, darker(col, 0.8f));
    p.rotatedEllipse({c.x + w * 0.1f, c.y}, w * 0.24f, h * 0.34f, -0.4f, col);
    p.ellipse({c.x + w * 0.06f, c.y - h * 0.12f}, w * 0.08f, h * 0.1f, rgba(1, 1, 1, 0.5f));
}

// An arrow pointing right in the box from (x, y), w × h.
void arrow(Painter& p, float x, float y, float w, float h, Color col) {
    p.polygon({{x + w * 0.05f, y + h * 0.35f},
               {x + w * 0.6f, y + h * 0.35f},
               {x + w * 0.6f, y + h * 0.1f},
               {x + w * 0.97f, y + h * 0.5f},
               {x + w * 0.6f, y + h * 0.9f},
               {x + w * 0.6f, y + h * 0.65f},
               {x + w * 0.05f, y + h * 0.65f}},
              col);
}

void bubbles(Painter& p, float w, float h, uint32_t seed, int n) {
    // The layout depends on the order of the next() calls: one more or one less in the loop moves
    // all the bubbles after it.
    Lcg rnd(seed);
    for (int i = 0; i < n; ++i) {
        P c{rnd.next() * w, rnd.next() * h};
        float r = 3 + rnd.next() * 10;
        p.ring(c, r, 1.2f, rgba(1, 1, 1, 0.25f + rnd.next() * 0.2f));
        p.circle(c + P{-r * 0.35f, -r * 0.35f}, r * 0.2f, rgba(1, 1, 1, 0.35f));
    }
}

// A sea derives both gradient ends from the single main colour, while a plain background runs from
// color2 at the top to color at the bottom. Lettering depends on the caption alone, so a sea stays
// plain as long as its caption is empty.
void drawBackground(Painter& p, const ImageAsset& a, TextRenderer& t, bool sea) {
    float w = static_cast<float>(a.w), h = static_cast<float>(a.h);
    Color top = sea ? lighter(a.color, 0.25f) : a.color2;
    Color bottom = sea ? darker(a.color, 0.45f) : a.color;
    // A constant distance of -1 counts as inside everywhere, so the bounds alone limit the fill to
    // the full picture.
    p.shape([](P) { return -1.f; }, {0, 0}, {w, h}, [=](P l) { return mix(top, bottom, l.y / h); });
    // Light from the surface.
    for (int k = 0; k < 7; ++k) {
        // The seven beams start between 8% and 92% of the width. Each widens from 5% of the width
        // at the top to 12% at the bottom and leans left by 20%.
        float x = w * (0.08f + 0.14f * k);
        p.polygon({{x, 0}, {x + w * 0.05f, 0}, {x + w * 0.12f - w * 0.2f, h}, {x - w * 0.2f, h}},
                  rgba(1, 1, 1, 0.045f));
    }
    if (sea) {
        // One generator serves the rocks and then the weed, so changing the number of rocks also
        // moves the weed. The sand needs none: its distance is negative below a sine line that
        // swings between 88% and 92% of the height.
        Lcg rnd(hashName(a.path));
        // Sand, rocks and weed along the bottom.
        p.shape([=](P l) { return (h * 0.9f + std::sin(l.x * 0.01f) * h * 0.02f) - l.y; }, {0, h * 0.8f},
                {w, h}, lighter(rgba(0.76f, 0.66f, 0.45f), 0.0f));
        for (int k = 0; k < 9; ++k) {
            float x = rnd.next() * w, r = 30 + rnd.next() * 60;
            p.ellipse({x, h * 0.92f}, r, r * 0.55f, darker(a.color, 0.5f));
        }
        for (int k = 0; k < 14; ++k) {
            float x = rnd.next() * w;
            P prev{x, h};
            float hh = h * (0.12f + rnd.next() * 0.15f);
            // Each stalk climbs in eight straight pieces whose half-width tapers from about 5.4 to
            // 1. Adding k to the sine's phase keeps neighbouring stalks from swaying alike.
            for (int j = 1; j <= 8; ++j) {
                float tt = j / 8.f;
                P next{x + std::sin(tt * 6 + k) * 12, h - hh * tt};
                p.segment(prev, next, 5 * (1 - tt) + 1, rgba(0.15f, 0.55f, 0.3f, 0.85f));
                prev = next;
            }
        }
    }
    // Bubbles come after the sea bed and so lie over it. They use a generator of their own, so
    // changes to the rocks or weed leave them in place.
    bubbles(p, w, h, hashName(a.path), 40);
    // The seas carry no lettering: the fish swim over them and a caption would show through the water.
    if (!a.caption.empty())
        caption(t, p.canvas, a.caption, w * 0.2f, h * 0.35f, w * 0.6f, h * 0.3f, rgba(1, 1, 1, 0.12f), 0);
}

// No index is painted on a face: players read a figure on their picture as their level or coins.
void drawFace(Painter& p, float x, float y, int index) {
    Lcg rnd(static_cast<uint32_t>(index) + 7);
    Color bg = mix(rgba(0.2f + rnd.next() * 0.6f, 0.2f + rnd.next() * 0.6f, 0.3f + rnd.next() * 0.6f),
                   rgba(0.3f, 0.3f, 0.4f), 0.3f);
    p.box({x + 24, y + 24}, 23, 23, 8, bg);
    Color skin = mix(rgba(1, 0.86f, 0.7f), rgba(0.7f, 0.5f, 0.35f), rnd.next() * 0.6f);
    p.ellipse({x + 24, y + 42}, 15, 9, darker(bg, 0.6f));
    p.circle({x + 24, y + 21}, 11, skin);
    p.ellipse({x + 24, y + 12}, 12, 5, rgba(0.2f + rnd.next() * 0.3f, 0.15f, 0.1f));
    p.circle({x + 20, y + 21}, 1.6f, rgba(0.1f, 0.1f, 0.1f));
    p.circle({x + 28, y + 21}, 1.6f, rgba(0.1f, 0.1f, 0.1f));
}

// Fish icons beside the numbers that the client writes over the help and settlement pages.
void drawFishTable(Painter& p, const ImageAsset& a, const Manifest& m, TextRenderer& t) {
    float w = static_cast<float>(a.w), h = static_cast<float>(a.h);
    panelRect(p, 0, 0, w, h, 24, lighter(a.color, 0.15f), a.color, a.color2, 4);
    // The two layouts differ by a few pixels in column step and row positions; these must agree
    // with where the numbers are written over the picture.
    bool help = a.attrs.count("layout") && a.attrs.at("layout") == "help";
    float colStep = help ? 164.f : 175.f;
    float rowTop = help ? 118.f : 112.f;
    float lastRow = help ? 331.f : 325.f;
    // x and y locate the number, and the icon is centred 45 pixels to its left. A type without a
    // manifest entry leaves its place empty.
    auto icon = [&](int type, float x, float y) {
        auto it = m.fish.find(type);
        if (it == m.fish.end()) return;
        const FishSpec& f = it->second;
        // Lying down, head to the right, fitted into a 70 × 50 box left of the number.
        float boxW = 70, boxH = 50;
        // The fish is turned by a quarter, so its height is fitted to the box's width and its
        // width to the box's height. A fish 50 wide and 140 tall gets min(70/140, 50/50) = 0.5.
        float s = std::min(boxW / f.h, boxH / f.w);
        // The steps apply from right to left: the fish's centre moves to the origin, then it is
        // scaled, turned and finally placed. Without the first step it would turn about its corner
        // and miss the box.
        Xf xf = Xf::translate(x - 45, y) * Xf::rotate(kPi / 2) * Xf::scale(s, s) *
                Xf::translate(-f.w / 2.f, -f.h / 2.f);
        drawFish(p.canvas, xf, f, 0.1f, FishMode::Swim, 1, nullptr);
    };
    // Types 0 to 14 fill three rows of five. Type 7 is row 1, column 2, so the help layout puts it
    // at x = 110 + 328 = 438 and y = 118 + 74 = 192. That layout also pulls its last column 10
    // pixels to the left.
    for (int type = 0; type < 15; ++type) {
        int row = type / 5, col = type % 5;
        float x = 110 + colStep * col - (help && col == 4 ? 10 : 0);
        icon(type, x, rowTop + 74 * row);
    }
    // Types 15 to 17 stand in a wider row of their own at x = 110, 300 and 530; the last is
    // shifted by an extra 40.
    for (int i = 0; i < 3; ++i)
        icon(15 + i, 110 + 190.f * i + (i == 2 ? 40 : 0), lastRow);
    caption(t, p.canvas, help ? "鱼种介绍" : "本局战绩", w * 0.3f, 10, w * 0.4f, 50, rgba(1, 0.9f, 0.4f));
    if (!help) {
        // Captions left of the three totals, which the client writes at x = 154, 420 and 705.
        const char* names[3] = {"消耗:", "赢取:", "金币:"};
        float xs[3] = {154, 420, 705};
        // Each caption box starts 96 pixels before its number and is 90 wide, which leaves a gap
        // of 6.
        for (int i = 0; i < 3; ++i)
            caption(t, p.canvas, names[i], xs[i] - 96, h - 140, 90, 40, rgba(1, 1, 1, 0.85f), 1.5f,
                    Align::Left);
    }
}

} // namespace

// The arithmetic wraps modulo 2^32 by design. Reading the characters as unsigned keeps the result
// the same whether or not the platform's char is signed, which matters for non-ASCII paths. Any
// change here rearranges the bubbles, rocks and weed of the backgrounds.
uint32_t hashName(const std::string& s) {
    uint32_t h = 2166136261u;
    for (unsigned char c : s)
        h = (h ^ c) * 16777619u;
    return h;
}

Canvas drawPicture(const ImageAsset& a, const Manifest& m, TextRenderer& t) {
    Canvas c(a.w, a.h);
    Painter p{c, Xf{}, 1};
    float w = static_cast<float>(a.w), h = static_cast<float>(a.h);
    float mn = std::min(w, h);
    const std::string& s = a.style;
    Color col = a.color, col2 = a.color2;
    Color white = rgba(1, 1, 1);
    bool left = a.attrs.count("align") && a.attrs.at("align") == "left";

    if (s == "button" || s == "card") {
        float r = s == "card" ? mn * 0.12f : h * 0.3f;
        panelRect(p, 1, 1, w - 2, h - 2, r, lighter(col, 0.35f), darker(col, 0.75f), darker(col, 0.45f),
                  2.5f);
        gloss(p, 1, 1, w - 2, h - 2, r);
        if (s == "card") {
            p.ring({w / 2, h * 0.55f}, mn * 0.3f, 2, rgba(1, 1, 1, 0.25f));
            caption(t, c, a.caption, 6, h * 0.05f, w - 12, std::min(h * 0.25f, 48.f), white, 2);
        } else {
            caption(t, c, a.caption, 4, 2, w - 8, h - 4, white, 2);
        }
    } else if (s == "tab") {
        // A tab's pressed picture is also how the tab whose page is shown stands among the others: sunk
        // in, with a gold rim and gold lettering.
        bool chosen = a.state == "pressed";
        float r = h * 0.3f;
        Color body = chosen ? darker(col, 0.5f) : col;
        Color gold = rgba(1, 0.84f, 0.3f);
        panelRect(p, 1, 1, w - 2, h - 2, r, lighter(body, 0.35f), darker(body, 0.75f),
                  chosen ? gold : darker(col, 0.45f), chosen ? 4.f : 2.5f);
        if (!chosen) gloss(p, 1, 1, w - 2, h - 2, r);
        caption(t, c, a.caption, 4, 2, w - 8, h - 4, chosen ? gold : white, 2);
    } else if (s == "round" || s == "icon") {
        float r = mn / 2 - 1;
        p.circle({w / 2, h / 2}, r, darker(col, 0.45f));
        p.shape(
            [=](P l) {
                return sdf::circle(l, {w / 2, h / 2}, r - 2.5f);
            },
            {0, 0}, {w, h}, [=](P l) { return mix(lighter(col, 0.4f), darker(col, 0.8f), l.y / h); });
        p.ellipse({w / 2, h * 0.3f}, r * 0.7f, r * 0.35f, rgba(1, 1, 1, 0.22f));
        float box = s == "icon" ? r * 1.3f : r * 1.2f;
        caption(t, c, a.caption, w / 2 - box / 2, h / 2 - box / 2, box, box, white, 2);
    } else if (s == "text") {
        caption(t, c, a.caption, 0, 0, w, h, col, 2, left ? Align::Left : Align::Center);
    } else if (s == "label" || s == "toggle") {
        bool on = s == "label" || a.on;
        Color fillc = on ? col : rgba(0.25f, 0.3f, 0.35f);
        panelRect(p, 1, 1, w - 2, h - 2, h * 0.25f, lighter(fillc, 0.3f), darker(fillc, 0.8f),
                  darker(fillc, 0.5f), 2);
        if (s == "toggle") {
            p.box({h * 0.5f, h / 2}, h * 0.22f, h * 0.22f, 3, rgba(0.1f, 0.1f, 0.12f));
            if (a.on) {
                p.segment({h * 0.36f, h * 0.5f}, {h * 0.47f, h * 0.62f}, 2.2f, rgba(1, 1, 1));
                p.segment({h * 0.47f, h * 0.62f}, {h * 0.66f, h * 0.36f}, 2.2f, rgba(1, 1, 1));
            }
            caption(t, c, a.caption, h, 2, w - h - 6, h - 4, white, 1.5f);
        } else {
            caption(t, c, a.caption, 4, 2, w - 8, h - 4, white, 2);
        }
    } else if (s == "exchangerow") {
        // The exchange's offer row: the client writes the beans ("x10") and the coins they buy over it,
        // at 0.65 of this picture's size, beside these marks, so that the row reads "beans → coins".
        float r = std::min(mn * 0.15f, 28.f);
        panelRect(p, 0, 0, w, h, r, lighter(col, 0.15f), darker(col, 0.8f), col2, std::max(2.f, mn * 0.03f));
        bean(p, {w * 0.105f, h / 2}, h * 0.55f, h * 0.55f, rgba(0.18f, 0.8f, 0.44f));
        arrow(p, w * 0.34f, h * 0.3f, w * 0.12f, h * 0.4f, rgba(0.95f, 0.77f, 0.06f));
        coin(p, {w * 0.6f, h / 2}, h * 0.24f, rgba(0.95f, 0.77f, 0.06f));
    } else if (s == "panel" || s == "popbg" || s == "helppage") {
        float r = std::min(mn * 0.15f, 28.f);
        panelRect(p, 0, 0, w, h, r, lighter(col, 0.15f), darker(col, 0.8f), col2, std::max(2.f, mn * 0.03f));
        if (s == "popbg") panelRect(p, 6, 6, w - 12, 84, r * 0.8f, lighter(col, 0.3f), col, col2, 0);
        if (s == "helppage") {
            caption(t, c, a.caption, 60, 90, w - 120, h - 180, white, 2, Align::Left);
        } else if (!a.caption.empty()) {
            caption(t, c, a.caption, 0, 0, w, std::min(h, 60.f), white, 2);
        }
    } else if (s == "lobbybar") {
        // Only the lower band and the avatar's round seat are solid: the table list's page dots and
        // its lowest table reach into the upper part of this picture and stay visible through it.
        const float band = h * 0.54f, cx = h * 0.72f, cy = h * 0.41f, rr = h * 0.41f;
        const float bw = std::max(2.f, mn * 0.03f);
        p.circle({cx, cy}, rr, col2);
        panelRect(p, 0, h - band, w, band, std::min(band * 0.3f, 24.f), lighter(col, 0.15f),
                  darker(col, 0.8f), col2, bw);
        p.circle({cx, cy}, rr - bw, lighter(col, 0.1f));
    } else if (s == "frame") {
        float r = std::min(mn * 0.2f, 24.f);
        float bw = std::max(2.f, std::min(mn * 0.05f, 6.f));
        p.box({w / 2, h / 2}, w / 2, h / 2, r, col2);
        p.box({w / 2, h / 2}, w / 2 - bw, h / 2 - bw, std::max(0.f, r - bw), withAlpha(col, 0.88f));
        p.shape(
            [=](P l) {
                return std::fabs(sdf::box(l, {w / 2, h / 2}, w / 2 - bw * 2, h / 2 - bw * 2, r)) - 0.6f;
            },
            {0, 0}, {w, h}, rgba(1, 1, 1, 0.25f));
    } else if (s == "field" || s == "track") {
        float r = s == "track" ? h / 2 : std::min(h * 0.25f, 10.f);
        p.box({w / 2, h / 2}, w / 2, h / 2, r, col2);
        p.box({w / 2, h / 2}, w / 2 - 2, h / 2 - 2, std::max(0.f, r - 2), col);
    } else if (s == "bar") {
        p.shape(
            [=](P l) {
                return sdf::box(l, {w / 2, h / 2}, w / 2, h / 2, h / 2);
            },
            {0, 0}, {w, h}, [=](P l) { return mix(col2, col, std::clamp(l.y / h * 1.6f, 0.f, 1.f)); });
    } else if (s == "check") {
        float bx = mn * 0.42f;
        p.box({w / 2, h / 2}, bx, bx, mn * 0.12f, darker(col, 0.5f));
        p.box({w / 2, h / 2}, bx - 3, bx - 3, mn * 0.08f, a.on ? col : rgba(0.15f, 0.18f, 0.22f));
        if (a.on) {
            P q{w / 2, h / 2};
            p.segment(q + P{-bx * 0.55f, 0}, q + P{-bx * 0.1f, bx * 0.45f}, mn * 0.07f, white);
            p.segment(q + P{-bx * 0.1f, bx * 0.45f}, q + P{bx * 0.6f, -bx * 0.5f}, mn * 0.07f, white);
        }
    } else if (s == "background" || s == "sea") {
        drawBackground(p, a, t, s == "sea");
    } else if (s == "spinner") {
        for (int k = 0; k < 12; ++k) {
            float ang = k * kPi / 6;
            P q{w / 2 + std::cos(ang) * mn * 0.36f, h / 2 + std::sin(ang) * mn * 0.36f};
            p.circle(q, mn * 0.07f, withAlpha(col, 0.15f + 0.85f * k / 11.f));
        }
    } else if (s == "glow") {
        // The light fades out before the picture's edge (core + 1.5 × soft < half the side), else its
        // square outline shows wherever the picture is drawn.
        p.glow({w / 2, h / 2}, mn * 0.1f, col, mn * 0.25f);
        p.circle({w / 2, h / 2}, mn * 0.1f, rgba(1, 1, 1));
    } else if (s == "knot") {
        // The knot in the middle of a net, white for the game to tint with the net's colour: a round
        // bead with a rim and a short halo, all well inside the picture.
        P q{w / 2, h / 2};
        p.glow(q, mn * 0.16f, withAlpha(col, 0.5f), mn * 0.2f);
        p.circle(q, mn * 0.24f, darker(col, 0.55f));
        p.circle(q, mn * 0.2f, col);
        p.circle(q + P{-mn * 0.06f, -mn * 0.06f}, mn * 0.06f, lighter(col, 0.6f));
    } else if (s == "reticle") {
        // The auto-lock's mark on its fish: a ring with four ticks pointing in, edged dark so that it reads
        // over water and fish alike.
        P q{w / 2, h / 2};
        float r = mn * 0.34f, hw = mn * 0.03f;
        Color edge = rgba(0.08f, 0.04f, 0.04f, 0.75f);
        for (int pass = 0; pass < 2; ++pass) {
            Color ink = pass == 0 ? edge : col;
            float grow = pass == 0 ? 1.5f : 0.f;
            p.ring(q, r, hw + grow, ink);
            for (int k = 0; k < 4; ++k) {
                P d{std::cos(k * kPi / 2), std::sin(k * kPi / 2)};
                p.segment(q + d * (r + mn * 0.1f), q + d * (r - mn * 0.12f), hw + grow, ink);
            }
            p.circle(q, mn * 0.035f + grow, ink);
        }
    } else if (s == "dot") {
        p.circle({w / 2, h / 2}, mn * 0.38f, darker(col, 0.6f));
        p.circle({w / 2, h / 2}, mn * 0.3f, col);
    } else if (s == "seat") {
        Color wood = col;
        p.box({w / 2, h * 0.3f}, w * 0.36f, h * 0.26f, 8, darker(wood, 0.8f));
        p.box({w / 2, h * 0.66f}, w * 0.44f, h * 0.14f, 8, wood);
        p.box({w * 0.2f, h * 0.86f}, w * 0.05f, h * 0.1f, 2, darker(wood, 0.6f));
        p.box({w * 0.8f, h * 0.86f}, w * 0.05f, h * 0.1f, 2, darker(wood, 0.6f));
        caption(t, c, "空位", w * 0.2f, h * 0.12f, w * 0.6f, h * 0.34f, rgba(1, 1, 1, 0.8f), 1);
    } else if (s == "lock") {
        p.ring({w / 2, h * 0.38f}, w * 0.26f, w * 0.07f, rgba(0.7f, 0.7f, 0.75f));
        p.box({w / 2, h * 0.68f}, w * 0.42f, h * 0.28f, 4, col);
        p.circle({w / 2, h * 0.64f}, w * 0.08f, darker(col, 0.4f));
        p.box({w / 2, h * 0.74f}, w * 0.03f, h * 0.08f, 1, darker(col, 0.4f));
    } else if (s == "star") {
        p.polygon(star({w / 2, h * 0.53f}, mn * 0.48f, mn * 0.22f), darker(col, 0.6f));
        p.polygon(star({w / 2, h * 0.53f}, mn * 0.42f, mn * 0.18f), col);
    } else if (s == "coin") {
        coin(p, {w / 2, h / 2}, mn / 2 - 1, col);
    } else if (s == "bean") {
        bean(p, {w / 2, h / 2}, w, h, col);
    } else if (s == "stamp") {
        p.ring({w / 2, h / 2}, mn * 0.42f, mn * 0.05f, col);
        p.ring({w / 2, h / 2}, mn * 0.32f, mn * 0.02f, col);
        caption(t, c, a.caption, w * 0.2f, h * 0.25f, w * 0.6f, h * 0.5f, col, 0);
    } else if (s == "moneybag") {
        p.circle({w / 2, h * 0.62f}, mn * 0.34f, darker(col, 0.7f));
        p.circle({w / 2, h * 0.62f}, mn * 0.31f, col);
        p.polygon(
            {{w * 0.36f, h * 0.12f}, {w * 0.64f, h * 0.12f}, {w * 0.56f, h * 0.3f}, {w * 0.44f, h * 0.3f}},
            col);
        p.box({w / 2, h * 0.31f}, w * 0.12f, h * 0.03f, 2, darker(col, 0.5f));
        caption(t, c, "¥", w * 0.3f, h * 0.4f, w * 0.4f, h * 0.42f, rgba(1, 1, 0.8f), 2);
    } else if (s == "arrow") {
        arrow(p, 0, 0, w, h, col);
    } else if (s == "line") {
        p.shape([](P) { return -1.f; }, {0, 0}, {w, h},
                [=](P l) { return withAlpha(col, std::sin(std::clamp(l.y / h, 0.f, 1.f) * kPi)); });
    } else if (s == "knob") {
        p.circle({w / 2, h / 2}, mn / 2 - 1, darker(col, 0.5f));
        p.shape(
            [=](P l) {
                return sdf::circle(l, {w / 2, h / 2}, mn / 2 - 3);
            },
            {0, 0}, {w, h}, [=](P l) { return mix(col, darker(col, 0.75f), l.y / h); });
    } else if (s == "bullet") {
        p.glow({w / 2, h / 2}, w * 0.2f, withAlpha(col, 0.6f), w * 0.25f);
        p.ellipse({w / 2, h * 0.5f}, w * 0.22f, h * 0.4f, col);
        p.ellipse({w / 2, h * 0.42f}, w * 0.1f, h * 0.22f, rgba(1, 1, 1, 0.9f));
    } else if (s == "net") {
        float r = mn * 0.46f;
        P q{w / 2, h / 2};
        for (int k = -4; k <= 4; ++k) {
            float o = k * r / 4.5f;
            float hl = std::sqrt(std::max(0.f, r * r - o * o));
            p.segment({q.x + o, q.y - hl}, {q.x + o, q.y + hl}, 1.3f, withAlpha(col, 0.8f));
            p.segment({q.x - hl, q.y + o}, {q.x + hl, q.y + o}, 1.3f, withAlpha(col, 0.8f));
        }
        p.ring(q, r, 3, col);
    } else if (s == "cannonbase") {
        panelRect(p, 0, h * 0.2f, w, h * 0.8f, h * 0.3f, lighter(col, 0.2f), darker(col, 0.7f), col2, 2);
        p.circle({44, h - 65}, 40, darker(col2, 0.5f));
        p.circle({44, h - 65}, 34, lighter(col, 0.3f));
    } else if (s == "gamebar") {
        // The bar stands on the screen's lower edge: its lower corners lie below the picture, or the sea's
        // sand would show beneath them.
        float r = h * 0.35f;
        panelRect(p, 0, 0, w, h + r + 2, r, lighter(col, 0.2f), darker(col, 0.7f), col2, 2);
        for (float x : {260.f, 460.f, 600.f, 780.f, 980.f})
            p.segment({x, 8}, {x, h - 8}, 1, withAlpha(col2, 0.5f));
        caption(t, c, "自动", 540, 6, 60, h - 12, rgba(1, 1, 1, 0.85f), 1);
        caption(t, c, "锁定", 716, 6, 60, h - 12, rgba(1, 1, 1, 0.85f), 1);
    } else if (s == "medal") {
        p.circle({w / 2, h / 2}, mn * 0.48f, darker(col2, 0.6f));
        p.circle({w / 2, h / 2}, mn * 0.44f, col);
        p.ring({w / 2, h / 2}, mn * 0.36f, 3, col2);
        // The banner covers the lower half of the plate: the star stands in the upper half.
        p.polygon(star({w / 2, h * 0.3f}, mn * 0.18f, mn * 0.08f), col2);
    } else if (s == "rays") {
        for (int k = 0; k < 12; ++k) {
            float a0 = k * kPi / 6, a1 = a0 + kPi / 14;
            p.polygon({{w / 2, h / 2},
                       {w / 2 + std::cos(a0) * mn * 0.5f, h / 2 + std::sin(a0) * mn * 0.5f},
                       {w / 2 + std::cos(a1) * mn * 0.5f, h / 2 + std::sin(a1) * mn * 0.5f}},
                      withAlpha(col, 0.55f));
        }
    } else if (s == "ribbon") {
        p.polygon(
            {{0, h * 0.2f}, {w * 0.15f, h * 0.5f}, {0, h * 0.8f}, {w * 0.2f, h * 0.8f}, {w * 0.2f, h * 0.2f}},
            darker(col, 0.7f));
        p.polygon(
            {{w, h * 0.2f}, {w * 0.85f, h * 0.5f}, {w, h * 0.8f}, {w * 0.8f, h * 0.8f}, {w * 0.8f, h * 0.2f}},
            darker(col, 0.7f));
        panelRect(p, w * 0.1f, h * 0.1f, w * 0.8f, h * 0.7f, 6, lighter(col, 0.2f), col, col2, 2);
    } else if (s == "goldpile") {
        Lcg rnd(5);
        for (int k = 0; k < 14; ++k) {
            float x = w * (0.15f + 0.7f * rnd.next());
            float y = h * (0.45f + 0.45f * rnd.next());
            coin(p, {x, y}, mn * 0.16f, col);
        }
    } else if (s == "ballstrip") {
        // 2 rows of 5 cells of 70 × 70, a pulsing ball of light.
        for (int k = 0; k < 10; ++k) {
            float cx = (k % 5) * 70 + 35.f, cy = (k / 5) * 70 + 35.f;
            float r = 8 + 16 * std::sin((k + 0.5f) / 10.f * kPi);
            p.glow({cx, cy}, r * 0.6f, withAlpha(col, 0.9f), r * 0.9f);
            p.circle({cx, cy}, r * 0.35f, rgba(1, 1, 1));
        }
    } else if (s == "boltstrip") {
        // 1 row of 6 cells of 40 × 256, a flickering lightning bolt.
        for (int k = 0; k < 6; ++k) {
            Lcg rnd(static_cast<uint32_t>(k) + 1);
            float cx = k * 40 + 20.f;
            P prev{cx, 4};
            for (int j = 1; j <= 10; ++j) {
                P next{cx + (rnd.next() - 0.5f) * 26, 4 + 248.f * j / 10};
                p.segment(prev, next, 4, withAlpha(col, 0.35f));
                p.segment(prev, next, 1.4f, col);
                prev = next;
            }
        }
    } else if (s == "swatch") {
        if (a.state == "selected") p.ring({w / 2, h / 2}, mn * 0.45f, mn * 0.05f, rgba(1, 1, 1));
        p.circle({w / 2, h / 2}, mn * 0.36f, darker(col, 0.55f));
        p.circle({w / 2, h / 2}, mn * 0.32f, col);
        p.ellipse({w / 2, h * 0.38f}, mn * 0.18f, mn * 0.09f, rgba(1, 1, 1, 0.35f));
    } else if (s == "speaker") {
        p.circle({w / 2, h / 2}, mn / 2 - 1, darker(col, 0.45f));
        p.circle({w / 2, h / 2}, mn / 2 - 3, col);
        if (a.state != "muted") {
            p.shape(
                [=](P l) {
                    return std::max(std::fabs(sdf::circle(l, {w * 0.5f, h / 2}, mn * 0.16f)) - 1.5f,
                                    w * 0.5f - l.x);
                },
                {0, 0}, {w, h}, white);
            p.shape(
                [=](P l) {
                    return std::max(std::fabs(sdf::circle(l, {w * 0.5f, h / 2}, mn * 0.26f)) - 1.5f,
                                    w * 0.5f - l.x);
                },
                {0, 0}, {w, h}, white);
        }
        p.polygon({{w * 0.25f, h * 0.4f},
                   {w * 0.38f, h * 0.4f},
                   {w * 0.52f, h * 0.26f},
                   {w * 0.52f, h * 0.74f},
                   {w * 0.38f, h * 0.6f},
                   {w * 0.25f, h * 0.6f}},
                  white);
        if (a.state == "muted") {
            p.segment({w * 0.6f, h * 0.38f}, {w * 0.78f, h * 0.62f}, 2.5f, rgba(1, 0.2f, 0.2f));
            p.segment({w * 0.6f, h * 0.62f}, {w * 0.78f, h * 0.38f}, 2.5f, rgba(1, 0.2f, 0.2f));
        }
    } else if (s == "faces") {
        for (int row = 0; row < a.h / 48; ++row)
            for (int cell = 0; cell < a.w / 48; ++cell) {
                // Face f sits at ((f mod 20) × 48, (f div 20) × 96); the rows between carry more faces.
                int index = (row % 2 == 0) ? (row / 2) * 20 + cell : 40 + (row / 2) * 20 + cell;
                drawFace(p, cell * 48.f, row * 48.f, index);
            }
    } else if (s == "fishtable") {
        drawFishTable(p, a, m, t);
    } else {
        // Unknown styles still give a visible, named picture.
        panelRect(p, 0, 0, w, h, mn * 0.1f, lighter(col, 0.2f), col, col2, 2);
        caption(t, c, a.caption.empty() ? a.path : a.caption, 2, 2, w - 4, h - 4, white, 1);
    }

    if (a.state == "pressed" && s != "tab") c.darken(0.72f);
    return c;
}

Canvas drawDigits(const DigitAsset& d, TextRenderer& t) {
    const int n = d.glyphCount();
    Canvas c(d.glyphW * n, d.glyphH);
    // Each glyph is drawn large and shrunk into its cell, so that the digits fill the cell's height
    // and stand one cell apart like a counter's, not small figures spaced wide: a font's line box is
    // half again as tall as its digits, and a cell's width would otherwise cut the size down to it.
    // Digits and punctuation share one scale and one baseline (":" standing for "." sits on the line);
    // a glyph that would not fit its cell at that scale (倍, ×) is shrunk further and centred.
    const int pt = d.glyphH * 8;
    const int bw = std::max(d.glyphW, d.glyphH) * 16, bh = d.glyphH * 16;
    const float outlineOut = d.glyphH >= 20 ? 1.5f : 1.f; // in the cell's pixels
    auto text = [&](int i) {
        const char ch = static_cast<char>(d.first + i);
        std::string glyph(1, ch);
        const int extra = ch - ':';
        if (ch > '9' && extra >= 0 && extra < static_cast<int>(d.extra.size())) glyph = d.extra[extra];
        return glyph;
    };
    auto isAscii = [](const std::string& g) { return static_cast<unsigned char>(g[0]) < 0x80; };
    auto render = [&](int i, float outline) {
        Canvas g(bw, bh);
        const std::string glyph = text(i);
        t.draw(g, glyph, 0, 0, static_cast<float>(bw), static_cast<float>(bh), d.color, outline,
               TextRenderer::Align::Center, pt, /*bold=*/isAscii(glyph));
        return g;
    };
    struct Ink {
        int x = 0, y = 0, w = 0, h = 0;
    };
    auto inkOf = [](const Canvas& g) {
        Ink k;
        g.inkBounds(0.05f, k.x, k.y, k.w, k.h);
        return k;
    };
    // The digits' common ink, first without the outline to find the scale, then with it.
    const float fill = d.glyphH * 0.94f;
    auto digitsInk = [&](float outline) {
        int top = bh, bottom = 0, widest = 0;
        for (int i = 0; i < n && d.first + i <= '9'; ++i) {
            if (d.first + i < '0') continue;
            const Canvas g = render(i, outline);
            const Ink k = inkOf(g);
            if (k.w > 0) {
                top = std::min(top, k.y);
                bottom = std::max(bottom, k.y + k.h);
                widest = std::max(widest, k.w);
            }
        }
        return std::make_tuple(top, bottom, widest);
    };
    // The outline grows the ink by its width on every side: found at the scale without it.
    auto scaleFor = [&](int top, int bottom, int widest, float margin) {
        return std::min({1.f, (fill - margin) / std::max(1, bottom - top),
                         (d.glyphW - 1.f - margin) / std::max(1, widest)});
    };
    auto [top0, bottom0, widest0] = digitsInk(0);
    const float outline =
        std::max(1.f, std::round(outlineOut / scaleFor(top0, bottom0, widest0, 2 * outlineOut)));
    auto [top, bottom, widest] = digitsInk(outline);
    const float k = scaleFor(top, bottom, widest, 0);
    const float middle = (top + bottom) / 2.f;
    for (int i = 0; i < n; ++i) {
        const Canvas g = render(i, outline);
        const Ink ink = inkOf(g);
        if (ink.w == 0) continue;
        const float cellX = static_cast<float>(i * d.glyphW);
        const float own = std::min({k, (d.glyphW - 1.f) / ink.w, d.glyphH * 0.98f / ink.h});
        // At the digits' scale a glyph keeps the digits' line; shrunk further, it is centred.
        const P from{ink.x + ink.w / 2.f, own < k ? ink.y + ink.h / 2.f : middle};
        const P to{cellX + d.glyphW / 2.f, d.glyphH / 2.f};
        c.drawShrunk(g, from, own, to, i * d.glyphW, 0, d.glyphW, d.glyphH);
    }
    return c;
}

} // namespace artgen
