// Placeholder until the real entry lands.
int main() { return 0; }
