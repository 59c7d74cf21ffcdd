#include "engine/core/idle.h"
#include "engine/core/sketch.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {
// A task that logs its runs; `budget` rounds of work, then it reports that it is done.
struct LoggedTask {
    IdleTask task;
    std::string name;
    int budget = 1000;
    std::vector<std::string>* log = nullptr;
    void (*during)(LoggedTask*) = nullptr; // something to do inside the callback
};

int Logged(IdleTask* task, int finish) {
    auto* t = reinterpret_cast<LoggedTask*>(task);
    t->log->push_back(t->name + (finish ? "!" : ""));
    if (t->during) t->during(t);
    return --t->budget > 0;
}

class IdleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Work the engine queued before (the menu refresh) runs out first, as between events.
        for (int i = 0; i < 100 && IdleTasksRun(); ++i) {
        }
        ASSERT_EQ(IdleTasksRun(), 0);
    }
    std::vector<std::string> log;
    std::vector<LoggedTask*> tasks;

    LoggedTask* Add(const std::string& name, int priority, int budget = 1000) {
        auto* t = new LoggedTask;
        t->name = name;
        t->budget = budget;
        t->log = &log;
        tasks.push_back(t);
        IdleTaskAdd(&t->task, Logged, priority);
        return t;
    }
    std::vector<std::string> Round() {
        log.clear();
        IdleTasksRun();
        return log;
    }
    void TearDown() override {
        for (LoggedTask* t : tasks) {
            IdleTaskRemove(&t->task);
            delete t;
        }
        EXPECT_EQ(IdleTasksRun(), 0);
    }
};

using Names = std::vector<std::string>;
} // namespace

TEST_F(IdleTest, QueueOrderAndRoundsByPriority) {
    Add("2", 2);
    LoggedTask* first20 = Add("20a", 20, 2);
    Add("0", 0);
    Add("20b", 20, 2);
    // Priority 0 first, then descending priority, newest first among equals; the 2 task waits.
    EXPECT_EQ(Round(), (Names{"0", "20b", "20a"}));
    EXPECT_EQ(first20->task.active, 1);
    // Both 20 tasks finish in this round and are removed at once.
    EXPECT_EQ(Round(), (Names{"0", "20b", "20a"}));
    EXPECT_EQ(first20->task.active, 0);
    EXPECT_EQ(Round(), (Names{"0", "2"}));
}

TEST_F(IdleTest, ReportsWhetherTasksRemain) {
    EXPECT_EQ(IdleTasksRun(), 0);
    Add("once", 5, 1);
    EXPECT_EQ(IdleTasksRun(), 0); // it ran and finished
    EXPECT_EQ(log, Names{"once"});
    Add("twice", 0, 2);
    EXPECT_EQ(IdleTasksRun(), 1);
    EXPECT_EQ(IdleTasksRun(), 0);
}

TEST_F(IdleTest, TaskThatRemovesItself) {
    LoggedTask* self = Add("self", 20);
    self->during = [](LoggedTask* t) { IdleTaskRemove(&t->task); };
    Add("other", 20);
    Add("low", 3);
    // The removed task still leads the round on; returning non-zero does not re-add it.
    EXPECT_EQ(Round(), (Names{"other", "self"}));
    EXPECT_EQ(self->task.active, 0);
    EXPECT_EQ(Round(), (Names{"other"}));

    // Removing itself and reporting done: removed exactly once.
    LoggedTask* quits = Add("quits", 0);
    quits->during = [](LoggedTask* t) {
        IdleTaskRemove(&t->task);
        t->budget = 1; // the callback will return 0
    };
    EXPECT_EQ(Round(), (Names{"quits", "other"}));
    EXPECT_EQ(Round(), (Names{"other"}));
}

TEST_F(IdleTest, RemovedTaskDoesNotChangeTheLevel) {
    LoggedTask* head = Add("head", 0);
    Add("mid", 20);
    Add("low", 5); // queue: head, mid, low
    static LoggedTask* victim;
    victim = tasks[1];
    head->during = [](LoggedTask* t) {
        IdleTaskRemove(&t->task);
        IdleTaskRemove(&victim->task);
    };
    // The round walks head -> mid (removed, inactive: the level stays 0) -> low, which runs.
    EXPECT_EQ(Round(), (Names{"head", "low"}));
}

TEST_F(IdleTest, TaskRelinkedAheadRunsOncePerRound) {
    static LoggedTask* mover;
    mover = Add("last", 0);
    LoggedTask* t = Add("first", 0); // queue: first, last
    mover->during = [](LoggedTask* m) {
        // Moves itself to the head, ahead of the task that already ran.
        IdleTaskRemove(&m->task);
        IdleTaskAdd(&m->task, Logged, 0);
    };
    EXPECT_EQ(Round(), (Names{"first", "last"}));
    EXPECT_EQ(Round(), (Names{"last", "first"}));
    EXPECT_EQ(t->task.active, 1);
}

TEST_F(IdleTest, FinishRunsUntilDone) {
    LoggedTask* t = Add("job", 10, 3);
    EXPECT_EQ(IdleTaskFinish(&t->task), 0);
    EXPECT_EQ(log, (Names{"job!", "job!", "job!"}));
    EXPECT_EQ(t->task.active, 0);
    EXPECT_EQ(IdleTasksRun(), 0);

    log.clear();
    LoggedTask* q = Add("quitter", 0);
    q->during = [](LoggedTask* x) { IdleTaskRemove(&x->task); };
    EXPECT_EQ(IdleTaskFinish(&q->task), 0); // stops once the task removed itself
    EXPECT_EQ(log, Names{"quitter!"});
    EXPECT_EQ(IdleTasksRun(), 0);
}

namespace {
bool gOverrunNow = false;
int Clock(IdleTask*, int) {
    if (gOverrunNow) IdleNoteOverrun();
    return 1;
}
} // namespace

TEST(IdlePace, PauseGrowsOnOverrunAndShrinks) {
    IdleTask clock;
    IdleTaskAdd(&clock, Clock, 0);
    gOverrunNow = false;
    for (int i = 0; i < 30 && IdlePause() > 0; ++i)
        IdleRunAndPace();
    ASSERT_EQ(IdlePause(), 0);

    gOverrunNow = true;
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(IdleRunAndPace(), 1);
    EXPECT_EQ(IdlePause(), 150);
    gOverrunNow = false;
    IdleRunAndPace();
    EXPECT_EQ(IdlePause(), 135);

    gOverrunNow = true;
    std::vector<int> seen;
    for (int i = 0; i < 8; ++i) {
        IdleRunAndPace();
        seen.push_back(IdlePause());
    }
    // 135 -> 165 ... 255, then no more growth once at 250 or above.
    EXPECT_EQ(seen, (std::vector<int>{165, 195, 225, 255, 255, 255, 255, 255}));

    gOverrunNow = false;
    for (int i = 0; i < 20; ++i)
        IdleRunAndPace();
    EXPECT_EQ(IdlePause(), 0); // 255 = 17 * 15, and never below 0

    // The overrun flag belongs to one round: it is cleared before the next.
    IdleNoteOverrun();
    IdleRunAndPace();
    EXPECT_EQ(IdlePause(), 0);
    IdleTaskRemove(&clock);
}

// ---- paint overlays ------------------------------------------------------------------------

namespace {
struct LoggedOverlay {
    PaintOverlay overlay;
    std::string name;
    PaintOverlay* removeWhenRun = nullptr;
};
std::vector<std::string> gPainted;
const ShortRect* gRect;
void* gPort;

void Paint(PaintOverlay* overlay, const ShortRect* rect, void* port) {
    auto* o = reinterpret_cast<LoggedOverlay*>(overlay);
    gPainted.push_back(o->name);
    EXPECT_EQ(rect, gRect);
    EXPECT_EQ(port, gPort);
    if (o->removeWhenRun) PaintOverlayRemove(o->removeWhenRun);
}

std::vector<std::string> PaintNow(int expectedCount) {
    gPainted.clear();
    EXPECT_EQ(PaintOverlaysRun(gRect, gPort), expectedCount);
    return gPainted;
}
} // namespace

TEST(PaintOverlays, OldestFirstFilteredByTheCurrentSketch) {
    SketchRecord a, b;
    SketchRecord* saved = SketchSetCurrent(&a);
    int rectStandIn = 0;
    gRect = reinterpret_cast<const ShortRect*>(&rectStandIn);
    gPort = &rectStandIn;

    LoggedOverlay forA{{}, "A"}, forB{{}, "B"}, forAll{{}, "all"}, forA2{{}, "A2"};
    EXPECT_EQ(PaintOverlayAdd(&forA.overlay, Paint, &a), &forA.overlay);
    PaintOverlayAdd(&forB.overlay, Paint, &b);
    PaintOverlayAdd(&forAll.overlay, Paint, nullptr);
    PaintOverlayAdd(&forA2.overlay, Paint, &a);

    EXPECT_EQ(PaintNow(4), (Names{"A", "all", "A2"}));
    SketchSetCurrent(&b);
    EXPECT_EQ(PaintNow(4), (Names{"B", "all"}));
    SketchSetCurrent(nullptr);
    EXPECT_EQ(PaintNow(4), (Names{"all"}));

    for (LoggedOverlay* o : {&forA, &forB, &forAll, &forA2})
        PaintOverlayRemove(&o->overlay);
    EXPECT_EQ(PaintNow(0), Names{});
    SketchSetCurrent(saved);
}

TEST(PaintOverlays, RemovalInsideACallback) {
    SketchRecord* saved = SketchSetCurrent(nullptr);
    gRect = nullptr;
    gPort = nullptr;
    LoggedOverlay o1{{}, "1"}, o2{{}, "2"}, o3{{}, "3"};
    auto addAll = [&] {
        for (LoggedOverlay* o : {&o1, &o2, &o3})
            PaintOverlayAdd(&o->overlay, Paint, nullptr);
    };
    struct Case {
        LoggedOverlay* remover;
        LoggedOverlay* removed;
        Names painted, after;
    } cases[] = {
        {&o1, &o1, {"1", "2", "3"}, {"2", "3"}}, // itself
        {&o2, &o1, {"1", "2", "3"}, {"2", "3"}}, // an older one that already ran
        {&o1, &o2, {"1", "3"}, {"1", "3"}},      // a newer one that has not run yet
        {&o1, &o3, {"1", "2"}, {"1", "2"}},      // the newest
        {&o3, &o2, {"1", "2", "3"}, {"1", "3"}},
    };
    for (const Case& c : cases) {
        addAll();
        c.remover->removeWhenRun = &c.removed->overlay;
        EXPECT_EQ(PaintNow(3), c.painted) << c.remover->name << " removes " << c.removed->name;
        c.remover->removeWhenRun = nullptr;
        EXPECT_EQ(PaintNow(2), c.after);
        for (LoggedOverlay* o : {&o1, &o2, &o3})
            PaintOverlayRemove(&o->overlay);
    }
    SketchSetCurrent(saved);
}

TEST(PaintOverlays, AddingAListedOverlayAgainMovesIt) {
    SketchRecord* saved = SketchSetCurrent(nullptr);
    gRect = nullptr;
    gPort = nullptr;
    LoggedOverlay o1{{}, "1"}, o2{{}, "2"};
    PaintOverlayAdd(&o1.overlay, Paint, nullptr);
    PaintOverlayAdd(&o2.overlay, Paint, nullptr);
    PaintOverlayAdd(&o1.overlay, Paint, nullptr); // already listed: now the newest, once
    EXPECT_EQ(PaintNow(2), (Names{"2", "1"}));
    PaintOverlayRemove(&o1.overlay);
    EXPECT_EQ(PaintNow(1), Names{"2"});
    PaintOverlayRemove(&o2.overlay);
    SketchSetCurrent(saved);
}

TEST_F(IdleTest, AddingAQueuedTaskAgainMovesIt) {
    LoggedTask* t = Add("t", 20);
    Add("u", 20);
    IdleTaskAdd(&t->task, Logged, 30); // already queued: moved, not linked twice
    EXPECT_EQ(Round(), (Names{"t"}));
    IdleTaskAdd(&t->task, Logged, 10);
    EXPECT_EQ(Round(), (Names{"u"}));
}
