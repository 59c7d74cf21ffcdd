#pragma once
// The engine as the program brings it up: the engine's own start-up, then the port's. Tests,
// fuzz targets and benchmarks run on this and register nothing of their own.

// Starts once per process; later calls do nothing. The preferences come from a file of this
// process that does not exist, so every run starts from the defaults whatever the user has.
void TestEngineStart();
void TestEngineStop();
