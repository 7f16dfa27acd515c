// The library's own load and end, journaled as "@Load" and "@Unload": a
// test can act once a program has loaded the library (its signal handling is
// set up by then), and see that the run let go of it. A process that ends
// with the library still loaded journals "@Exit" in place of "@Unload", so
// that a run that never unloads it shows. A replay says at the end what the
// program left of its trace.
#include "Journal.h"
#include "Replay.h"
#include "Unload.h"

namespace {

struct Lifetime {
    Lifetime() {
        sim::JournalEvent("Load", "");
        sim::MakeReplayState();
    }
    ~Lifetime() {
        sim::EndReplay();
        sim::JournalEvent(sim::UnloadedByProgram() ? "Unload" : "Exit", "");
    }
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;
};

const Lifetime lifetime;

}  // namespace
