#pragma once
// The six kinds of motion controllers, driven through one table of routines.
#include "engine/core/port.h"

#include <cstdint>

struct ObjectRecord;
struct MotionController;
struct PathOpsDef;

enum MotionKind : int {
    MotionKindAlongPath = 0,
    MotionKindRandomPlane = 1,
    MotionKindRandomPath = 2,
    MotionKindBounce = 3,
    MotionKindToDestination = 4,
    MotionKindParameter = 5,
    MotionKindCount = 6,
};

struct DragPlanEntry;

// What each kind keeps after the common fields (one record serves all kinds).
struct MotionKindState {
    // along a path (0) and random on a path (2)
    ObjectRecord* path = nullptr;
    const PathOpsDef* pathOps = nullptr;
    int32_t onThisPath = 0;
    uint32_t pathRecomputes = 0;
    double speed = 0;
    double current = 0;
    double step = 0;
    double end = 0;
    double min = 0, max = 0;
    int32_t mode = 0;
    int32_t reversed = 0;
    // random in the plane (1)
    double stepLength = 0;
    double heading = 0;
    int32_t continues = 1;
    // random on a path (2)
    double span = 0, start = 0;
    PortDeadline jumpDeadline = 0;
    int32_t jumpInterval = 0;
    // bounce (3)
    double low = 0, high = 0;
    // to a destination (4)
    ObjectRecord* destination = nullptr;
    double destX = 0, destY = 0;
    double progress = 0, progressStep = 0;
    double vx = 0, vy = 0;
    uint32_t destRecomputes = 0;
    int32_t recompute = 0;
    DragPlanEntry* plan = nullptr;
    int32_t skipNextFrame = 0, oneMoreFrame = 0;
    double destParam = 0, paramStep = 0;
    // parameter (5)
    int32_t continuous = 1;
    double change = 0, baseChange = 0;
    PortDeadline nextChange = 0;
    int32_t intervalMs = 0;
    double seconds = 1;
    int32_t firstStep = 0;
    int32_t random = 0;
    int32_t decreasing = 0;
    int32_t paramType = 0;
    int32_t unit = 0;
};

struct MotionKindRow {
    void (*init)(MotionController* c, ObjectRecord* data, int kind, int a, int b, double* speed);
    int (*start)(MotionController* c);
    void (*setSpeed)(MotionController* c, double value, int relative);
    void (*reverse)(MotionController* c);
    void (*stop)(MotionController* c);
    void (*resyncAfterDrag)(MotionController* c, int suspend);
    int (*step)(MotionController* c);
    // The i-th object moved; driven = recomputed from outside rather than moved. Whether more
    // follow.
    int (*target)(MotionController* c, int i, ObjectRecord** object, int* driven);
    bool (*actsOn)(const MotionController* c, const ObjectRecord* object);
};
extern const MotionKindRow MotionKindTable[MotionKindCount];

// The speed limits around the preferences' base speed.
double MotionClampSpeed(double speed);
double MotionBaseSpeed();

// Parameter stepping shared by the path and parameter kinds (pure, for testing): the next value
// of p under each mode. Continuous wrap (mode 0):
double MotionWrap(double p, double min, double max, bool forward);
// Back and forth (mode 1): reflects p into the range, flipping step and forward as it does.
double MotionReflect(double p, double min, double max, double* step, bool* forward);

// Sets a parameter controller up from animation settings in the sketch's units (mode 0
// increase, 1 decrease, 2 bidirectional, 3 random).
void MotionParamSetup(MotionController* c, double low, double high, double change, double seconds,
                      int continuous, int mode, int once);
