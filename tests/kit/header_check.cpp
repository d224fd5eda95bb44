// Compiled with -include <a public header> and nothing else: the header must
// stand alone, as it does in a host's or a child's own project.
