// Placeholder driver until the exchange lands.
int main() { return 0; }
