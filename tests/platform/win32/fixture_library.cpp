// A DLL for the child-runner tests: the program that imports it cannot start without it.
extern "C" __declspec(dllexport) int fixture_library_answer() {
  return 42;
}
