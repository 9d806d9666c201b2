// A module for the loader tests.
extern "C" int TestModuleAnswer() { return 42; }
