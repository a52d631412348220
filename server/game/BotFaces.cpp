#include "server/game/BotFaces.h"

#include "protocol/LoginRecords.h"

namespace server {

namespace {

struct Colour {
    uint8_t r, g, b;
};

constexpr Colour kGrounds[] = {{40, 110, 200}, {30, 160, 140}, {200, 80, 60}, {120, 70, 180}, {230, 150, 40}};
constexpr Colour kFace{250, 210, 70};
constexpr Colour kDark{60, 40, 30};

} // namespace

std::vector<uint8_t> botFacePixels(uint32_t seed) {
    constexpr int side = loginmsg::kFaceSide;
    const Colour ground = kGrounds[seed % (sizeof kGrounds / sizeof kGrounds[0])];
    std::vector<uint8_t> out(static_cast<size_t>(side) * side * 4);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Twice the distance from the centre, so that the picture's middle falls between pixels.
            const int dx = 2 * x + 1 - side, dy = 2 * y + 1 - side;
            const int r2 = dx * dx + dy * dy;
            Colour c = ground;
            if (r2 < 40 * 40) c = kFace;
            // Eyes: two small discs in the upper half.
            for (int ex : {-14, 14}) {
                const int ey = -10;
                if ((dx - ex) * (dx - ex) + (dy - ey) * (dy - ey) < 5 * 5) c = kDark;
            }
            // Mouth: a band of the lower half circle.
            if (dy > 6 && r2 > 20 * 20 && r2 < 26 * 26) c = kDark;
            uint8_t* p = &out[(static_cast<size_t>(y) * side + x) * 4];
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
            p[3] = 255;
        }
    }
    return out;
}

} // namespace server
