// Only a carrier of the tool's version record, for the tests to read back.
int main() {
  return 0;
}
