#include "DrawFixture.h"

using namespace eng;
using drawtest::DrawFixture;

namespace {

struct Box : TextInputDelegate {
    std::string text;
    int returns = 0, detaches = 0;
    void insertText(const std::string& utf8) override { text += utf8; }
    void deleteBackward() override {
        // Whole characters, not bytes.
        while (!text.empty() && (static_cast<unsigned char>(text.back()) & 0xC0) == 0x80)
            text.pop_back();
        if (!text.empty()) text.pop_back();
    }
    void returnPressed() override { ++returns; }
    void detachedFromTextInput() override { ++detaches; }
};

class TextInputTest : public DrawFixture {};

TEST_F(TextInputTest, TypedTextReachesOnlyTheAttachedBox) {
    TextInput* in = TextInput::getInstance();
    Box a, b;
    in->insertText("lost"); // nobody listens
    in->attach(&a);
    EXPECT_TRUE(in->isActive());
    in->insertText("你好");
    in->insertText("x");
    in->deleteBackward();
    in->returnPressed();
    EXPECT_EQ(a.text, "你好");
    EXPECT_EQ(a.returns, 1);
    in->attach(&b); // the first one is told it lost the input
    EXPECT_EQ(a.detaches, 1);
    in->insertText("1");
    EXPECT_EQ(a.text, "你好");
    EXPECT_EQ(b.text, "1");
    in->detach(&a); // not the receiver: no effect
    EXPECT_EQ(in->getDelegate(), &b);
    in->detach(&b);
    EXPECT_FALSE(in->isActive());
    {
        Box gone;
        in->attach(&gone);
    } // a delegate destroyed while attached detaches itself
    EXPECT_EQ(in->getDelegate(), nullptr);
    in->insertText("safe");
}

} // namespace
