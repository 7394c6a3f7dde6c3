// engine/main.cpp: the program entry point; start-up lives in engine/uci.
int main() { return 0; }
