/*
 * Paints a figure chosen by shape name in local pixels, and separately builds convex polygons that
 * approximate the same figure for collisions. Both halves start from the body ellipse of bodyOf
 * and repeat many of the same fractions of width and height, so a change to a drawn shape usually
 * needs one in fishOutline too. Drawing runs back to front: limbs, tails and fins come before the
 * body that hides their roots, and eyes come late. Motion comes from sines of the phase, which
 * close after one full turn so that frames loop.
 */
#include "Fish.h"

#include "Painter.h"

#include <cmath>
#include <string>

namespace artgen {

namespace {

constexpr float kPi = 3.14159265f;

// Main body ellipse of each shape, in fractions of the picture; shared by drawing and outline.
struct Body {
    float cx, cy, rx, ry;
};

// Returns local pixels, not fractions. Puffer and bomb take both radii from the shorter side and
// stay round: a 100 by 200 puffer is centred at (50, 88) with radius 40.
Body bodyOf(const std::string& shape, float w, float h) {
    float m = std::min(w, h);
    if (shape == "puffer") return {0.5f * w, 0.44f * h, 0.40f * m, 0.40f * m};
    if (shape == "octopus") return {0.5f * w, 0.30f * h, 0.32f * w, 0.26f * h};
    if (shape == "turtle") return {0.5f * w, 0.50f * h, 0.36f * w, 0.33f * h};
    if (shape == "jelly") return {0.5f * w, 0.35f * h, 0.42f * w, 0.30f * h};
    if (shape == "sword") return {0.5f * w, 0.55f * h, 0.35f * w, 0.30f * h};
    if (shape == "ray") return {0.5f * w, 0.40f * h, 0.48f * w, 0.32f * h};
    if (shape == "dolphin") return {0.5f * w, 0.45f * h, 0.38f * w, 0.38f * h};
    if (shape == "shark") return {0.5f * w, 0.45f * h, 0.33f * w, 0.40f * h};
    if (shape == "whale") return {0.5f * w, 0.45f * h, 0.40f * w, 0.42f * h};
    if (shape == "mermaid") return {0.5f * w, 0.68f * h, 0.20f * w, 0.22f * h};
    if (shape == "bomb") return {0.5f * w, 0.55f * h, 0.38f * m, 0.38f * m};
    if (shape == "crate") return {0.5f * w, 0.5f * h, 0.42f * w, 0.42f * h};
    // Serves "angel", "clown" and "lantern" as well as unknown names, so a misspelt shape still
    // draws a plain fish.
    return {0.5f * w, 0.40f * h, 0.42f * w, 0.33f * h};
}

std::vector<P> octagon(float cx, float cy, float rx, float ry) {
    std::vector<P> out;
    for (int k = 0; k < 8; ++k) {
        float a = (k * 45.f + 22.5f) * kPi / 180.f;
        // The polygon lies inside the ellipse, so the body never reaches past the picture.
        out.push_back({cx + std::cos(a) * rx * 0.97f, cy + std::sin(a) * ry * 0.97f});
    }
    return out;
}

// Places the pair dx either side of cx. A dead fish gets crosses; a live one gets pupils raised by
// 0.15 r, towards the head since y runs down, and at 0.55 r they still stay inside the white.
void drawEyes(Painter& p, float cx, float y, float dx, float r, bool dead) {
    for (float s : {-1.f, 1.f}) {
        P e{cx + s * dx, y};
        if (dead) {
            p.segment(e + P{-r, -r}, e + P{r, r}, r * 0.28f, rgba(0.1f, 0.1f, 0.1f));
            p.segment(e + P{-r, r}, e + P{r, -r}, r * 0.28f, rgba(0.1f, 0.1f, 0.1f));
        } else {
            p.circle(e, r, rgba(1, 1, 1));
            p.circle(e + P{0, -r * 0.15f}, r * 0.55f, rgba(0.05f, 0.05f, 0.1f));
        }
    }
}

// Body ellipse with a darker back line along the middle, seen from above.
void drawBodyEllipse(Painter& p, const Body& b, Color body) {
    Color back = darker(body, 0.72f);
    Color rim = lighter(body, 0.25f);
    p.shape(
        [&](P l) {
            return sdf::ellipse(l, {b.cx, b.cy}, b.rx, b.ry);
        },
        {b.cx - b.rx, b.cy - b.ry}, {b.cx + b.rx, b.cy + b.ry},
        [&](P l) {
            // t is 1 on the middle line and 0 from 0.55 rx outwards. With rx = 50, a point 11 from
            // the middle has t = 0.6 and takes 48% of the back colour.
            float t = std::clamp(1.f - std::fabs(l.x - b.cx) / (b.rx * 0.55f), 0.f, 1.f);
            return mix(rim, back, t * 0.8f);
        });
}

// wig runs from -1 to 1, and the sideways shift grows from root to tip so the tail bends instead
// of sliding. At w = 100 and wig = 1 the plain tail's root moves 5 and its tips 16. Flukes start
// from a single point and have a shallower notch.
void drawTail(Painter& p, float w, float h, float top, float wig, Color fin, bool flukes) {
    float cx = 0.5f * w;
    if (flukes) {
        P a{cx + wig * w * 0.04f, top};
        p.polygon({a,
                   {0.06f * w + wig * w * 0.12f, 0.985f * h},
                   {cx + wig * w * 0.06f, 0.93f * h},
                   {0.94f * w + wig * w * 0.12f, 0.985f * h}},
                  fin);
        return;
    }
    p.polygon({{cx - 0.10f * w + wig * w * 0.05f, top},
               {cx + 0.10f * w + wig * w * 0.05f, top},
               {0.92f * w + wig * w * 0.16f, 0.99f * h},
               {cx + wig * w * 0.12f, 0.90f * h},
               {0.08f * w + wig * w * 0.16f, 0.99f * h}},
              fin);
}

} // namespace

void drawFish(Canvas& canvas, const Xf& xfIn, const FishSpec& f, float phase, FishMode mode, float opacity,
              TextRenderer* text) {
    float w = static_cast<float>(f.w), h = static_cast<float>(f.h);
    bool dead = mode == FishMode::Die;
    Xf xf = xfIn;
    if (dead) {
        // A caught fish shakes and turns belly up: rock it about its centre.
        float ang = std::sin(phase * 2 * kPi) * 0.35f;
        // The rightmost factor applies first: the centre moves to the origin, the figure shrinks
        // and turns there, then moves back before xfIn places it. Another order would swing the
        // fish round its corner. The rock reaches 0.35 radians, about 20 degrees, each way.
        xf = xfIn * Xf::translate(w / 2, h / 2) * Xf::rotate(ang) * Xf::scale(0.92f, 0.92f) *
             Xf::translate(-w / 2, -h / 2);
    }
    Painter p{canvas, xf, opacity};
    // Greying happens before the other shades are derived, so colours taken from body fade with
    // it. Fixed colours such as skin, hair and straps need their own grey call below.
    Color body = dead ? grey(f.color, 0.55f) : f.color;
    Color fin = withAlpha(darker(body, 0.8f), 0.92f);
    float wig = std::sin(phase * 2 * kPi);
    Body b = bodyOf(f.shape, w, h);
    const std::string& s = f.shape;

    if (s == "octopus") {
        // Eight arms start at 0.42 h, above the body's lower end at 0.56 h, so the body drawn
        // afterwards covers their roots.
        for (int k = 0; k < 8; ++k) {
            float x0 = w * (0.22f + 0.08f * k);
            P prev{x0, h * 0.42f};
            for (int j = 1; j <= 6; ++j) {
                float t = j / 6.f;
                // Arms spread outwards as they descend: the leftmost starts at 0.22 w and ends
                // round 0.08 w, swaying by up to 0.05 w. Adding k staggers the arms, and t sends
                // the wave down each one.
                P next{x0 + (x0 - w / 2) * t * 0.5f + std::sin(phase * 2 * kPi + k + t * 4) * w * 0.05f,
                       h * (0.42f + 0.55f * t)};
                p.segment(prev, next, w * (0.045f - 0.025f * t), darker(body, 0.9f));
                prev = next;
            }
        }
        drawBodyEllipse(p, b, body);
        drawEyes(p, b.cx, h * 0.36f, w * 0.12f, w * 0.06f, dead);
    } else if (s == "turtle") {
        Color skin = dead ? grey(rgba(0.55f, 0.75f, 0.45f), 0.5f) : rgba(0.55f, 0.75f, 0.45f);
        for (float sx : {-1.f, 1.f}) {
            // Multiplying by the side mirrors the beat, so left and right flippers move together,
            // while the rear pair turns against the front.
            float swing = wig * 0.35f * sx;
            P c{w / 2 + sx * w * 0.36f, h * 0.36f};
            p.rotatedEllipse(c, w * 0.16f, h * 0.07f, sx * 0.6f + swing, skin);
            P c2{w / 2 + sx * w * 0.28f, h * 0.80f};
            p.rotatedEllipse(c2, w * 0.10f, h * 0.05f, -sx * 0.6f - swing, skin);
        }
        p.ellipse({w / 2, h * 0.13f}, w * 0.12f, h * 0.09f, skin);
        drawEyes(p, w / 2, h * 0.10f, w * 0.06f, w * 0.025f, dead);
        // The dark full-size ellipse shows as a rim round the smaller one drawn over it.
        p.ellipse({b.cx, b.cy}, b.rx, b.ry, darker(body, 0.7f));
        p.ellipse({b.cx, b.cy}, b.rx * 0.86f, b.ry * 0.86f, body);
        Color plate = lighter(body, 0.25f);
        p.ellipse({b.cx, b.cy}, b.rx * 0.28f, b.ry * 0.22f, plate);
        // Six plates sit 60 degrees apart round the middle one. They reach at most 0.55 + 0.2 =
        // 0.75 of the radius sideways, inside the 0.86 shell.
        for (int k = 0; k < 6; ++k) {
            float a = k * kPi / 3;
            p.ellipse({b.cx + std::cos(a) * b.rx * 0.55f, b.cy + std::sin(a) * b.ry * 0.55f}, b.rx * 0.2f,
                      b.ry * 0.16f, plate);
        }
    } else if (s == "jelly") {
        Color jb = withAlpha(body, 0.85f);
        for (int k = 0; k < 6; ++k) {
            float x0 = w * (0.2f + 0.12f * k);
            P prev{x0, h * 0.45f};
            for (int j = 1; j <= 6; ++j) {
                float t = j / 6.f;
                P next{x0 + std::sin(phase * 2 * kPi + k * 1.3f + t * 5) * w * 0.05f,
                       h * (0.45f + 0.52f * t)};
                p.segment(prev, next, w * 0.02f, withAlpha(lighter(body, 0.3f), 0.8f));
                prev = next;
            }
        }
        // The width swells by at most 6%, so the 1.1 margin in the bounds below is enough to hold
        // it.
        float squash = 1.f + wig * 0.06f;
        p.shape(
            [&](P l) {
                // The maximum of two distances keeps only their overlap, which cuts the bell flat
                // at about 0.455 h, just below where the tentacles start at 0.45 h.
                return std::max(sdf::ellipse(l, {b.cx, b.cy}, b.rx * squash, b.ry),
                                l.y - (b.cy + b.ry * 0.35f));
            },
            {b.cx - b.rx * 1.1f, b.cy - b.ry}, {b.cx + b.rx * 1.1f, b.cy + b.ry},
            [&](P l) {
                return mix(lighter(jb, 0.4f), jb, std::clamp((l.y - (b.cy - b.ry)) / b.ry, 0.f, 1.f));
            });
        drawEyes(p, b.cx, b.cy, w * 0.12f, w * 0.045f, dead);
    } else if (s == "ray") {
        // Both wing polygons share this height, so the lighter inner one follows the flap. It
        // swings between 0.37 h and 0.47 h round the 0.42 h that fishOutline uses.
        float tip = h * (0.42f + wig * 0.05f);
        p.segment({w / 2, h * 0.7f}, {w / 2 + wig * w * 0.05f, h * 0.99f}, w * 0.012f, darker(body, 0.6f));
        p.polygon({{w / 2, h * 0.06f}, {w * 0.02f, tip}, {w / 2, h * 0.72f}, {w * 0.98f, tip}}, body);
        p.polygon({{w / 2, h * 0.14f}, {w * 0.2f, tip}, {w / 2, h * 0.62f}, {w * 0.8f, tip}},
                  lighter(body, 0.15f));
        drawEyes(p, w / 2, h * 0.2f, w * 0.08f, w * 0.025f, dead);
    } else if (s == "mermaid") {
        Color skin = dead ? grey(rgba(1, 0.85f, 0.7f), 0.5f) : rgba(1, 0.85f, 0.7f);
        Color hair = dead ? grey(rgba(0.8f, 0.25f, 0.2f), 0.5f) : rgba(0.8f, 0.25f, 0.2f);
        drawTail(p, w, h, h * 0.84f, wig, fin, true);
        drawBodyEllipse(p, b, body);
        // Arms go before the torso, which hides the shoulders: they start 0.14 w from the middle
        // and the torso is 0.15 w to each side.
        for (float sx : {-1.f, 1.f})
            p.segment({w / 2 + sx * w * 0.14f, h * 0.3f}, {w / 2 + sx * w * (0.3f + 0.04f * wig), h * 0.44f},
                      w * 0.04f, skin);
        p.box({w / 2, h * 0.38f}, w * 0.15f, h * 0.12f, w * 0.06f, skin);
        p.ellipse({w / 2, h * 0.15f}, w * 0.2f, h * 0.13f, hair);
        // The face covers most of the hair ellipse and leaves a rim of it showing.
        p.circle({w / 2, h * 0.17f}, w * 0.13f, skin);
        drawEyes(p, w / 2, h * 0.17f, w * 0.05f, w * 0.022f, dead);
    } else if (s == "bomb") {
        // The absolute value makes the spark swell twice per cycle, between 0.6 and 1 of its size.
        float spark = 0.6f + 0.4f * std::fabs(wig);
        // The fuse starts inside the body circle, so the cap and body drawn later hide its foot.
        p.segment({w / 2, b.cy - b.ry * 0.9f}, {w * 0.62f, h * 0.1f}, w * 0.025f, rgba(0.6f, 0.45f, 0.3f));
        p.glow({w * 0.62f, h * 0.09f}, w * 0.09f * spark, rgba(1, 0.8f, 0.2f), w * 0.06f);
        p.box({w / 2, b.cy - b.ry * 0.95f}, w * 0.09f, h * 0.05f, 2, darker(body, 0.8f));
        p.shape(
            [&](P l) {
                return sdf::circle(l, {b.cx, b.cy}, b.rx);
            },
            {b.cx - b.rx, b.cy - b.ry}, {b.cx + b.rx, b.cy + b.ry},
            [&](P l) {
                // Shading is measured from a point up and to the left of the centre, lightest
                // there and darkest from 1.4 radii away.
                float t = std::clamp(len(l - P{b.cx - b.rx * 0.35f, b.cy - b.ry * 0.35f}) / (b.rx * 1.4f),
                                     0.f, 1.f);
                return mix(lighter(body, 0.5f), darker(body, 0.6f), t);
            });
    } else if (s == "crate") {
        Color wood = body;
        p.box({b.cx, b.cy}, b.rx, b.ry, 4, darker(wood, 0.6f));
        p.box({b.cx, b.cy}, b.rx * 0.9f, b.ry * 0.9f, 3, wood);
        for (int k = 1; k < 4; ++k) {
            // The three plank lines fall at a quarter, half and three quarters of the height; the
            // middle one is then covered by the horizontal strap.
            float y = b.cy - b.ry + 2 * b.ry * k / 4.f;
            p.segment({b.cx - b.rx * 0.9f, y}, {b.cx + b.rx * 0.9f, y}, 1.2f, darker(wood, 0.75f));
        }
        Color strap = dead ? grey(rgba(0.9f, 0.75f, 0.2f), 0.5f) : rgba(0.9f, 0.75f, 0.2f);
        p.box({b.cx, b.cy}, b.rx * 0.12f, b.ry, 1, strap);
        p.box({b.cx, b.cy}, b.rx, b.ry * 0.12f, 1, strap);
        // Without a text renderer the crate is simply left blank. The label is placed in canvas
        // pixels, so the centre and sizes are transformed by hand here. Only position and scale
        // carry over, so the lettering stays upright on a rocking crate. With rx = 42 and a scale
        // of 0.92 its box is about 62 wide, centred on the crate.
        if (text) {
            P c = p.xf.apply({b.cx, b.cy});
            float k = p.xf.unitScale();
            text->draw(canvas, "补给", c.x - b.rx * k * 0.8f, c.y - b.ry * k * 0.45f, b.rx * k * 1.6f,
                       b.ry * k * 0.9f, rgba(1, 1, 1, opacity), 2);
        }
        return;
    } else {
        // Fish-like shapes: tail, fins, body, then the shape's own details.
        bool flukes = s == "whale" || s == "dolphin";
        // The tail has to start above the body's lower end or a gap would show: a default body
        // ends at 0.73 h with its tail starting at 0.70 h, and a sword body at 0.85 h with its
        // tail at 0.80 h.
        float tailTop = s == "puffer" ? 0.78f : (s == "sword" ? 0.80f : 0.70f);
        drawTail(p, w, h, tailTop * h, wig, fin, flukes);
        float finY = s == "sword" ? 0.5f : 0.42f;
        for (float sx : {-1.f, 1.f}) {
            // Fins are centred just inside the body's edge, so about half of each disappears under
            // the body.
            float fx = b.cx + sx * b.rx * 0.95f;
            p.rotatedEllipse({fx, h * finY}, w * 0.12f, h * 0.05f, sx * (0.5f + wig * 0.2f), fin);
        }
        if (s == "angel") {
            for (float sx : {-1.f, 1.f})
                p.polygon({{w / 2, h * 0.18f}, {w / 2 + sx * w * 0.5f, h * 0.62f}, {w / 2, h * 0.66f}},
                          withAlpha(lighter(body, 0.2f), 0.9f));
        }
        if (s == "shark") {
            for (float sx : {-1.f, 1.f})
                p.polygon({{w / 2, h * 0.32f},
                           {w / 2 + sx * w * 0.5f, h * (0.56f + wig * 0.02f)},
                           {w / 2, h * 0.5f}},
                          fin);
        }
        // The blade runs to the very top of the picture, and its base at 0.3 h lies under the
        // body, whose top is at 0.25 h.
        if (s == "sword")
            p.polygon({{w * 0.44f, h * 0.3f}, {w * 0.56f, h * 0.3f}, {w * 0.5f, 0}}, darker(body, 0.7f));
        // Fourteen spines stand evenly round the circle, with side being the direction turned a
        // quarter. Bases sit at 0.9 of the radius, under the body, and tips at 1.12: a radius of
        // 40 gives tips at 44.8.
        if (s == "puffer") {
            for (int k = 0; k < 14; ++k) {
                float a = k * 2 * kPi / 14;
                P d{std::cos(a), std::sin(a)};
                P base = P{b.cx, b.cy} + d * (b.rx * 0.9f);
                P side{-d.y * b.rx * 0.12f, d.x * b.rx * 0.12f};
                p.polygon({base + side, base + d * (b.rx * 0.22f), base - side}, darker(body, 0.7f));
            }
        }
        if (s == "dolphin") p.ellipse({w / 2, h * 0.09f}, w * 0.12f, h * 0.08f, lighter(body, 0.1f));
        drawBodyEllipse(p, b, body);
        if (s == "clown") {
            for (float y : {0.30f, 0.50f}) {
                p.shape(
                    [&](P l) {
                        // Overlapping the band with the body ellipse trims it to the body's edge.
                        // At h = 200 the first band covers rows 53 to 67.
                        return std::max(sdf::ellipse(l, {b.cx, b.cy}, b.rx, b.ry),
                                        std::fabs(l.y - h * y) - h * 0.035f);
                    },
                    {b.cx - b.rx, b.cy - b.ry}, {b.cx + b.rx, b.cy + b.ry}, rgba(1, 1, 1, 0.95f));
            }
        }
        if (s == "lantern") {
            // The stalk's root stays put, while its end and the glow share the sway and so remain
            // joined.
            float sway = wig * w * 0.05f;
            p.segment({w / 2, h * 0.09f}, {w / 2 + sway, h * 0.02f}, w * 0.02f, darker(body, 0.6f));
            p.glow({w / 2 + sway, h * 0.03f}, w * 0.07f, rgba(1, 0.95f, 0.5f), w * 0.05f);
        }
        if (s == "whale") {
            for (int k = -2; k <= 2; ++k)
                p.segment({b.cx + k * b.rx * 0.2f, b.cy - b.ry * 0.2f},
                          {b.cx + k * b.rx * 0.25f, b.cy + b.ry * 0.5f}, 1.2f,
                          withAlpha(lighter(body, 0.4f), 0.5f));
            p.glow({b.cx - b.rx * 0.3f, b.cy - b.ry * 0.4f}, b.rx * 0.25f, rgba(1, 1, 1, 0.35f), b.rx * 0.3f);
        }
        float eyeY = s == "sword" ? h * 0.34f : (s == "puffer" ? b.cy - b.ry * 0.5f : b.cy - b.ry * 0.72f);
        // The floor of 1.5 keeps eyes visible on tiny pictures; it applies when rx is below 7.5.
        drawEyes(p, b.cx, eyeY, b.rx * 0.5f, std::max(1.5f, b.rx * 0.2f), dead);
    }
}

// The outline takes no phase, so it describes a resting figure and does not follow the tail or
// fins. A figure that is not convex is covered by several convex pieces, which may overlap. Each
// early return ends a shape that needs no separate tail piece.
std::vector<std::vector<P>> fishOutline(const std::string& s, int wi, int hi) {
    float w = static_cast<float>(wi), h = static_cast<float>(hi);
    Body b = bodyOf(s, w, h);
    std::vector<std::vector<P>> out;
    if (s == "ray") {
        // Corners sit slightly inside the drawn wings, for instance 0.03 w against 0.02 w at the
        // tip.
        out.push_back(
            {{w / 2, h * 0.07f}, {w * 0.03f, h * 0.42f}, {w / 2, h * 0.71f}, {w * 0.97f, h * 0.42f}});
        return out;
    }
    if (s == "crate") {
        out.push_back({{b.cx - b.rx, b.cy - b.ry},
                       {b.cx + b.rx, b.cy - b.ry},
                       {b.cx + b.rx, b.cy + b.ry},
                       {b.cx - b.rx, b.cy + b.ry}});
        return out;
    }
    // Covers head and torso, then carries on to add the body and the tail like a fish.
    if (s == "mermaid") out.push_back(octagon(w / 2, h * 0.27f, w * 0.2f, h * 0.25f));
    out.push_back(octagon(b.cx, b.cy, b.rx, b.ry));
    // Only the round body counts for these two; spines, tail, fins and fuse are left out.
    if (s == "bomb" || s == "puffer") return out;
    if (s == "octopus" || s == "jelly") {
        // One trapezoid widening downwards stands in for all the arms or tentacles, whatever their
        // sway.
        out.push_back(
            {{w * 0.22f, h * 0.45f}, {w * 0.78f, h * 0.45f}, {w * 0.85f, h * 0.95f}, {w * 0.15f, h * 0.95f}});
        return out;
    }
    if (s == "turtle") {
        // Adds the head alone; the flippers are not part of the outline.
        out.push_back(
            {{w * 0.4f, h * 0.04f}, {w * 0.6f, h * 0.04f}, {w * 0.62f, h * 0.2f}, {w * 0.38f, h * 0.2f}});
        return out;
    }
    if (s == "sword") out.push_back({{w * 0.45f, h * 0.3f}, {w * 0.55f, h * 0.3f}, {w * 0.5f, h * 0.01f}});
    // Starting at 0.8 of the body radius makes the tail piece overlap the octagon, which reaches
    // about 0.9, so no gap opens between them.
    float top = b.cy + b.ry * 0.8f;
    out.push_back({{w * 0.4f, top}, {w * 0.6f, top}, {w * 0.88f, h * 0.97f}, {w * 0.12f, h * 0.97f}});
    return out;
}

// Six corners, inset by 0.18 of the width and 0.06 of the height and narrowing to a point at both
// ends. A 100 by 200 picture gives x from 18 to 82 and y from 12 to 188.
std::vector<P> bulletOutline(int wi, int hi) {
    float w = static_cast<float>(wi), h = static_cast<float>(hi);
    return {{w * 0.5f, h * 0.06f}, {w * 0.82f, h * 0.25f}, {w * 0.82f, h * 0.8f},
            {w * 0.5f, h * 0.94f}, {w * 0.18f, h * 0.8f},  {w * 0.18f, h * 0.25f}};
}

} // namespace artgen
