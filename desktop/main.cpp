// The desktop program: the game (login scene first), or with --demo a screen built from the engine's
// drawing pieces and widgets (button with a popup, Chinese text, an animated fish, an edit box, digit
// figures, a circular mask and a progress bar) that exercises the window, off-screen and input
// backends without any art folder or server. Both take the same command line (fishgame --help):
//
//   fishgame                                        the game in a window (needs a display)
//   fishgame --screenshot shot.png@3                a picture after 3 s of game time, then the end
//   fishgame --auto_login=visitor                   logs in at launch (also: platform, saved)
//   fishgame --touch 576,75@1 --screenshot r.png@2  a tap at a design point, then a picture
//   fishgame --demo --offscreen --touch 376,284@1 --screenshot demo.png@2
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/Engine.h"
#include "engine/backend/WindowView.h"
#include "engine/ui/UI.h"

#include "app/AppDelegate.h"
#include "app/DesktopGame.h"

using namespace eng;

namespace {

// The design size is what the view is set up with. Layout code in DemoLayer starts from the
// visible size and origin instead, because the NO_BORDER policy can cut off part of the design
// area.
constexpr float kDesignW = 1152, kDesignH = 648;

// ---- pictures made in code, so the demo needs no art folder ----

Image* makeImage(int w, int h, const std::function<Color4B(int x, int y)>& f) {
    // Four bytes a pixel in the order red, green, blue, alpha, with rows from the top down. The
    // cast comes first so that the product is worked out in size_t rather than int.
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            Color4B c = f(x, y);
            uint8_t* p = px.data() + (static_cast<size_t>(y) * w + x) * 4;
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = c.a;
        }
    Image* img = Image::create();
    img->initWithRawData(px.data(), px.size(), w, h);
    return img;
}

// A rounded panel with a light border, drawn as nine slices by widgets.
void addPanelPicture(const std::string& key, Color4B fill, Color4B border) {
    // The round corners take up 14 pixels at each side, so slices at least that wide stretch just
    // the straight edges and the fill.
    const int s = 48, r = 14;
    TextureCache::getInstance()->addImage(makeImage(s, s,
                                                    [&](int x, int y) {
                                                        // Clamping finds the nearest point of the inner
                                                        // square from 14 to 34, and the distance to it
                                                        // decides the colour. Pixel (0, 0) has its centre at
                                                        // 0.5, 0.5, about 19.1 from (14, 14), so it is
                                                        // transparent; pixel (24, 0) is 13.5 away, inside
                                                        // the 3-pixel border.
                                                        float cx = std::clamp<float>(x + 0.5f, r, s - r);
                                                        float cy = std::clamp<float>(y + 0.5f, r, s - r);
                                                        float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
                                                        if (d > r) return Color4B(0, 0, 0, 0);
                                                        if (d > r - 3) return border;
                                                        // The fill darkens downwards: row 24 has a shade of
                                                        // 0.825, which turns a green of 150 into 123. Alpha
                                                        // is left as it is.
                                                        float shade = 1.f - 0.35f * y / s;
                                                        return Color4B(static_cast<uint8_t>(fill.r * shade),
                                                                       static_cast<uint8_t>(fill.g * shade),
                                                                       static_cast<uint8_t>(fill.b * shade),
                                                                       fill.a);
                                                    }),
                                          key);
}

// Eight frames of a fish whose tail beats, into the sprite-frame cache as "demo_fish_%d.png".
void addFishFrames() {
    // The frames lie side by side in one 960 x 70 sheet and so share a texture. Sheet column 250
    // is frame 2, local column 10.
    const int w = 120, h = 70, frames = 8;
    Image* sheet = makeImage(w * frames, h, [&](int px, int y) {
        int f = px / w, x = px % w;
        // One full sine turn is spread over the eight frames: 0 in frame 0, 1 in frame 2, -1 in
        // frame 6. A ninth frame would equal the first, so the loop has no jump.
        float beat = std::sin(f * 6.2831853f / frames);
        float bx = (x - 70.f) / 45.f, by = (y - 35.f) / 24.f; // body ellipse
        // The body is tested before the tail, so it covers the tail where they overlap, from
        // column 25 to 29.
        if (bx * bx + by * by <= 1) {
            float eye = std::hypot(x - 95.f, y - 28.f);
            if (eye < 5) return eye < 2.5f ? Color4B(10, 10, 10, 255) : Color4B(255, 255, 255, 255);
            // Stripes are nine pixels wide, such as columns 72 to 80, and stop at column 90 to
            // leave the head plain. The eye at x = 95 makes the fish face right, which the flips
            // in DemoLayer::init rely on.
            bool stripe = (x / 9) % 2 == 0 && x < 90;
            return stripe ? Color4B(255, 140, 20, 255) : Color4B(255, 200, 40, 255);
        }
        // The tail: a triangle whose tip swings up and down.
        float tipY = 35 + beat * 14;
        if (x >= 5 && x < 30) {
            // t falls from 1 at the outer edge (x = 5) to 0.04 next to the body, and both width
            // and swing shrink with it. At x = 5 the half height is 22 and the centre swings the
            // full 14 pixels; at x = 29 they are about 4.7 and 0.6.
            float t = (30.f - x) / 25.f;
            float half = 4 + t * 18;
            float centre = 35 + (tipY - 35) * t;
            if (std::fabs(y - centre) < half) return Color4B(255, 90, 30, 235);
        }
        return Color4B(0, 0, 0, 0);
    });
    Texture2D* tex = TextureCache::getInstance()->addImage(sheet, "demo_fish_sheet");
    for (int i = 0; i < frames; ++i)
        SpriteFrameCache::getInstance()->addSpriteFrame(
            SpriteFrame::createWithTexture(tex, Rect(i * w, 0, w, h)),
            "demo_fish_" + std::to_string(i) + ".png");
    // The order of this list is the playing order, so the frames are looked up by number.
    std::vector<SpriteFrame*> list;
    for (int i = 0; i < frames; ++i)
        list.push_back(
            SpriteFrameCache::getInstance()->findSpriteFrame("demo_fish_" + std::to_string(i) + ".png"));
    // Eight frames of 0.08 s make one tail beat last 0.64 s. DemoLayer::init fetches the animation
    // by this name.
    AnimationCache::getInstance()->addAnimation(Animation::createWithSpriteFrames(list, 0.08f), "demo_fish");
}

// A digit picture "0123456789:" of 22 x 30 cells, drawn with the system font.
void addDigitPicture() {
    const int cw = 22, ch = 30;
    // The cells must follow the character codes, since the score label counts its cell from '0'.
    // The colon comes straight after '9', so it is cell 10 (58 - 48).
    const std::string glyphs = "0123456789:";
    std::vector<uint8_t> px(static_cast<size_t>(cw) * glyphs.size() * ch * 4, 0);
    const int stride = cw * static_cast<int>(glyphs.size());
    for (size_t g = 0; g < glyphs.size(); ++g) {
        Label* l = Label::createWithSystemFont(std::string(1, glyphs[g]), "Arial-BoldMT", 28);
        Texture2D* t = l->getRenderedTexture();
        // A glyph without a texture leaves its cell blank, because the buffer starts out fully
        // transparent.
        if (!t) continue;
        // Centres the glyph in its cell: a 16-pixel-wide '5' starts at 5 * 22 + 3 = 113. A glyph
        // larger than the cell gives a negative margin, which the bounds check below handles.
        int ox = static_cast<int>(g) * cw + (cw - t->getPixelsWide()) / 2, oy = (ch - t->getPixelsHigh()) / 2;
        for (int y = 0; y < t->getPixelsHigh(); ++y)
            for (int x = 0; x < t->getPixelsWide(); ++x) {
                int dx = ox + x, dy = oy + y;
                // Drops what sticks out of the cell. Without this a wide glyph would paint into
                // its neighbour, and a tall one could write outside the buffer.
                if (dx < static_cast<int>(g) * cw || dx >= static_cast<int>(g + 1) * cw || dy < 0 || dy >= ch)
                    continue;
                // Just the alpha of the rendered text is used, as the shape; the colour is
                // replaced by the gold below.
                uint8_t a = t->getPixels()[(static_cast<size_t>(y) * t->getPixelsWide() + x) * 4 + 3];
                uint8_t* d = px.data() + (static_cast<size_t>(dy) * stride + dx) * 4;
                // Gold figures, brighter at the top.
                d[0] = 255;
                // The last row, 29, still gives 143 here and 32 for blue, so neither value wraps
                // below zero. A taller cell would need gentler slopes.
                d[1] = static_cast<uint8_t>(230 - dy * 3);
                d[2] = static_cast<uint8_t>(90 - dy * 2);
                d[3] = a;
            }
    }
    Image* img = Image::create();
    // The buffer is moved from here and must not be used afterwards. The width passed is in
    // pixels, 11 cells of 22 = 242.
    img->initWithPixels(std::move(px), stride, ch);
    TextureCache::getInstance()->addImage(img, "demo_digits");
}

// Puts the demo's pictures into the caches under plain keys. It has to run before the scene is
// built, because DemoLayer::init and showPopup ask for those keys as if they were file names.
void addPictures() {
    addPanelPicture("demo_button_normal", Color4B(40, 150, 230, 255), Color4B(200, 235, 255, 255));
    addPanelPicture("demo_button_pressed", Color4B(20, 100, 170, 255), Color4B(160, 210, 255, 255));
    addPanelPicture("demo_panel", Color4B(20, 40, 80, 235), Color4B(120, 180, 255, 255));
    addPanelPicture("demo_edit", Color4B(245, 245, 250, 255), Color4B(90, 140, 200, 255));
    TextureCache::getInstance()->addImage(
        makeImage(64, 64,
                  [](int x, int y) {
                      // A face: warm disc, two eyes, a smile.
                      float d = std::hypot(x - 31.5f, y - 31.5f);
                      // Eyes and mouth are tested before the skin so that they lie on top. The
                      // picture is opaque right into its corners; the round outline comes from the
                      // clipping node that shows it.
                      if (std::hypot(x - 22.f, y - 26.f) < 4 || std::hypot(x - 42.f, y - 26.f) < 4)
                          return Color4B(40, 30, 30, 255);
                      // The mouth is the part of a ring, 14 to 18 pixels from the centre, that
                      // lies below row 36.
                      if (d > 14 && d < 18 && y > 36) return Color4B(160, 60, 60, 255);
                      return Color4B(static_cast<uint8_t>(250 - x), static_cast<uint8_t>(200 - y), 150, 255);
                  }),
        "demo_face");
    TextureCache::getInstance()->addImage(makeImage(400, 18,
                                                    [](int x, int y) {
                                                        // The largest values, 80 + 133 at the right end and
                                                        // 60 + 102 in the bottom row, still fit in a byte.
                                                        return Color4B(static_cast<uint8_t>(80 + x / 3), 220,
                                                                       static_cast<uint8_t>(60 + y * 6), 255);
                                                    }),
                                          "demo_bar");
    TextureCache::getInstance()->addImage(makeImage(64, 64,
                                                    [](int x, int y) {
                                                        // Alpha fades in a straight line from the centre to
                                                        // nothing at 32 pixels. In the corners the distance
                                                        // reaches about 1.39, and the max below keeps the
                                                        // negative result from being converted to an
                                                        // unsigned byte.
                                                        float d = std::hypot(x - 31.5f, y - 31.5f) / 32.f;
                                                        auto a =
                                                            static_cast<uint8_t>(std::max(0.f, 1 - d) * 255);
                                                        return Color4B(120, 200, 255, a);
                                                    }),
                                          "demo_glow");
    addFishFrames();
    addDigitPicture();
}

// ---- the demo screen ----

class DemoLayer : public Layer, public ui::EditBoxDelegate {
public:
    static DemoLayer* create() { return createRef<DemoLayer>(); }

    bool init() override {
        if (!Layer::init()) return false;
        // Positions below are taken from the visible area, so the controls near the edges stay in
        // view when the window's shape differs from the design's.
        Size vs = Director::getInstance()->getVisibleSize();
        Vec2 vo = Director::getInstance()->getVisibleOrigin();
        Vec2 c = vo + Vec2(vs.width / 2, vs.height / 2);

        // Sea: two bands of colour and a few drifting bubbles.
        addChild(LayerColor::create(Color4B(8, 40, 90, 255)));
        LayerColor* deep = LayerColor::create(Color4B(4, 20, 60, 255), kDesignW, kDesignH * 0.45f);
        addChild(deep);
        // Fourteen bubbles stand 80 points apart. The remainders give them four sizes and
        // scattered heights without random numbers, so a screenshot at a given time can be
        // repeated.
        for (int i = 0; i < 14; ++i) {
            Sprite* bubble = Sprite::create("demo_glow");
            bubble->setScale(0.2f + (i % 4) * 0.12f);
            bubble->setPosition(vo.x + 60 + i * 80.f, vo.y + 40 + (i * 53) % 200);
            bubble->setBlendFunc(BlendFunc::ADDITIVE);
            bubble->setOpacity(150);
            addChild(bubble);
            // The second move takes no time and undoes the first, so the bubble starts each round
            // from its old place. Without it the bubble would climb 220 points further each round.
            // The rise takes 3 to 5 s, which keeps the bubbles out of step.
            bubble->runAction(RepeatForever::create(Sequence::create(
                MoveBy::create(3.f + i % 3, Vec2(0, 220)), MoveBy::create(0.f, Vec2(0, -220)))));
        }

        Label* title = Label::createWithSystemFont("捕鱼引擎演示 · 图片、文字与控件", "Arial-BoldMT", 34);
        title->setTextColor(Color4B(255, 230, 120, 255));
        title->setPosition(c.x, vo.y + vs.height - 50);
        addChild(title);

        // The animated fish swims to and fro and bobs up and down, with an additive glow under it.
        Node* swimmer = Node::create();
        // Two nested nodes split the motion: the outer one carries the 8 s swim and the inner one
        // the 2.4 s bob, so each loop works on a position of its own.
        swimmer->setPosition(vo.x + 180, c.y + 40);
        addChild(swimmer);
        Node* bobber = Node::create();
        swimmer->addChild(bobber);
        Sprite* glow = Sprite::create("demo_glow");
        glow->setScale(3);
        glow->setBlendFunc(BlendFunc::ADDITIVE);
        bobber->addChild(glow);
        _fish = Sprite::createWithSpriteFrameName("demo_fish_0.png");
        _fish->runAction(
            RepeatForever::create(Animate::create(AnimationCache::getInstance()->getAnimation("demo_fish"))));
        bobber->addChild(_fish);
        // The swim starts 180 points from the left edge and turns 180 points from the right one,
        // hence the width less 360: 792 points when 1152 are visible. The fish is drawn facing
        // right, so it is flipped for the way back and restored at the end.
        swimmer->runAction(
            RepeatForever::create(Sequence::create(MoveBy::create(4, Vec2(vs.width - 360, 0)),
                                                   CallFunc::create([this] { _fish->setFlippedX(true); }),
                                                   MoveBy::create(4, Vec2(-(vs.width - 360), 0)),
                                                   CallFunc::create([this] { _fish->setFlippedX(false); }))));
        bobber->runAction(RepeatForever::create(
            Sequence::create(EaseSineInOut::create(MoveBy::create(1.2f, Vec2(0, 40))),
                             EaseSineInOut::create(MoveBy::create(1.2f, Vec2(0, -40))))));

        // Avatar through a circular mask, next to the player's name and score in digit pictures.
        std::vector<Vec2> circle;
        // One point per degree on a circle of radius 55, relative to the clipping node's origin.
        // The count given to drawPolygon must match.
        for (int i = 0; i < 360; ++i)
            circle.push_back(
                Vec2(55 * std::cos(degreesToRadians(float(i))), 55 * std::sin(degreesToRadians(float(i)))));
        DrawNode* stencil = DrawNode::create();
        stencil->drawPolygon(circle.data(), 360, Color4F(1, 1, 1, 1), 0, Color4F());
        ClippingNode* avatar = ClippingNode::create(stencil);
        avatar->setPosition(vo.x + 110, vo.y + 110);
        Sprite* face = Sprite::create("demo_face");
        // The 64-pixel face becomes about 147 points wide, more than the mask's 110, so no edge of
        // the square shows. The circle reveals the inner 24 pixels around the centre, which takes
        // in the eyes and the mouth.
        face->setScale(110.f / 48.f);
        avatar->addChild(face);
        addChild(avatar);
        Label* name = Label::createWithSystemFont("玩家昵称：小海豚", "Arial", 22);
        name->setAnchorPoint(Vec2(0, 0.5f));
        name->setPosition(vo.x + 185, vo.y + 140);
        addChild(name);
        // The cell size and first character must match what addDigitPicture drew. With the left
        // anchor below, the figures grow to the right as the number gets longer.
        _score = Label::createWithCharMap("demo_digits", 22, 30, '0');
        _score->setAnchorPoint(Vec2(0, 0.5f));
        _score->setPosition(vo.x + 185, vo.y + 95);
        addChild(_score);
        schedule(
            [this](float dt) {
                // The sum is kept as a double because a frame of 1/60 s adds 20.575; cutting each
                // step to a whole number would lose the fraction every time.
                _coinsExact += dt * 1234.5;
                _coins = 1234500 + static_cast<long long>(_coinsExact);
                char buf[32];
                // The digit picture has a colon but no point, so the colon separates the last two
                // digits: 1234500 is shown as 12345:00.
                std::snprintf(buf, sizeof buf, "%lld:%02lld", _coins / 100, _coins % 100);
                _score->setString(buf);
            },
            "score");

        // Loading bar running from empty to full, over and over.
        Sprite* barBack = Sprite::create("demo_bar");
        // The same picture as the bar, tinted dark, serves as the empty track behind it.
        barBack->setColor(Color3B(60, 60, 80));
        barBack->setPosition(c.x + 220, vo.y + 60);
        addChild(barBack);
        ProgressTimer* bar = ProgressTimer::create(Sprite::create("demo_bar"));
        bar->setType(ProgressTimer::Type::BAR);
        // A midpoint at the left edge with a change rate in x alone makes the bar grow from left
        // to right at full height.
        bar->setMidpoint(Vec2(0, 0.5f));
        bar->setBarChangeRate(Vec2(1, 0));
        bar->setPosition(barBack->getPosition());
        addChild(bar);
        // Each round sets its own start value, so after the half-second pause the full bar goes
        // back to empty by itself.
        bar->runAction(RepeatForever::create(
            Sequence::create(ProgressFromTo::create(3, 0, 100), DelayTime::create(0.5f))));
        Label* loading = Label::createWithSystemFont("正在加载资源…", "Arial", 18);
        loading->setPosition(barBack->getPosition() + Vec2(0, 24));
        addChild(loading);

        // Edit box (Chinese goes through the window's input method) echoed into a label.
        _edit = ui::EditBox::create(Size(360, 54), "demo_edit");
        // If no edit box could be made, the rest of the screen is still built without it.
        if (_edit) {
            _edit->setPosition(Vec2(c.x + 220, c.y - 40));
            _edit->setPlaceHolder("点击这里输入昵称");
            _edit->setPlaceholderFontColor(Color3B(140, 140, 160));
            _edit->setFontColor(Color3B(20, 30, 60));
            _edit->setFont("Arial", 24);
            _edit->setMaxLength(16);
            // editBoxTextChanged writes to _echo without a check. The label is created right after
            // this block, before the user can type.
            _edit->setDelegate(this);
            addChild(_edit);
        }
        // The height of 0 leaves the label as tall as its text needs once it is wrapped at 360
        // points.
        _echo = Label::createWithSystemFont("你输入的内容会显示在这里", "Arial", 20, Size(360, 0),
                                            TextHAlignment::CENTER);
        _echo->setPosition(c.x + 220, c.y - 95);
        addChild(_echo);

        // The button that opens a popup.
        ui::Button* button = ui::Button::create("demo_button_normal", "demo_button_pressed");
        if (button) {
            // Nine-slice drawing lets the 48-pixel picture fill 220 x 70 without distorting its
            // round corners.
            button->setScale9Enabled(true);
            button->setContentSize(Size(220, 70));
            button->setTitleText("显示弹窗");
            button->setTitleFontName("Arial-BoldMT");
            button->setTitleFontSize(28);
            button->setPressedActionEnabled(true);
            button->setPosition(Vec2(c.x - 200, c.y - 40));
            button->addClickEventListener([this](Ref*) { showPopup(); });
            addChild(button);
        }
        Label* hint = Label::createWithSystemFont("Esc / Backspace：返回键", "Arial", 16);
        hint->setTextColor(Color4B(180, 200, 230, 255));
        // Anchored at its lower right corner, so the hint keeps its 12-point margin whatever the
        // width of the text.
        hint->setAnchorPoint(Vec2(1, 0));
        hint->setPosition(vo.x + vs.width - 12, vo.y + 10);
        addChild(hint);
        return true;
    }

    void onEnter() override {
        Layer::onEnter();
        auto* keys = EventListenerKeyboard::create();
        keys->onKeyReleased = [this](EventKeyboard::KeyCode k, Event*) {
            if (k != EventKeyboard::KeyCode::KEY_BACK) return;
            // One key press does one thing: it closes an open popup, or ends the program when
            // there is none.
            if (_popup) {
                closePopup();
            } else {
                Director::getInstance()->end();
            }
        };
        Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(keys, this);
    }

    void showPopup() {
        // A second popup would overwrite _popup, and the first could then no longer be closed.
        if (_popup) return;
        Size vs = Director::getInstance()->getVisibleSize();
        Vec2 vo = Director::getInstance()->getVisibleOrigin();
        // Until the addChild at the end of this method nothing but the autorelease pool holds the
        // layer, so it must be added before this frame is over.
        _popup = LayerColor::create(Color4B(0, 0, 0, 140));
        // The dim backdrop takes every touch below the popup.
        auto* swallow = EventListenerTouchOneByOne::create();
        swallow->setSwallowTouches(true);
        swallow->onTouchBegan = [](Touch*, Event*) { return true; };
        // Tied to the popup, the listener comes before the screen below but after the OK button,
        // which lies above the backdrop. It goes away with the popup, and the screen takes touches
        // again.
        Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(swallow,
                                                                                              _popup);
        Scale9Sprite* box = Scale9Sprite::create("demo_panel");
        box->setPreferredSize(Size(520, 260));
        box->setPosition(vo.x + vs.width / 2, vo.y + vs.height / 2);
        _popup->addChild(box);
        Label* t = Label::createWithSystemFont("系统提示", "Arial-BoldMT", 30);
        t->setTextColor(Color4B(255, 220, 100, 255));
        // Positions in the box count from its lower left corner, so x = 260 is the middle of its
        // 520 points.
        t->setPosition(260, 215);
        box->addChild(t);
        Label* msg = Label::createWithSystemFont("这是一个弹窗：九宫格背景、换行文字和按钮都来自引擎。",
                                                 "Arial", 22, Size(440, 0), TextHAlignment::CENTER);
        msg->setPosition(260, 140);
        box->addChild(msg);
        ui::Button* ok = ui::Button::create("demo_button_normal", "demo_button_pressed");
        // Without this button the popup can still be closed with the back key.
        if (ok) {
            ok->setScale9Enabled(true);
            ok->setContentSize(Size(160, 56));
            ok->setTitleText("确定");
            ok->setTitleFontSize(24);
            ok->setPosition(Vec2(260, 55));
            ok->addClickEventListener([this](Ref*) { closePopup(); });
            box->addChild(ok);
        }
        // Just the box grows, from 0.6 to full size in a quarter of a second; the backdrop covers
        // the screen from the start.
        box->setScale(0.6f);
        box->runAction(EaseSineOut::create(ScaleTo::create(0.25f, 1)));
        addChild(_popup, 100);
    }

    void closePopup() {
        if (!_popup) return;
        _popup->removeFromParent();
        // A null pointer is what marks the popup as closed: it lets showPopup open a new one and
        // makes the back key end the program again.
        _popup = nullptr;
    }

    void editBoxTextChanged(ui::EditBox*, const std::string& text) override {
        // Clearing the box brings back the same prompt that init gave the label.
        _echo->setString(text.empty() ? "你输入的内容会显示在这里" : "你好，" + text + "！");
    }

private:
    // These point to children of the layer, which keeps them alive as long as they are attached.
    // _popup is null while no popup is open, and _edit stays null if the box could not be made.
    Sprite* _fish = nullptr;
    Label* _score = nullptr;
    Label* _echo = nullptr;
    ui::EditBox* _edit = nullptr;
    LayerColor* _popup = nullptr;
    // Worked out anew in each update as the starting amount plus the whole part of _coinsExact, so
    // changing it elsewhere has no lasting effect.
    long long _coins = 1234500;
    double _coinsExact = 0;
};

Scene* demoScene() {
    Scene* s = Scene::create();
    s->addChild(DemoLayer::create());
    return s;
}

int runDemo(const DesktopOptions& o) {
    if (!prepareDesktopRun(o, Size(kDesignW, kDesignH))) return 2;
    // When this returns true the run ends here with status 0, before any view is made.
    if (explainNoDisplay(o)) return 0;
    GLView* view = createRunView(o, kGameTitle);
    // NO_BORDER scales by the larger of the two ratios. A 1280 x 800 window scales by about 1.235
    // (800 / 648), so just 1036.8 of the 1152 design points are visible across, starting at x =
    // 57.6.
    view->setDesignResolutionSize(kDesignW, kDesignH, ResolutionPolicy::NO_BORDER);
    Director* d = Director::getInstance();
    d->setOpenGLView(view);
    d->setAnimationInterval(1.0 / 60);
    FileUtils::getInstance()->addSearchPath("res/");
    // The pictures come after the view is set and before the scene, whose layer looks them up
    // while it is being created.
    addPictures();
    d->runWithScene(demoScene());
    // Off screen the picture shows the scene as it is at its time, however fast the machine draws.
    const bool stepped = dynamic_cast<WindowView*>(view) == nullptr;
    const int status = runDesktopLoop(view, o, stepped);
    // Lets go of the scene after the loop has ended; the loop's status is already saved and
    // becomes the exit code.
    d->reset();
    return status;
}

} // namespace

int main(int argc, char** argv) {
    DesktopOptions o;
    int status = 0;
    // A false result ends the program before anything is started, with the status the call left
    // behind, or 0 if it set none.
    if (!readDesktopCommandLine(argc, argv, o, status)) return status;
    return o.demo ? runDemo(o) : runDesktopGame(o);
}
