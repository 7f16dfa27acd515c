#include "Events.h"

#include "Load.h"

// Not built yet: says so rather than write an empty export.
int RunEvents(const sim::Trace&, std::FILE*) {
    Refuse("events is not built yet");
    return 2;
}
