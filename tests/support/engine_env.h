#pragma once
// The engine as the program brings it up: the engine's own start-up, then the port's. Tests,
// fuzz targets and benchmarks run on this and register nothing of their own.

// Starts once per process; later calls do nothing. The preferences come from a file of this
// process that does not exist, so every run starts from the defaults whatever the user has.
void TestEngineStart();
void TestEngineStop();
// After a test that stopped the engine to start it its own way: starts it again as
// TestEngineStart did, on the same absent preferences.
void TestEngineRestart();
// After a test that shut the port down: starts it again, with the custom colours the engine's
// start-up gives it.
void TestPortRestart();
