/*
 * Drives edit boxes in a running scene and checks the text they keep, the text they display and
 * what their delegate is told. Input comes either through taps and the shared TextInput, as from a
 * player, or through calls on the box itself such as typeText. Boxes from makeBox report to the
 * fixture's one Recorder, whose list holds the notifications in order; a test clears it when
 * earlier ones do not matter. Each test gets a fresh fixture, and with it an empty list.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/ui/Utf8Text.h"

using namespace eng;
using namespace eng::ui;

namespace test {
namespace {

// Records what the delegate hears, as short strings.
struct Recorder : EditBoxDelegate {
    std::vector<std::string> heard;
    // Optional hook that runs inside the change notification, so a test can alter the box while
    // the box is still telling its delegate.
    std::function<void(EditBox*, const std::string&)> onChange;
    void editBoxEditingDidBegin(EditBox*) override { heard.push_back("begin"); }
    void editBoxTextChanged(EditBox* box, const std::string& text) override {
        heard.push_back("changed:" + text);
        // The event is recorded before the hook runs, so anything the hook causes comes later in
        // the list.
        if (onChange) onChange(box, text);
    }
    void editBoxEditingDidEnd(EditBox*) override { heard.push_back("end"); }
    void editBoxReturn(EditBox*) override { heard.push_back("return"); }
};

class EditBoxTest : public UiFixture {
protected:
    // The box is added straight to the running scene with the shared recorder as its delegate; a
    // test that needs another parent or delegate changes that afterwards.
    EditBox* makeBox(const Vec2& at = Vec2(500, 300)) {
        // A scene is started only when none runs, so several boxes made in one test end up in the
        // same scene.
        if (!Director::getInstance()->getRunningScene()) runScene();
        auto* box = EditBox::create(Size(240, 56), picture("frame.png", 60, 30));
        box->setPosition(at);
        box->setDelegate(&recorder);
        Director::getInstance()->getRunningScene()->addChild(box);
        return box;
    }
    Recorder recorder;
};

// Follows one session from tap to return. Each insert or delete gives one change event carrying
// the whole text, so inserting "ab" in one call reports once, not per letter.
TEST_F(EditBoxTest, TouchOpensTypingReturnCloses_DelegateInOrder) {
    EditBox* box = makeBox();
    EXPECT_FALSE(box->isEditing());
    tap(Vec2(500, 300));
    ASSERT_TRUE(box->isEditing());
    // TextInput is shared by all boxes; its delegate shows which box gets the typed characters.
    EXPECT_EQ(TextInput::getInstance()->getDelegate(), box);
    // What the window backend delivers.
    TextInput::getInstance()->insertText("ab");
    TextInput::getInstance()->insertText("你");
    // Removes the whole character, though it is three bytes in UTF-8: "ab你" goes back to "ab" and
    // not to a broken sequence.
    TextInput::getInstance()->deleteBackward();
    TextInput::getInstance()->returnPressed();
    EXPECT_FALSE(box->isEditing());
    EXPECT_FALSE(TextInput::getInstance()->isActive());
    EXPECT_EQ(box->getText(), "ab");
    // Return closes the box, and the delegate hears "end" before "return".
    const std::vector<std::string> expected = {"begin",      "changed:ab", "changed:ab你",
                                               "changed:ab", "end",        "return"};
    EXPECT_EQ(recorder.heard, expected);
}

TEST_F(EditBoxTest, TouchElsewhereOrAnotherBoxEndsEditingWithoutReturn) {
    EditBox* first = makeBox(Vec2(500, 300));
    Recorder other;
    EditBox* second = makeBox(Vec2(500, 150));
    // makeBox gave the second box the shared recorder too; with its own, each list holds the
    // events of one box only.
    second->setDelegate(&other);

    tap(Vec2(500, 300));
    ASSERT_TRUE(first->isEditing());
    // One tap does both jobs: it ends the first box and opens the second.
    tap(Vec2(500, 150));
    EXPECT_FALSE(first->isEditing());
    EXPECT_TRUE(second->isEditing());
    EXPECT_EQ(recorder.heard, (std::vector<std::string>{"begin", "end"}));

    // This point lies on neither box, so nothing new opens and the second box just ends.
    tap(Vec2(100, 600));
    EXPECT_FALSE(second->isEditing());
    EXPECT_EQ(other.heard, (std::vector<std::string>{"begin", "end"}));
}

// Tab goes on in reading order within the box's own form (not to a box elsewhere), the last box back
// to the first, past boxes that take no touches; the box left hears its end without a return.
TEST_F(EditBoxTest, TabMovesToTheNextBoxOfItsForm) {
    runScene();
    Node* form = Node::create();
    Node* elsewhere = Node::create();
    Director::getInstance()->getRunningScene()->addChild(form);
    Director::getInstance()->getRunningScene()->addChild(elsewhere);
    // makeBox has already put the box under the scene, so it is taken out there before it joins
    // the wanted parent.
    auto boxAt = [&](Node* parent, const Vec2& at) {
        EditBox* box = makeBox(at);
        box->removeFromParent();
        parent->addChild(box);
        return box;
    };
    // Added out of reading order; the middle row has two boxes, one of them a little lower.
    EditBox* bottom = boxAt(form, Vec2(300, 100));
    EditBox* right = boxAt(form, Vec2(700, 297));
    EditBox* top = boxAt(form, Vec2(300, 500));
    EditBox* left = boxAt(form, Vec2(300, 300));
    EditBox* hidden = boxAt(form, Vec2(300, 200));
    hidden->setVisible(false);
    // Its height lies between the top box and the middle row, so an order that ignored the form
    // would visit it right after the top box.
    EditBox* other = boxAt(elsewhere, Vec2(300, 400));

    top->openKeyboard();
    // Drops the "begin" of opening the top box; the count below then covers the tabs alone.
    recorder.heard.clear();
    std::vector<EditBox*> visited;
    // Four boxes can be visited, so five tabs pass the wrap from the bottom box to the top one and
    // take one step more.
    for (int i = 0; i < 5; ++i) {
        TextInput::getInstance()->tabPressed();
        // Each box that is editing is noted, so two open at once, or none, would also make the
        // list differ.
        for (EditBox* b : {top, left, right, bottom, hidden, other})
            if (b->isEditing()) visited.push_back(b);
    }
    EXPECT_EQ(visited, (std::vector<EditBox*>{left, right, bottom, top, left}));
    EXPECT_EQ(std::count(recorder.heard.begin(), recorder.heard.end(), "return"), 0);
    // Once visible, the box at y = 200 takes its place between the middle row and the bottom box
    // at y = 100.
    hidden->setVisible(true);
    EXPECT_EQ(left->nextBox(), right);
    EXPECT_EQ(right->nextBox(), hidden);
    EXPECT_NE(other->nextBox(), nullptr) << "alone in its part, it looks further out";
}

TEST_F(EditBoxTest, MaxLengthCountsCharactersNotBytes) {
    struct Case {
        const char* name;
        int maxLength;
        std::vector<std::string> typed;
        std::string text;
    };
    // A piece that does not fit whole is cut, not refused: after "a" and "你好" three of four places
    // are taken, so "bc" adds only "b". A limit of 0 means no limit. The malformed bytes are
    // written as two literals because a "b" right after \xfe would be read as another hex digit;
    // \xe4\xbd is a three-byte character without its last byte.
    const std::vector<Case> cases = {
        {"ascii", 5, {"abcdefg"}, "abcde"},
        {"chinese", 3, {"你好世界"}, "你好世"},
        {"mixed, in pieces", 4, {"a", "你好", "bc"}, "a你好b"},
        {"emoji counts one", 2, {"😀😀😀"}, "😀😀"},
        {"no limit", 0, {"一二三四五六七八九十"}, "一二三四五六七八九十"},
        {"malformed bytes dropped",
         4,
         {"a\xff\xfe"
          "b\xe4\xbd"},
         "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        runScene();
        EditBox* box = makeBox();
        // ANY lets letters, Chinese and emoji through, so what is missing from the result was cut
        // by the length or dropped as malformed.
        box->setInputMode(EditBox::InputMode::ANY);
        box->setMaxLength(c.maxLength);
        for (const auto& t : c.typed)
            box->typeText(t);
        EXPECT_EQ(box->getText(), c.text);
        // Ends editing before the next round replaces the scene, so no round starts with an open
        // box.
        box->closeKeyboard();
    }
    // One, three and four bytes: eight bytes in all, but three characters.
    EXPECT_EQ(utf8::length("a你😀"), 3u);
}

// A character refused for length leaves the text as it was, so there is no change event. The limit
// holds for setText as well, which keeps the first characters.
TEST_F(EditBoxTest, FullBoxTellsNothingMore) {
    EditBox* box = makeBox();
    box->setMaxLength(2);
    box->typeText("ab");
    recorder.heard.clear();
    box->typeText("c");
    EXPECT_TRUE(recorder.heard.empty());
    box->setText("xyz");
    EXPECT_EQ(box->getText(), "xy");
}

TEST_F(EditBoxTest, InputModeFiltersTypedCharacters) {
    struct Case {
        EditBox::InputMode mode;
        const char* typed;
        const char* text;
    };
    // Filtering goes character by character and keeps what fits. In "1.2.3x" the first dot stays,
    // the second and the "x" go, leaving "1.23". ANY still drops the line break and the tab.
    const Case cases[] = {
        {EditBox::InputMode::NUMERIC, "12a3.4-5", "12345"},
        {EditBox::InputMode::DECIMAL, "1.2.3x", "1.23"},
        {EditBox::InputMode::PHONE_NUMBER, "+86 (10) 5a", "+86 (10) 5"},
        {EditBox::InputMode::ANY, "ab 1\n\t.", "ab 1."},
        {EditBox::InputMode::SINGLE_LINE, "中文abc", "中文abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        runScene();
        EditBox* box = makeBox();
        box->setInputMode(c.mode);
        box->typeText(c.typed);
        EXPECT_EQ(box->getText(), c.text);
        box->closeKeyboard();
    }
}

TEST_F(EditBoxTest, NumericBoxTellsNothingForRejectedLetters) {
    EditBox* box = makeBox();
    box->setInputMode(EditBox::InputMode::NUMERIC);
    box->typeText("x");
    EXPECT_EQ(box->getText(), "");
    // typeText opens the box by itself, which gives the "begin"; the rejected letter adds nothing.
    EXPECT_EQ(recorder.heard, (std::vector<std::string>{"begin"}));
}

// The mask has one star per character, so "ab你3" shows four stars though it is six bytes long.
// Changing the flag redraws the label at once, with no new text needed.
TEST_F(EditBoxTest, PasswordShowsMaskButKeepsClearText) {
    EditBox* box = makeBox();
    box->setInputFlag(EditBox::InputFlag::PASSWORD);
    box->typeText("ab你3");
    EXPECT_EQ(box->getText(), "ab你3");
    EXPECT_EQ(box->getDisplayedText(), "****");
    EXPECT_EQ(box->getTextLabel()->getString(), "****");
    box->pressBackspace();
    EXPECT_EQ(box->getTextLabel()->getString(), "***");
    box->setText("secret");
    EXPECT_EQ(box->getTextLabel()->getString(), "******");
    box->setInputFlag(EditBox::InputFlag::SENSITIVE);
    EXPECT_EQ(box->getTextLabel()->getString(), "secret");
}

TEST_F(EditBoxTest, LongMaskShowsOnlyTheWholeStarsThatFitInTheBox) {
    struct Case {
        const char* what;
        float boxWidth, fontSize;
        std::string text;
        bool typed; // typed (and still editing) rather than set, as a remembered password is
    };
    const Case cases[] = {
        {"a short password shows every star", 240, 26, "secret12", false},
        {"a remembered digest of 32 characters", 240, 26, std::string(32, 'A'), false},
        {"a long typed password while typing", 240, 26, std::string(40, 'p'), true},
        {"Chinese characters are one star each", 240, 26, "密码密码密码密码密码密码密码密码密码密码", false},
        {"a wide box", 461, 28, std::string(32, 'A'), false},
        {"a big font", 160, 40, std::string(20, 'x'), false},
        {"a box too narrow for one star", 12, 26, "abc", false},
    };
    for (const Case& c : cases) {
        runScene();
        auto* box = EditBox::create(Size(c.boxWidth, 56), picture("frame.png", 60, 30));
        box->setPosition(Vec2(500, 300));
        box->setFontSize(c.fontSize);
        box->setInputFlag(EditBox::InputFlag::PASSWORD);
        Director::getInstance()->getRunningScene()->addChild(box);
        if (c.typed)
            box->typeText(c.text);
        else
            box->setText(c.text);
        step();
        EXPECT_EQ(box->getText(), c.text) << c.what;

        Label* shown = box->getTextLabel();
        // The label's position is relative to its parent, so the room is measured there and not
        // from the box's own size.
        const float room = shown->getParent()->getContentSize().width;
        // Stars are one byte each, so the byte count is the number of stars; the next check makes
        // sure nothing else is in the string.
        const size_t stars = shown->getString().size();
        EXPECT_EQ(shown->getString(), std::string(stars, '*')) << c.what;
        EXPECT_EQ(box->getDisplayedText(), shown->getString()) << c.what;
        // Inside the box from its first star to the caret behind the last one.
        const float left = shown->getPositionX();
        const float right = left + shown->getContentSize().width;
        EXPECT_GE(left, 0) << c.what;
        // The 3 points are kept for the caret. The lower bound of 0 covers a parent narrower than
        // that, where only an empty mask passes.
        EXPECT_LE(right, std::max(0.f, room - 3)) << c.what;
        // As many as fit: every character when they do, else one more would not.
        const size_t characters = utf8::length(c.text);
        if (stars < characters) {
            // Measures a mask one star longer in the same font: if that fitted too, the box would
            // be showing fewer stars than it could.
            Label* probe = Label::createWithSystemFont(std::string(stars + 1, '*'), box->getFontName(),
                                                       box->getFontSize());
            EXPECT_GT(probe->getContentSize().width + 3, room) << c.what;
        } else {
            EXPECT_EQ(stars, characters) << c.what;
        }
    }
}

TEST_F(EditBoxTest, PlaceholderShowsOnlyWhileEmpty) {
    EditBox* box = makeBox();
    box->setPlaceHolder("6-32位英文或数字");
    box->setPlaceholderFontColor(Color3B::GRAY);
    EXPECT_TRUE(box->getPlaceholderLabel()->isVisible());
    EXPECT_EQ(box->getPlaceholderLabel()->getString(), "6-32位英文或数字");
    box->typeText("a");
    EXPECT_FALSE(box->getPlaceholderLabel()->isVisible());
    box->pressBackspace();
    EXPECT_TRUE(box->getPlaceholderLabel()->isVisible());
    box->setPlaceholderFont("Arial-BoldMT", 22);
    EXPECT_EQ(box->getPlaceholderLabel()->getString(), "6-32位英文或数字");
}

// An amount box that caps itself while the player types.
TEST_F(EditBoxTest, DelegateMayRewriteTheTextWhileTold) {
    EditBox* box = makeBox();
    box->setInputMode(EditBox::InputMode::NUMERIC);
    // The fourth digit makes "4999", which becomes "500", and the next makes "5001", which becomes
    // "500" again. The rewritten 500 is not above the cap, so the hook would not rewrite again if
    // setText were to notify. std::stoll throws on empty text, so this hook suits only a box that
    // is never emptied.
    recorder.onChange = [](EditBox* b, const std::string& text) {
        if (std::stoll(text) > 500) b->setText("500");
    };
    box->typeText("4");
    box->typeText("9");
    box->typeText("9");
    EXPECT_EQ(box->getText(), "499");
    box->typeText("9");
    EXPECT_EQ(box->getText(), "500");
    box->typeText("1");
    EXPECT_EQ(box->getText(), "500");
}

// Removal gives up the shared TextInput without an "end" to the delegate, unlike a tap elsewhere.
TEST_F(EditBoxTest, LeavingTheScreenEndsEditingQuietly) {
    EditBox* box = makeBox();
    box->typeText("a");
    recorder.heard.clear();
    box->removeFromParent();
    step();
    EXPECT_FALSE(TextInput::getInstance()->isActive());
    EXPECT_TRUE(recorder.heard.empty());
    // Typing after the box is gone reaches nobody.
    TextInput::getInstance()->insertText("b");
    TextInput::getInstance()->returnPressed();
}

// A tap on a disabled box does not even give a "begin".
TEST_F(EditBoxTest, DisabledBoxDoesNotOpen) {
    EditBox* box = makeBox();
    box->setEnabled(false);
    tap(Vec2(500, 300));
    EXPECT_FALSE(box->isEditing());
    EXPECT_TRUE(recorder.heard.empty());
}

} // namespace
} // namespace test
