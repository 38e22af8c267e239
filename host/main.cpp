// Placeholder host until the settings window lands.
int main() { return 0; }
