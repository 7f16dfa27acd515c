// The library's own load and unload, journaled as "@Load" and "@Unload": a
// test can act once a program has loaded the library (its signal handling is
// set up by then), and see that the run let go of it at its end.
#include "Journal.h"

namespace {

struct Lifetime {
    Lifetime() { sim::JournalEvent("Load", ""); }
    ~Lifetime() { sim::JournalEvent("Unload", ""); }
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
};

const Lifetime lifetime;

}  // namespace
