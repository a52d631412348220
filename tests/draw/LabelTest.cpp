/*
 * Checks how labels choose a font, measure, wrap, shorten and draw their text, for system and TTF
 * fonts as well as for glyphs cut from a digit picture. Expected widths mostly come from a second
 * label of the same font and size instead of fixed numbers, so the cases do not depend on the
 * exact metrics of the font that the machine resolves. Where position or colour matters, a test
 * reads the label's own rendered texture through the ink helpers, or draws the label into an
 * off-screen image and looks at its pixels.
 */
#include "DrawFixture.h"

#include <SDL_ttf.h>

using namespace eng;
using drawtest::DrawFixture;

namespace {

class LabelTest : public DrawFixture {
protected:
    // Columns of the rendered text that hold ink.
    static std::pair<int, int> inkColumns(Texture2D* t) {
        // Starting at the width and -1 lets the first inked pixel set both ends. A texture without
        // ink gives lo above hi, for example {200, -1} at 200 wide, so second - first is negative
        // and fails a minimum-width check. The test reads the alpha byte, offset 3 of each RGBA
        // pixel, and the limit of 100 leaves out the faint edges of smoothed glyphs.
        int lo = t->getPixelsWide(), hi = -1;
        for (int y = 0; y < t->getPixelsHigh(); ++y)
            for (int x = 0; x < t->getPixelsWide(); ++x)
                if (t->getPixels()[(y * t->getPixelsWide() + x) * 4 + 3] > 100) {
                    lo = std::min(lo, x);
                    hi = std::max(hi, x);
                }
        return {lo, hi};
    }
    // The same scan for rows, counted in the order of the pixel buffer. The alignment test relies
    // on row 0 being the top, since it expects top-aligned ink at rows 0 to 10.
    static std::pair<int, int> inkRows(Texture2D* t) {
        int lo = t->getPixelsHigh(), hi = -1;
        for (int y = 0; y < t->getPixelsHigh(); ++y)
            for (int x = 0; x < t->getPixelsWide(); ++x)
                if (t->getPixels()[(y * t->getPixelsWide() + x) * 4 + 3] > 100) {
                    lo = std::min(lo, y);
                    hi = std::max(hi, y);
                }
        return {lo, hi};
    }
};

TEST_F(LabelTest, SystemFontNamesResolveToAFontThatCoversChinese) {
    // The last name belongs to no font, so it passes only if an unknown name still resolves to a
    // usable face.
    for (const char* name : {"Arial", "Arial-BoldMT", "Helvetica", "NoSuchFontAnywhere"}) {
        SCOPED_TRACE(name);
        Label* l = Label::createWithSystemFont("系统提示", name, 20);
        ASSERT_NE(l, nullptr);
        EXPECT_FALSE(l->getResolvedFontPath().empty());
        // Four Chinese glyphs of a 20 point font: about 80 points wide, one line high.
        EXPECT_GT(l->getContentSize().width, 60);
        EXPECT_LT(l->getContentSize().width, 100);
        EXPECT_GT(l->getContentSize().height, 18);
        Texture2D* t = l->getRenderedTexture();
        ASSERT_NE(t, nullptr);
        EXPECT_GT(inkColumns(t).second - inkColumns(t).first, 50); // real glyphs, not empty boxes
    }
    // The Chinese-covering face has no bold of its own: it is emboldened, with visibly more ink.
    auto ink = [](Label* l) {
        int n = 0;
        Texture2D* t = l->getRenderedTexture();
        // Sums the alpha bytes, which start at offset 3 and lie 4 apart. A label without a texture
        // counts as 0.
        for (size_t i = 3; t && i < t->getPixels().size(); i += 4)
            n += t->getPixels()[i];
        return n;
    };
    Label* regular = Label::createWithSystemFont("昵称 Level 12", "Arial", 18);
    Label* bold = Label::createWithSystemFont("昵称 Level 12", "Arial-BoldMT", 18);
    // Bold must have over a tenth more ink: 10000 for regular asks for more than 11000. Two blank
    // labels fail as well, since 0 is not greater than 0.
    EXPECT_GT(ink(bold), ink(regular) * 11 / 10);
}

TEST_F(LabelTest, ClosingPunctuationNeverStartsAWrappedLine) {
    // The width fits the first five characters exactly: the mark would come first on the second line.
    const float five = Label::createWithSystemFont("一二三四五", "Arial", 16)->getContentSize().width;
    for (const char* mark : {"。", "，", "、", "！", "？", "）", "」", "》", "”"}) {
        SCOPED_TRACE(mark);
        const std::string text = std::string("一二三四五") + mark + "六七";
        Label* l = Label::createWithSystemFont(text, "Arial", 16);
        // The extra point keeps rounding from pushing out the fifth character. A split by width
        // alone would give five characters and then the mark with two more; moving the fifth down
        // with its mark gives four and four.
        l->setWidth(five + 1);
        ASSERT_EQ(l->getLines().size(), 2u);
        EXPECT_EQ(l->getLines()[0], "一二三四");
        EXPECT_EQ(l->getLines()[1], std::string("五") + mark + "六七") << "the mark stays with its character";
    }
    // A mark that cannot go anywhere else still gets its line.
    Label* alone = Label::createWithSystemFont("。。。。。。。。", "Arial", 16);
    // Eight marks do not fit in the width of five characters, so some line has to start with a
    // mark. The joined lines then show that the rule neither drops a mark nor stops the wrapping.
    alone->setWidth(five);
    std::string joined;
    for (const std::string& line : alone->getLines())
        joined += line;
    EXPECT_GE(alone->getLines().size(), 2u);
    EXPECT_EQ(joined, "。。。。。。。。");
}

TEST_F(LabelTest, AWrappedParagraphNeverEndsWithOneCharacterAlone) {
    auto width = [](const std::string& text, float size) {
        return Label::createWithSystemFont(text, "Arial", size)->getContentSize().width;
    };
    // Counts characters through a label because std::string::size() counts bytes, and each of
    // these Chinese characters takes three in UTF-8.
    auto characters = [](const std::string& line) {
        return Label::createWithSystemFont(line, "Arial", 16)->getStringLength();
    };
    // In the first case ten characters meet a width for nine: a greedy split gives 9 + 1, while a
    // last line of at least 4 allows 6 + 4 or 5 + 5. The third has 19 characters at nine a line,
    // greedily 9 + 9 + 1; three lines are needed anyway, so evening them out must not add a
    // fourth. The last case splits 8 + 2 and may stay so, hence its minimum of 2.
    struct Case {
        std::string text;
        float size, width;
        size_t lines;
        int shortestLast; // characters the last line holds at least
    } cases[] = {
        // Widths that leave the last character (with its closing mark) alone after a greedy split.
        {"一二三四五六七八九十", 16, width("一二三四五六七八九", 16) + 1, 2, 4},
        {"一二三四五六七八九十。", 16, width("一二三四五六七八九十", 16) + 1, 2, 4},
        {"一二三四五六七八九十一二三四五六七八九", 16, width("一二三四五六七八九", 16) + 1, 3, 4},
        // Popup texts in the popups' own boxes.
        {"昵称中请不要输入空格字符,请重新输入", 28, 465, 2, 4},
        {"用户名或密码长度超过32位，请重新输入", 28, 465, 2, 2},
        {"两次输入的密码不一致,请重新输入", 28, 410, 2, 4},
        // A last line of more than one character keeps the greedy split.
        {"一二三四五六七八九十", 16, width("一二三四五六七八", 16) + 1, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Only the width limits the text here; with a height of 0 the lines may run on, as the
        // expected two or three show.
        Label* l =
            Label::createWithSystemFont(c.text, "Arial", c.size, Size(c.width, 0), TextHAlignment::CENTER);
        ASSERT_EQ(l->getLines().size(), c.lines);
        EXPECT_GE(characters(l->getLines().back()), c.shortestLast);
        std::string joined;
        for (const std::string& line : l->getLines()) {
            // Moving characters down makes later lines longer, so each line is measured again by
            // itself against the wrap width.
            EXPECT_LE(width(line, c.size), c.width) << line;
            joined += line;
        }
        // None of the texts holds a space, so the joined lines must equal the input byte for byte.
        EXPECT_EQ(joined, c.text);
    }
    // The 8 + 2 case again, now checking the exact first line: two characters at the end are
    // enough to leave the split alone.
    Label* greedy = Label::createWithSystemFont("一二三四五六七八九十", "Arial", 16);
    greedy->setWidth(width("一二三四五六七八", 16) + 1);
    EXPECT_EQ(greedy->getLines()[0], "一二三四五六七八");
}

TEST_F(LabelTest, EllipsisShowsTheStartOfALongTextInsideItsBox) {
    const std::string ellipsis = "…";
    for (const std::string& text :
         {std::string("averyveryverylongnicknameindeed"), std::string("海豚玩家的一个非常非常长的昵称"),
          std::string("🐟fish 鱼 long name with spaces and more")}) {
        SCOPED_TRACE(text);
        Label* l = Label::createWithSystemFont(text, "Arial-BoldMT", 18, Size(160, 22),
                                               TextHAlignment::CENTER, TextVAlignment::CENTER);
        l->setEllipsis(true);
        ASSERT_EQ(l->getLines().size(), 1u);
        const std::string& line = l->getLines()[0];
        // Guards the subtraction below: the sizes are unsigned, so a line shorter than the mark
        // would wrap round to a huge offset and make substr throw.
        ASSERT_GT(line.size(), ellipsis.size());
        ASSERT_EQ(line.substr(line.size() - ellipsis.size()), ellipsis);
        const std::string start = line.substr(0, line.size() - ellipsis.size());
        // Searching backwards from position 0 can match only at 0, which makes this a test that
        // the line begins the way the text does.
        EXPECT_EQ(text.rfind(start, 0), 0u) << line << " is not the text's start";
        // Six bytes, not characters: six Latin letters or two Chinese ones. It rules out a line
        // cut down to almost nothing but the mark.
        EXPECT_GE(start.size(), 6u);
        // Measured without a box, so the width is that of the shortened text and its mark, not the
        // 160 the box would report.
        EXPECT_LE(Label::createWithSystemFont(line, "Arial-BoldMT", 18)->getContentSize().width, 160) << line;
        // Its ink stays inside the box.
        Texture2D* t = l->getRenderedTexture();
        ASSERT_NE(t, nullptr);
        EXPECT_GE(inkColumns(t).first, 0);
        EXPECT_LT(inkColumns(t).second, 160);
    }
    Label* shortName = Label::createWithSystemFont("游客100019", "Arial-BoldMT", 18, Size(160, 22));
    // Text that already fits must come back whole, without a mark.
    shortName->setEllipsis(true);
    EXPECT_EQ(shortName->getLines(), std::vector<std::string>{"游客100019"});
    Label* lines = Label::createWithSystemFont("first\nsecond", "Arial", 18, Size(160, 0));
    lines->setEllipsis(true);
    // At a line break the first line stays and the rest goes, with no mark added, although text
    // was left out.
    EXPECT_EQ(lines->getLines(), std::vector<std::string>{"first"});
}

TEST_F(LabelTest, CharactersTheFontLacksComeFromAFallbackFontThatHasThem) {
    // The path that the name itself resolves to. Characters this font has must give the same path
    // below, and the three symbols must give another.
    const std::string own = Label::resolveSystemFont("Arial-BoldMT");
    ASSERT_FALSE(own.empty());
    for (uint32_t cp : {0x1F41Fu /* fish */, 0x1F600u /* grin */, 0x2764u /* heart */}) {
        SCOPED_TRACE(cp);
        const std::string path = Label::resolveFontFor("Arial-BoldMT", cp);
        ASSERT_FALSE(path.empty());
        EXPECT_NE(path, own);
        // TTF_OpenFont needs SDL_ttf running, and this test does not start it itself.
        ASSERT_TRUE(TTF_WasInit());
        TTF_Font* f = TTF_OpenFont(path.c_str(), 16);
        ASSERT_NE(f, nullptr) << path;
        // The 32-bit query is needed because 0x1F41F does not fit the 16-bit character of
        // TTF_GlyphIsProvided.
        EXPECT_TRUE(TTF_GlyphIsProvided32(f, cp)) << path;
        TTF_CloseFont(f);
    }
    for (uint32_t cp : {uint32_t('A'), 0x4E2Du /* 中 */})
        EXPECT_EQ(Label::resolveFontFor("Arial-BoldMT", cp), own);
    // A mixed line measures and draws each character in its own font, on one line.
    auto wide = [](const std::string& text) {
        return Label::createWithSystemFont(text, "Arial", 20)->getContentSize().width;
    };
    // The parts are measured separately, so rounding and spacing between neighbours may add up;
    // two points cover that.
    EXPECT_NEAR(wide("鱼🐟A"), wide("鱼") + wide("🐟") + wide("A"), 2);
    // The three extra bytes are U+FE0F, the variation selector that asks for the emoji form. It
    // has no picture of its own and must add no width.
    EXPECT_FLOAT_EQ(wide("❤\xEF\xB8\x8F"), wide("❤"));
    Label* fish = Label::createWithSystemFont("🐟", "Arial", 40);
    Label* nothing = Label::createWithSystemFont("\xF4\x8F\xBF\xBD", "Arial", 40); // U+10FFFD: no font has it
    Texture2D* a = fish->getRenderedTexture();
    Texture2D* b = nothing->getRenderedTexture();
    ASSERT_TRUE(a && b);
    EXPECT_GT(inkColumns(a).second - inkColumns(a).first, 20);
    EXPECT_NE(a->getPixels(), b->getPixels()) << "the fish is drawn, not the empty box";
}

TEST_F(LabelTest, WrapWidthBreaksLinesAtSpacesOrBetweenChineseCharacters) {
    // The line counts are lower limits, because the exact number depends on the resolved font. The
    // last text has no space at all and must still be broken inside the word.
    struct Case {
        const char* text;
        float width;
        size_t minLines;
    } cases[] = {
        {"the quick brown fox jumps over the lazy dog again and again", 120, 3},
        {"恭喜你捕中了补给箱，获得很多很多的金币和奖励", 100, 3},
        {"mixed 中文 and english words 在一起", 90, 2},
        {"averyveryverylongwordwithoutanyspaceatall", 60, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Label* l = Label::createWithSystemFont(c.text, "Arial", 16);
        float oneLine = l->getContentSize().width;
        l->setWidth(c.width);
        // A wrapped label reports its wrap width, not the width of its longest line.
        EXPECT_EQ(l->getContentSize().width, c.width);
        EXPECT_GE(l->getLines().size(), c.minLines);
        std::string joined;
        for (const std::string& line : l->getLines()) {
            EXPECT_FALSE(line.empty());
            EXPECT_NE(line.front(), ' ');
            EXPECT_NE(line.back(), ' ');
            Label* probe = Label::createWithSystemFont(line, "Arial", 16);
            // Each line is measured alone in an unwrapped label; half a point allows for rounding.
            EXPECT_LE(probe->getContentSize().width, c.width + 0.5f) << line;
            joined += line;
        }
        std::string noSpaces = c.text;
        // Spaces at the breaks are left out of the lines, so both sides are compared without
        // spaces.
        std::erase(noSpaces, ' ');
        std::erase(joined, ' ');
        EXPECT_EQ(joined, noSpaces); // nothing lost or repeated
        EXPECT_FLOAT_EQ(l->getContentSize().height, l->getLineHeight() * float(l->getLines().size()));
        // A width of 0 turns wrapping off again, and the label must return to the size it had
        // before.
        l->setWidth(0);
        EXPECT_FLOAT_EQ(l->getContentSize().width, oneLine);
    }
    Label* words = Label::createWithSystemFont("alpha beta gamma", "Arial", 16);
    float alphaBeta = Label::createWithSystemFont("alpha beta", "Arial", 16)->getContentSize().width;
    // Two points of slack admit "alpha beta" but not the next word. The expected first line has no
    // space at its end.
    words->setWidth(alphaBeta + 2);
    ASSERT_EQ(words->getLines().size(), 2u);
    EXPECT_EQ(words->getLines()[0], "alpha beta");
    Label* newlines = Label::createWithSystemFont("one\ntwo\n\nfour", "Arial", 16);
    // The empty line between the two breaks counts: "one", "two", "" and "four".
    EXPECT_EQ(newlines->getLines().size(), 4u);
}

TEST_F(LabelTest, BoxDimensionsAndAlignmentPlaceTheText) {
    // Two Chinese characters of about 20 points and two Latin letters of about 10 make a text near
    // 60 wide. Centred in 200 it starts at about 70 and right-aligned at about 140, so the ranges
    // leave room for different fonts.
    struct Case {
        TextHAlignment h;
        TextVAlignment v;
        int inkLeftMin, inkLeftMax; // where the ink starts in a 200 wide box
        int inkTopMin, inkTopMax;   // and in a 100 high box
    } cases[] = {
        {TextHAlignment::LEFT, TextVAlignment::TOP, 0, 4, 0, 10},
        {TextHAlignment::CENTER, TextVAlignment::CENTER, 60, 80, 35, 50},
        {TextHAlignment::RIGHT, TextVAlignment::BOTTOM, 125, 150, 70, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.h));
        Label* l = Label::createWithSystemFont("中文ab", "Arial", 20, Size(200, 100), c.h, c.v);
        EXPECT_EQ(l->getContentSize(), Size(200, 100));
        Texture2D* t = l->getRenderedTexture();
        ASSERT_NE(t, nullptr);
        // The texture covers the whole box at one pixel per point, so ink columns and rows can be
        // read as positions in the box.
        EXPECT_EQ(t->getPixelsWide(), 200);
        auto [left, right] = inkColumns(t);
        auto [top, bottom] = inkRows(t);
        EXPECT_GE(left, c.inkLeftMin);
        EXPECT_LE(left, c.inkLeftMax);
        EXPECT_GE(top, c.inkTopMin);
        EXPECT_LE(top, c.inkTopMax);
        (void)right;
        (void)bottom;
    }
}

TEST_F(LabelTest, SetStringAndColourAreLiveAndDrawnInTheTextColour) {
    Label* l = Label::createWithSystemFont("1", "Arial", 20);
    float w1 = l->getContentSize().width;
    l->setString("1234567");
    // Seven digits would be about seven times as wide as one; four times is a loose limit that
    // still shows the label was measured again.
    EXPECT_GT(l->getContentSize().width, w1 * 4);
    EXPECT_EQ(l->getString(), "1234567");
    EXPECT_EQ(l->getStringLength(), 7);
    // An empty label has no size and no texture, so code that uses the texture has to expect null.
    l->setString("");
    EXPECT_EQ(l->getContentSize(), Size(0, 0));
    EXPECT_EQ(l->getRenderedTexture(), nullptr);

    Label* red = Label::createWithSystemFont("■■", "Arial", 30);
    red->setTextColor(Color4B(255, 0, 0, 255));
    // With its anchor at the corner and its position at the origin, the label fills the image made
    // to its size.
    red->setAnchorPoint(Vec2());
    Size s = red->getContentSize();
    // Opaque black behind the text keeps the check clean: a smoothed edge mixes red with black and
    // raises neither green nor blue.
    Image* img = render(red, int(s.width), int(s.height), Color4B(0, 0, 0, 255));
    int redPixels = 0, otherInk = 0;
    for (int y = 0; y < img->getHeight(); ++y)
        for (int x = 0; x < img->getWidth(); ++x) {
            auto p = drawtest::pixel(img, x, y);
            if (p.r > 200 && p.g < 30 && p.b < 30) ++redPixels;
            if (p.g > 60 || p.b > 60) ++otherInk;
        }
    EXPECT_GT(redPixels, 50);
    EXPECT_EQ(otherInk, 0);
}

TEST_F(LabelTest, TtfFilesAndMissingFonts) {
    std::string wqy = Label::resolveSystemFont("Arial");
    ASSERT_FALSE(wqy.empty());
    Label* file = Label::createWithTTF("你好", wqy, 24);
    EXPECT_EQ(file->getResolvedFontPath(), wqy);
    EXPECT_GT(file->getContentSize().width, 30);

    // Emptying the log first ties the warning to the call that follows; the broken file below is
    // handled the same way.
    clearLog();
    Label* missing = Label::createWithTTF("你好", "fonts/missing.ttf", 24);
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(logged(eng::Warn, "Label", "fonts/missing.ttf"));
    EXPECT_GT(missing->getContentSize().width, 30); // still shows, in the system font

    // This file exists but cannot be read as a font. Unlike the missing one it gets no system font
    // instead: the label stays valid with zero size and no texture.
    std::string broken = tempDir() + "broken.ttf";
    FileUtils::getInstance()->writeStringToFile("not a font at all", broken);
    clearLog();
    Label* bad = Label::createWithTTF("你好", broken, 24);
    ASSERT_NE(bad, nullptr);
    EXPECT_TRUE(logged(eng::Warn, "Label", "broken.ttf"));
    EXPECT_EQ(bad->getContentSize(), Size(0, 0));
    EXPECT_EQ(bad->getRenderedTexture(), nullptr);
}

TEST_F(LabelTest, DigitPicturesMapCharactersToGlyphCells) {
    // Cells are 10 x 13 and the first belongs to '0', so a character's cell is its code minus that
    // of '0'. Until a string is set the label has no size.
    Label* l = Label::createWithCharMap("digits.png", 10, 13, '0');
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->getContentSize(), Size(0, 0));
    l->setString("12:5;");
    EXPECT_EQ(l->getContentSize(), Size(50, 13));
    l->setAnchorPoint(Vec2());
    Image* img = render(l, 50, 13);
    // Cell g of the picture is red 20g + 10; ':' and ';' are the 11th and 12th glyphs.
    int expected[] = {1, 2, 10, 5, 11};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Samples the middle of each cell. For i = 2 the character is ':', code 58 - 48 = cell 10,
        // so x = 25 must show red 20 * 10 + 10 = 210.
        EXPECT_LE(drawtest::diff(drawtest::pixel(img, i * 10 + 5, 6), {20 * expected[i] + 10, 200, 50, 255}),
                  2);
    }
    // Outside the picture's glyphs: a gap, the rest still in place.
    l->setString("1A2");
    EXPECT_EQ(l->getContentSize(), Size(30, 13));
    Image* gap = render(l, 30, 13);
    // 'A' would be cell 65 - 48 = 17, outside the picture. It still takes 10 points of width but
    // draws nothing, so the clear background shows at x = 15 and the '2' stays at x = 25.
    EXPECT_EQ(drawtest::pixel(gap, 15, 6).a, 0);
    EXPECT_LE(drawtest::diff(drawtest::pixel(gap, 25, 6), {50, 200, 50, 255}), 2);

    // Centred in a box, the way the bottom bar shows its figures.
    Label* boxed = Label::createWithCharMap("digits.png", 10, 13, '0');
    boxed->setDimensions(170, 25);
    boxed->setAlignment(TextHAlignment::CENTER, TextVAlignment::CENTER);
    boxed->setString("123");
    // The box sets the size, not the 30 x 13 that three glyphs would take.
    EXPECT_EQ(boxed->getContentSize(), Size(170, 25));

    clearLog();
    Label* none = Label::createWithCharMap("room_res/num_missing.png", 14, 20, '0');
    ASSERT_NE(none, nullptr);
    none->setString("12345");
    EXPECT_TRUE(logged(eng::Warn, "Label", "num_missing.png"));
    EXPECT_EQ(none->getContentSize(), Size(0, 0));
    // The label has no size to draw at, so a small fixed target is used; drawing it must do no
    // harm even with a string set.
    EXPECT_NE(render(none, 4, 4), nullptr);
}

TEST_F(LabelTest, DigitPicturesFittedToABoxFillItsHeightWithinItsWidth) {
    // The scale is the smaller of 30 / 13 and 170 / (10 * characters). Seven digits at 2.31 are
    // about 162 wide and still fit; twelve would be about 277, so the width decides and gives 170
    // / 120, or 1.42, with glyphs about 18 high.
    struct Case {
        const char* text;
        float scale; // 10 x 13 glyphs in a 170 x 30 box
    } cases[] = {
        {"5", 30.f / 13}, {"5000", 30.f / 13}, {"1234567", 30.f / 13}, {"123456789012", 170.f / 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Label* l = Label::createWithCharMap("digits.png", 10, 13, '0');
        // The box comes before the string, so the scale has to be worked out again when the text
        // changes.
        l->fitToBox(Size(170, 30));
        l->setString(c.text);
        EXPECT_EQ(l->getContentSize(), Size(170, 30));
        EXPECT_FLOAT_EQ(l->getGlyphScale(), c.scale);
        // The hundredth allows for float rounding where the text fills the whole width.
        EXPECT_LE(l->getTextWidth(), 170.01f);
        l->setAnchorPoint(Vec2());
        Image* img = render(l, 170, 30);
        int left = 170, right = -1, top = 30, bottom = -1;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 170; ++x)
                if (drawtest::pixel(img, x, y).a > 128) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        // The test picture's cells are solid: the ink is the glyphs' own rectangle, centred.
        EXPECT_NEAR(right - left + 1, l->getTextWidth(), 1.5f);
        // right is the last inked column, so right + 1 is the outer edge. Ink over columns 0 to
        // 169 has its centre at 170 / 2 = 85.
        EXPECT_NEAR((left + right + 1) / 2.f, 85, 1.5f);
        EXPECT_NEAR(bottom - top + 1, 13 * c.scale, 1.5f);
    }
    // Without a box the glyphs keep their size.
    Label* plain = Label::createWithCharMap("digits.png", 10, 13, '0');
    // Fitting is switched on but no dimensions are given, so there is nothing to scale to: two
    // glyphs stay 20 x 13.
    plain->setFitToBox(true);
    plain->setString("12");
    EXPECT_EQ(plain->getContentSize(), Size(20, 13));
    EXPECT_FLOAT_EQ(plain->getGlyphScale(), 1);
}

} // namespace
