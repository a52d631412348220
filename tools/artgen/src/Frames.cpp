// Sprite-sheet frames: the fish animations and the game's effects.
#include "Fish.h"
#include "Painter.h"
#include "Pictures.h"

#include <cmath>

namespace artgen {

namespace {

constexpr float kPi = 3.14159265f;

// The pointer aims into the manifest's own map and is null for a type that is not there, such as
// the -1 of a frame without a fish, so callers test it before use.
const FishSpec* fishOf(const Manifest& m, int type) {
    auto it = m.fish.find(type);
    return it == m.fish.end() ? nullptr : &it->second;
}

// The fish centred in a frame that may be larger than the fish itself.
Xf centred(const FishSpec& f, int w, int h, float scale = 1) {
    // Read it from right to left: the middle of the fish goes to the origin, is scaled there, then
    // moves to the middle of the frame. Scaling anywhere else would push the fish off centre. A
    // 100 × 60 fish at scale 1 in a 130 × 72 frame starts at (15, 6).
    return Xf::translate(w / 2.f, h / 2.f) * Xf::scale(scale, scale) * Xf::translate(-f.w / 2.f, -f.h / 2.f);
}

// A `recoil` of 0 to 1 pushes the barrel down by up to 8% of the height. The three circles of the
// base ignore y0 and stay put; they are drawn later and so cover the barrel's lower end.
void fort(Painter& p, float w, float h, float recoil, Color col, bool charged) {
    float y0 = recoil * h * 0.08f;
    // Barrel up, breech at the bottom around the anchor (0.5, 0.44).
    p.box({w / 2, h * 0.36f + y0}, w * 0.16f, h * 0.32f, w * 0.06f, darker(col, 0.6f));
    p.box({w / 2, h * 0.36f + y0}, w * 0.12f, h * 0.30f, w * 0.05f, col);
    p.box({w / 2, h * 0.07f + y0}, w * 0.2f, h * 0.05f, 3, darker(col, 0.5f));
    p.circle({w / 2, h * 0.66f}, w * 0.36f, darker(col, 0.5f));
    p.circle({w / 2, h * 0.66f}, w * 0.30f, lighter(col, 0.2f));
    p.circle({w / 2, h * 0.66f}, w * 0.12f, darker(col, 0.7f));
    // The charged glow rides on the barrel in all poses and replaces the muzzle flash, which
    // otherwise appears above a recoil of 0.3 and grows with it.
    if (charged) {
        p.glow({w / 2, h * 0.1f + y0}, w * 0.1f, rgba(1, 0.8f, 1, 0.9f), w * 0.12f);
    } else if (recoil > 0.3f) {
        p.glow({w / 2, h * 0.04f}, w * 0.08f * recoil, rgba(1, 0.9f, 0.5f, 0.9f), w * 0.1f);
    }
}

} // namespace

Canvas drawFrame(const FrameSpec& f, const Manifest& m, TextRenderer& t) {
    Canvas c(f.w, f.h);
    Painter p{c, Xf{}, 1};
    float w = static_cast<float>(f.w), h = static_cast<float>(f.h), mn = std::min(w, h);
    // `phase` stops short of 1, so a loop does not show its first pose twice, while `tt` reaches
    // 1, so a one-way effect runs to its end. Five poses give phase 0, 0.2, 0.4, 0.6, 0.8 and tt
    // 0, 0.25, 0.5, 0.75, 1. A single pose would make tt divide by zero and takes 0.
    float phase = static_cast<float>(f.pose) / static_cast<float>(f.poses);
    float tt = f.poses > 1 ? static_cast<float>(f.pose) / static_cast<float>(f.poses - 1) : 0.f;
    const std::string& d = f.draw;
    const FishSpec* fish = fishOf(m, f.fishType);

    if ((d == "swim" || d == "die") && fish) {
        drawFish(c, centred(*fish, f.w, f.h), *fish, phase, d == "die" ? FishMode::Die : FishMode::Swim, 1,
                 &t);
    } else if ((d == "glow" || d == "dieglow") && fish) {
        // White light that the game tints (yellow for kings, red for bombs).
        if (d == "glow") {
            float pulse = 0.85f + 0.15f * std::sin(phase * 2 * kPi);
            // The origin sits mid-frame so that the pulse of 0.7 to 1 scales about the centre;
            // that is why the ellipse and its bounds are given around (0, 0).
            Painter sub{c, Xf::translate(w / 2, h / 2) * Xf::scale(pulse, pulse), 0.8f};
            sub.shape(
                [=](P l) {
                    return sdf::ellipse(l, {0, 0}, w * 0.3f, h * 0.32f);
                },
                {-w / 2, -h / 2}, {w / 2, h / 2}, rgba(1, 1, 1, 0.75f), mn * 0.3f);
        } else {
            // The absolute distance less a margin leaves a band along the ellipse's rim. While r
            // grows from 0.2 to 0.95, the opacity falls from 0.9 to 0.18.
            float r = 0.2f + 0.75f * tt;
            p.shape(
                [=](P l) {
                    return std::fabs(sdf::ellipse(l, {w / 2, h / 2}, w * 0.48f * r, h * 0.48f * r)) -
                           mn * 0.05f;
                },
                {0, 0}, {w, h}, rgba(1, 1, 1, 0.9f * (1 - tt * 0.8f)), 3);
        }
    } else if (d == "morph") {
        const FishSpec* a = fishOf(m, f.morphFrom);
        const FishSpec* b = fishOf(m, f.morphTo);
        // The added ones keep k off 0 and 1, so both fish show: four poses give 0.2, 0.4, 0.6,
        // 0.8. This needs index below poses, which holds in writeSheet because the first frame of
        // a pose is the one drawn.
        float k = (f.index + 1.f) / (f.poses + 1.f);
        // The old fish shrinks towards 0.7 while the new one grows from there; at k = 0.5 both
        // stand at scale 0.85 and opacity 0.5. The null text leaves out the type numbers, which
        // would overlap.
        if (a) drawFish(c, centred(*a, f.w, f.h, 1 - 0.3f * k), *a, phase, FishMode::Swim, 1 - k, nullptr);
        if (b) drawFish(c, centred(*b, f.w, f.h, 0.7f + 0.3f * k), *b, phase, FishMode::Swim, k, nullptr);
        p.glow({w / 2, h / 2}, mn * 0.1f, rgba(1, 1, 1, 0.5f * std::sin(k * kPi)), mn * 0.3f);
    } else if (d == "open" && fish) {
        // The supply box bursts open: the lid flies up, light pours out.
        float lift = tt * h * 0.35f;
        Painter body{c,
                     Xf::translate(0, h * 0.12f) * Xf::translate(w / 2, h / 2) * Xf::scale(0.8f, 0.7f) *
                         Xf::translate(-w / 2, -h / 2),
                     1};
        body.box({w / 2, h / 2}, w * 0.42f, h * 0.42f, 4, darker(fish->color, 0.6f));
        body.box({w / 2, h / 2}, w * 0.38f, h * 0.38f, 3, fish->color);
        // Drawn after the body and before the lid, so the light lies over the box and the lid over
        // the light.
        p.glow({w / 2, h * 0.45f}, mn * 0.15f * tt, rgba(1, 0.95f, 0.5f, 0.9f), mn * 0.25f);
        Painter lid{c, Xf::translate(w / 2, h * 0.3f - lift) * Xf::rotate(-tt * 0.8f), 1};
        lid.box({0, 0}, w * 0.36f, h * 0.07f, 3, lighter(fish->color, 0.15f));
    } else if (d == "crown") {
        Color gold = rgba(1, 0.82f, 0.2f);
        p.polygon({{w * 0.08f, h * 0.9f},
                   {w * 0.08f, h * 0.2f},
                   {w * 0.3f, h * 0.5f},
                   {w * 0.5f, h * 0.08f},
                   {w * 0.7f, h * 0.5f},
                   {w * 0.92f, h * 0.2f},
                   {w * 0.92f, h * 0.9f}},
                  gold);
        p.circle({w * 0.5f, h * 0.7f}, mn * 0.1f, rgba(0.9f, 0.1f, 0.2f));
        p.circle({w * 0.25f, h * 0.72f}, mn * 0.07f, rgba(0.2f, 0.5f, 1));
        p.circle({w * 0.75f, h * 0.72f}, mn * 0.07f, rgba(0.2f, 0.5f, 1));
    } else if (d == "badge") {
        p.circle({w / 2, h * 0.6f}, mn * 0.36f, rgba(0.12f, 0.12f, 0.14f));
        p.circle({w * 0.42f, h * 0.52f}, mn * 0.1f, rgba(1, 1, 1, 0.4f));
        p.segment({w / 2, h * 0.28f}, {w * 0.66f, h * 0.1f}, 1.5f, rgba(0.7f, 0.5f, 0.3f));
        // Odd frames add the glow at the end of the line and even ones leave it out, which makes
        // it blink.
        if (f.index % 2 == 1) p.glow({w * 0.68f, h * 0.09f}, mn * 0.08f, rgba(1, 0.8f, 0.2f), mn * 0.12f);
    } else if (d == "water") {
        // Caustic light: a sum of moving waves, mostly transparent.
        float ph = phase * 2 * kPi;
        // A constant distance of -1 counts as inside everywhere, so the whole box is filled and
        // the colour function alone decides what shows.
        p.shape([](P) { return -1.f; }, {0, 0}, {w, h},
                [=](P l) {
                    float x = l.x / w * 2 * kPi, y = l.y / h * 2 * kPi;
                    // Each sine carries `ph` in a whole multiple, so the last pose runs on into
                    // the first without a jump.
                    float v = std::sin(3 * x + ph) + std::sin(2 * y * 1.8f - ph) +
                              std::sin(2 * (x + y) + ph * 2) + std::sin(5 * x - 3 * y - ph);
                    // The sum of four sines lies within -4 to 4. Up to 1.2 the water is fully
                    // clear, and 4 gives (4 - 1.2) / 2.8 = 1.
                    float a = std::clamp((v - 1.2f) / 2.8f, 0.f, 1.f);
                    return withAlpha(f.color, a * 0.9f);
                });
    } else if (d == "bullet") {
        float flick = 0.8f + 0.2f * std::sin(phase * 2 * kPi);
        p.glow({w / 2, h * 0.45f}, w * 0.18f * flick, withAlpha(f.color, 0.7f), w * 0.28f);
        p.ellipse({w / 2, h * 0.45f}, w * 0.2f, h * 0.36f * flick, f.color);
        p.ellipse({w / 2, h * 0.4f}, w * 0.08f, h * 0.2f, rgba(1, 1, 1, 0.9f));
    } else if (d == "fort") {
        bool charged = f.name.find("light") != std::string::npos;
        // Half a sine wave lets the fort start and end at rest: five poses give about 0, 0.71, 1,
        // 0.71, 0.
        float recoil = std::sin(tt * kPi);
        fort(p, w, h, recoil, f.color, charged);
    } else if (d == "pulse") {
        float r = 0.5f + 0.5f * std::sin(phase * 2 * kPi);
        p.glow({w / 2, h / 2}, mn * (0.12f + 0.1f * r), withAlpha(f.color, 0.85f), mn * 0.25f);
        p.ring({w / 2, h / 2}, mn * (0.25f + 0.15f * r), 2, withAlpha(rgba(1, 1, 1), 0.6f));
    } else if (d == "beam") {
        p.shape([=](P l) { return std::fabs(l.x - w / 2) - w * 0.4f; }, {0, 0}, {w, h},
                [=](P l) {
                    // `edge` is 1 on the centre line and 0 at the rims. Its square is the share of
                    // white, so halfway out a quarter is white and the sides keep the frame's
                    // colour.
                    float edge = 1 - std::fabs(l.x - w / 2) / (w * 0.4f);
                    return mix(withAlpha(f.color, 0.5f * edge), rgba(1, 1, 1, edge), edge * edge);
                });
    } else if (d == "coin") {
        // One loop is half a turn, which is enough because both sides look alike. Seen edge-on the
        // cosine is 0, and the lower limits below keep a thin line visible.
        float squash = std::fabs(std::cos(phase * kPi));
        float r = mn / 2 - 2;
        Color col = f.color;
        p.ellipse({w / 2, h / 2}, std::max(2.f, r * squash), r, darker(col, 0.6f));
        p.ellipse({w / 2, h / 2}, std::max(1.f, r * squash * 0.88f), r * 0.88f, col);
        p.ellipse({w / 2, h / 2}, std::max(0.5f, r * squash * 0.5f), r * 0.5f, lighter(col, 0.35f));
    } else if (d == "explosion") {
        float r = mn * (0.12f + 0.36f * tt);
        float fade = 1 - tt * 0.85f;
        p.glow({w / 2, h / 2}, r * 0.6f, withAlpha(f.color, fade), r * 0.5f);
        p.glow({w / 2, h / 2}, r * 0.3f * (1 - tt), rgba(1, 1, 0.8f, fade), r * 0.3f);
        // A seed taken from the index repeats the same sparks on every run, yet differs from pose
        // to pose.
        Lcg rnd(static_cast<uint32_t>(f.index) + 3);
        for (int k = 0; k < 8; ++k) {
            float a = k * kPi / 4 + rnd.next();
            P q{w / 2 + std::cos(a) * r * 1.1f, h / 2 + std::sin(a) * r * 1.1f};
            p.circle(q, mn * 0.03f * (1 - tt) + 1, rgba(1, 0.9f, 0.4f, fade));
        }
    } else {
        // An unknown `draw` word, or a fish picture whose fish is not found, ends here: a magenta
        // box with the frame's name shows the gap in the sheet without stopping the run.
        p.box({w / 2, h / 2}, w / 2 - 1, h / 2 - 1, 3, rgba(1, 0, 1, 0.6f));
        t.draw(c, f.name, 0, 0, w, h, rgba(1, 1, 1), 1);
    }
    return c;
}

} // namespace artgen
