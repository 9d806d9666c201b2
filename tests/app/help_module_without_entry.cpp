// A help module of another version: it lacks the function the program calls.
extern "C" __attribute__((visibility("default"))) int ShowHelpOfAnotherKind(int topic) {
    return topic;
}
