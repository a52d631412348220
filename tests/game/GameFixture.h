// The fishing game's tests over the generated art: the art folder as the search path, the session's
// seat and the game state emptied between tests.
#pragma once

#include "support/EngineFixture.h"

namespace gametest {

class GameTest : public test::EngineFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Empties the session's user table.
    static void clearUsers();

private:
    std::vector<std::string> _savedPaths;
};

} // namespace gametest
