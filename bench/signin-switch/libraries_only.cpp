// Starts with the shell's libraries loaded and does nothing else: the floor under the
// cost of any answer the shell gives before its window.
int main() { return 0; }
