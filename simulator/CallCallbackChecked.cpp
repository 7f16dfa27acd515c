// 32-bit Windows (mingw-w64): the callback is called from a few lines of
// assembly that compare the stack pointer before the argument is pushed with
// the one after the callback has returned. A __stdcall callback has removed
// its argument; any other leaves a difference.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "CallCallback.h"
#include "Journal.h"

// Calls callback(context) and returns the bytes by which the stack pointer
// differs afterwards (0 when balanced), with the stack pointer restored.
extern "C" std::int32_t RadioCallMeasuringStack(CodecCallback callback, void* context);

asm(R"(
    .text
    .globl _RadioCallMeasuringStack
_RadioCallMeasuringStack:
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    movl %esp, %esi
    pushl 12(%ebp)
    call *8(%ebp)
    movl %esi, %eax
    subl %esp, %eax
    movl %esi, %esp
    popl %esi
    popl %ebp
    ret
)");

namespace sim {

void CallCodecCallback(CodecCallback callback, void* context) {
    const std::int32_t imbalance = RadioCallMeasuringStack(callback, context);
    if (imbalance == 0) return;
    JournalEvent("CallbackStackImbalance", std::to_string(imbalance));
    std::fprintf(stderr, "The codec callback left the stack %ld bytes off: it is not __stdcall\n",
                 static_cast<long>(imbalance));
    std::abort();
}

}  // namespace sim
