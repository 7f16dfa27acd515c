// How an entry point of the tracer hands a call to the maker's library: it
// times the call, passes the arguments and the result unchanged, and traces it.
#pragma once

#include "TraceLine.h"

namespace trace {

// A call whose entry point the maker's library lacks: the tracer answers it
// with the entry point's failure result, and says so.
template <typename Result, typename... Arguments>
Result Missing(const char* entryPoint, Result failure, const Arguments&... arguments) {
    LineText call;
    standin::AppendCall(call, entryPoint, arguments...);
    standin::AddResult(call, ArgumentText(failure).View());
    WriteEvent("Missing", call.View());
    return failure;
}

// extra(LineText&, result) appends what the line adds for a reader (nothing
// for nothing).
template <typename Fn, typename Result, typename Extra, typename... Arguments>
Result ForwardWith(const char* entryPoint, Fn real, Result failure, Extra extra,
                   Arguments... arguments) {
    if (real == nullptr) return Missing(entryPoint, failure, arguments...);
    Stopwatch watch;
    const Result result = real(arguments...);
    watch.Stop();
    WriteCall(
        watch, entryPoint, result, [&](LineText& text) { extra(text, result); }, arguments...);
    return result;
}

template <typename Fn, typename Result, typename... Arguments>
Result Forward(const char* entryPoint, Fn real, Result failure, Arguments... arguments) {
    return ForwardWith(
        entryPoint, real, failure, [](LineText&, Result) {}, arguments...);
}

}  // namespace trace
