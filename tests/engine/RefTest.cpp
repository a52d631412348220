#include "support/EngineFixture.h"

using namespace eng;

namespace {
class Probe : public Ref {
public:
    explicit Probe(int* deaths) : _deaths(deaths) {}
    ~Probe() override { ++*_deaths; }

private:
    int* _deaths;
};
} // namespace

using RefTest = test::EngineFixture;

TEST_F(RefTest, AutoreleasedObjectLivesUntilTheFrameEnds) {
    // The live count follows every object, with the debug check off as well (a soak counts on it).
    const size_t live = Ref::liveObjectCount();
    int deaths = 0;
    auto* kept = new Probe(&deaths);
    kept->autorelease();
    kept->retain();
    (new Probe(&deaths))->autorelease();
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(Ref::liveObjectCount(), live + 2);
    step();
    EXPECT_EQ(deaths, 1) << "the pool releases once after the frame";
    EXPECT_EQ(kept->getReferenceCount(), 1u);
    EXPECT_EQ(Ref::liveObjectCount(), live + 1);
    kept->release();
    EXPECT_EQ(deaths, 2);
    EXPECT_EQ(Ref::liveObjectCount(), live);
}

TEST_F(RefTest, OverReleaseIsReportedNotFreedTwice) {
    if (!Ref::debugCheck()) GTEST_SKIP() << "the over-release check is a debug-build feature";
    int deaths = 0;
    auto* p = new Probe(&deaths);
    p->autorelease();
    p->release(); // the pool's reference, given away by mistake
    // The pool held the only reference, so the probe is gone while the pool still lists it.
    ASSERT_EQ(deaths, 1);
    clearLog();
    step(); // the pool must report the dead object, not release it again
    EXPECT_TRUE(logged(eng::Warn, "AutoreleasePool", "released more often than retained"));
    EXPECT_EQ(deaths, 1);
}
