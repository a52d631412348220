// The game panels' tests: the game fixture with a silent audio backend, the player's own user record
// in the session's user table, and the panels found and pressed where the player sees them.
#pragma once

#include <string>

#include "../GameFixture.h"

class UserData;
namespace eng {
class NullAudio;
}

namespace gametest {

class PanelTest : public GameTest {
protected:
    static constexpr uint32_t kOwnUserID = 9001;

    void SetUp() override;
    void TearDown() override;

    // The player's own record in the user table, sitting on `chair` with `coins`.
    UserData* addOwnUser(uint16_t chair, int64_t coins);
    // A layer on a running scene to put the panels on, as the game scene would.
    eng::Node* host();

    // The picture a button shows as its normal picture, a sprite as its texture, is this one.
    static bool shows(eng::Node* node, const std::string& picture);

    eng::NullAudio* audio = nullptr;
};

} // namespace gametest
