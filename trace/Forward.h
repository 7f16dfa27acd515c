// How an entry point of the tracer hands a call to the maker's library: it
// times the call, passes the arguments and the result unchanged, and traces it.
#pragma once

#include <string>

#include "TraceLine.h"

namespace trace {

// A call whose entry point the maker's library lacks: the tracer answers it
// with the entry point's failure result, and says so.
template <typename Result>
Result Missing(const char* entryPoint, std::initializer_list<std::string> arguments,
               Result failure) {
    WriteEvent("Missing", standin::JournalLine(entryPoint, arguments, Argument(failure)));
    return failure;
}

// extra(result) gives what the line adds for a reader ("" for nothing).
template <typename Fn, typename Result, typename Extra, typename... Arguments>
Result ForwardWith(const char* entryPoint, Fn real, Result failure, Extra extra,
                   Arguments... arguments) {
    if (real == nullptr) return Missing(entryPoint, {Argument(arguments)...}, failure);
    Stopwatch watch;
    const Result result = real(arguments...);
    watch.Stop();
    WriteCall(watch, entryPoint, {Argument(arguments)...}, Argument(result), extra(result));
    return result;
}

template <typename Fn, typename Result, typename... Arguments>
Result Forward(const char* entryPoint, Fn real, Result failure, Arguments... arguments) {
    return ForwardWith(
        entryPoint, real, failure, [](Result) { return std::string(); }, arguments...);
}

}  // namespace trace
