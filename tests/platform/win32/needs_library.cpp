// A console program that imports fixture_library.dll and exits with what it answers.
extern "C" __declspec(dllimport) int fixture_library_answer();

int main() {
  return fixture_library_answer();
}
