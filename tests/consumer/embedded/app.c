/* Runs hello, defined in another source file, as the whole program; its result becomes the exit
   status. */
int hello(void);

int main(void) { return hello(); }
