// What a CHECKED module runs its USER1 and USERF inside, reached through the linker's --wrap.
// gfortran's -ffpe-trap takes effect only from a Fortran main program, which a module loaded
// by the host never has, and C and C++ have no such option, so a division by zero would go on
// as an infinity and 0/0 as a NaN. For as long as the module's code runs, invalid
// operations, division by zero and overflow trap, and a trap is reported with the file and
// line of the user's code that did it; on return the host gets its own floating-point
// environment back, untouched. The fault then goes on to the host, whose handler ends the run
// and says where it stood.
//
// Linux: a SIGFPE handler of the module's own, for the length of the call, prints a
// backtrace whose frames carry the source lines of the code built with -g (gfortran's, or
// the sanitizers' for C and C++), and a SIGSEGV handler does the same for an access to a data
// block's guard page (guarded_blocks.h), leaving any other fault to the host.
// Windows: a vectored exception handler names the cause in words and asks the debug help
// library for the line of the faulting instruction (Wine's reads the DWARF lines of a
// -gdwarf-4 build): the traps above, a failed check of undefined behaviour (which traps
// there, with no run time to say which), and an access past a data block's end.
// On both, a write into the few bytes between a block's end and its guard page is found in
// the block's gap when the call returns.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#include <dbghelp.h>
#else
#include <csignal>
#include <ucontext.h>
#include <unistd.h>
#endif

// The checked core's data blocks (guarded_blocks.h): the block whose guard page holds an
// address, and the block whose gap after its end was written.
extern "C" const char* zel_block_guarded_at(std::uintptr_t address);
extern "C" const char* zel_block_overrun();

namespace {

// The bits of invalid operation, division by zero and overflow: flags in MXCSR's low bits
// and in the x87 status word, their masks seven bits higher in MXCSR and at the same place
// in the x87 control word.
constexpr std::uint32_t trapped = 0x01 | 0x04 | 0x08;
constexpr std::uint32_t all_flags = 0x3F;

// Both units' state: SSE for double and single precision, x87 for REAL*10.
struct FloatEnvironment {
    std::uint32_t mxcsr;
    unsigned char x87[28];
};

FloatEnvironment saved_environment() {
    FloatEnvironment environment;
    // fnstenv masks every x87 exception after storing; fldenv puts the state back as it was.
    asm volatile("fnstenv %0\n\tfldenv %0" : "=m"(environment.x87));
    asm volatile("stmxcsr %0" : "=m"(environment.mxcsr));
    return environment;
}

void restore(const FloatEnvironment& environment) {
    asm volatile("fldenv %0" : : "m"(environment.x87));
    asm volatile("ldmxcsr %0" : : "m"(environment.mxcsr));
}

// The host's raised flags are cleared first: a flag left standing would otherwise be blamed
// on the module's next operation.
void enable_traps(const FloatEnvironment& host) {
    const std::uint32_t mxcsr = host.mxcsr & ~all_flags & ~(trapped << 7);
    asm volatile("ldmxcsr %0" : : "m"(mxcsr));
    std::uint16_t control = 0;
    asm volatile("fnclex\n\tfnstcw %0" : "=m"(control));
    control = static_cast<std::uint16_t>(control & ~trapped);
    asm volatile("fldcw %0" : : "m"(control));
}

void say(const char* text) {
#if defined(_WIN32)
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
#else
    [[maybe_unused]] const ssize_t written = write(2, text, std::strlen(text));
#endif
}

#if defined(_WIN32)
// The cause, in zelhost's words, from the exception or, for several SSE traps at once, from
// the flags raised.
const char* fault_cause(const EXCEPTION_POINTERS* fault) {
    switch (fault->ExceptionRecord->ExceptionCode) {
        case EXCEPTION_FLT_DIVIDE_BY_ZERO: return "floating-point division by zero";
        case EXCEPTION_FLT_INVALID_OPERATION: return "invalid floating-point operation";
        case EXCEPTION_FLT_OVERFLOW: return "floating-point overflow";
        case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
        case STATUS_FLOAT_MULTIPLE_TRAPS: {
            const DWORD raised = fault->ContextRecord->MxCsr & trapped;
            if (raised & 0x04) return "floating-point division by zero";
            if (raised & 0x01) return "invalid floating-point operation";
            return "floating-point overflow";
        }
        // -fsanitize-undefined-trap-on-error leaves only an undefined instruction behind.
        case EXCEPTION_ILLEGAL_INSTRUCTION:
            return "a check of undefined behaviour failed (an index past an array's end, a null or misaligned "
                   "pointer, a signed integer overflow, a value out of its type's range)";
        case EXCEPTION_ACCESS_VIOLATION: return "an access to memory the module may not touch";
        default: return nullptr;
    }
}

void say_block_access(const EXCEPTION_POINTERS* fault) {
    if (fault->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION ||
        fault->ExceptionRecord->NumberParameters < 2)
        return;
    const char* block = zel_block_guarded_at(fault->ExceptionRecord->ExceptionInformation[1]);
    if (block == nullptr) return;
    say(fault->ExceptionRecord->ExceptionInformation[0] == 1 ? ": a write past the end of the host's data block "
                                                              : ": a read past the end of the host's data block ");
    say(block);
}

// Under Wine a source file reads Z:\...; the name it had where it was compiled reads better.
void say_file(const char* file) {
    using ToUnix = char*(CDECL*)(const WCHAR*);
    const auto to_unix = reinterpret_cast<ToUnix>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    WCHAR wide[MAX_PATH];
    if (to_unix != nullptr && MultiByteToWideChar(CP_ACP, 0, file, -1, wide, MAX_PATH) > 0) {
        if (char* unix_name = to_unix(wide)) {
            say(unix_name);
            HeapFree(GetProcessHeap(), 0, unix_name);
            return;
        }
    }
    say(file);
}

// "at <file>:<line>" of the faulting instruction, when the module carries its lines.
void say_line(void* address) {
    const HMODULE help = LoadLibraryW(L"dbghelp.dll");
    if (help == nullptr) return;
    using Options = DWORD(WINAPI*)(DWORD);
    using Initialize = BOOL(WINAPI*)(HANDLE, PCSTR, BOOL);
    using LineOf = BOOL(WINAPI*)(HANDLE, DWORD64, PDWORD, PIMAGEHLP_LINE64);
    const auto options = reinterpret_cast<Options>(reinterpret_cast<void*>(GetProcAddress(help, "SymSetOptions")));
    const auto initialize =
        reinterpret_cast<Initialize>(reinterpret_cast<void*>(GetProcAddress(help, "SymInitialize")));
    const auto line_of =
        reinterpret_cast<LineOf>(reinterpret_cast<void*>(GetProcAddress(help, "SymGetLineFromAddr64")));
    if (options == nullptr || initialize == nullptr || line_of == nullptr) return;
    options(SYMOPT_LOAD_LINES);
    const HANDLE process = GetCurrentProcess();
    if (!initialize(process, nullptr, TRUE)) return;
    IMAGEHLP_LINE64 line{};
    line.SizeOfStruct = sizeof line;
    DWORD displacement = 0;
    if (!line_of(process, reinterpret_cast<DWORD64>(address), &displacement, &line)) return;
    say(" at ");
    say_file(line.FileName);
    char number[16];
    int digits = 0;
    for (DWORD n = line.LineNumber; digits == 0 || n != 0; n /= 10) number[digits++] = static_cast<char>('0' + n % 10);
    char text[18] = ":";
    for (int i = 0; i < digits; ++i) text[1 + i] = number[digits - 1 - i];
    text[1 + digits] = '\0';
    say(text);
}

LONG WINAPI on_float_fault(EXCEPTION_POINTERS* fault) {
    const char* cause = fault_cause(fault);
    if (cause == nullptr) return EXCEPTION_CONTINUE_SEARCH;
    say("zelopen: trap in the module's code: ");
    say(cause);
    say_block_access(fault);
    say_line(fault->ExceptionRecord->ExceptionAddress);
    say("\n");
    // The host's own handler goes on from here.
    return EXCEPTION_CONTINUE_SEARCH;
}

class FaultReport {
public:
    FaultReport() : handler_(AddVectoredExceptionHandler(1, on_float_fault)) {}
    ~FaultReport() {
        if (handler_ != nullptr) RemoveVectoredExceptionHandler(handler_);
    }

private:
    void* handler_;
};
#else
// Whichever the module has: gfortran's run time in a module with Fortran sources, the
// sanitizers' (which zelhost loads first) in one with C or C++.
extern "C" void _gfortran_backtrace() __attribute__((weak));
extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

struct sigaction host_action;
struct sigaction host_segv_action;

const char* fault_cause(int code) {
    switch (code) {
        case FPE_FLTDIV: return "floating-point division by zero";
        case FPE_FLTINV: return "invalid floating-point operation";
        case FPE_FLTOVF: return "floating-point overflow";
        case FPE_INTDIV: return "integer division by zero";
        default: return "arithmetic exception";
    }
}

void say_backtrace() {
    say("; the first frame in the module's sources below names the file and line\n");
    if (_gfortran_backtrace != nullptr) {
        _gfortran_backtrace();
    } else if (__sanitizer_print_stack_trace != nullptr) {
        __sanitizer_print_stack_trace();
    }
}

void on_float_fault(int, siginfo_t* info, void*) {
    say("zelopen: trap in the module's code: ");
    say(fault_cause(info != nullptr ? info->si_code : 0));
    say_backtrace();
    // The faulting instruction runs again on return, traps again, and reaches the host's own
    // handler with the fault's own details.
    sigaction(SIGFPE, &host_action, nullptr);
}

// Only an access to a data block's guard page is the module's to report; any other goes on to
// the host's handler as it came.
void on_memory_fault(int, siginfo_t* info, void* context) {
    const char* block =
        info != nullptr ? zel_block_guarded_at(reinterpret_cast<std::uintptr_t>(info->si_addr)) : nullptr;
    if (block != nullptr) {
        // Bit 1 of the page fault's error code: the access was a write.
        const auto* machine = static_cast<const ucontext_t*>(context);
        const bool write = machine != nullptr && (machine->uc_mcontext.gregs[REG_ERR] & 2) != 0;
        say("zelopen: trap in the module's code: ");
        say(write ? "a write past the end of the host's data block " : "a read past the end of the host's data block ");
        say(block);
        say_backtrace();
    }
    sigaction(SIGSEGV, &host_segv_action, nullptr);
}

class FaultReport {
public:
    FaultReport() {
        struct sigaction report{};
        report.sa_sigaction = on_float_fault;
        report.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&report.sa_mask);
        sigaction(SIGFPE, &report, &host_action);
        report.sa_sigaction = on_memory_fault;
        sigaction(SIGSEGV, &report, &host_segv_action);
    }
    ~FaultReport() {
        sigaction(SIGFPE, &host_action, nullptr);
        sigaction(SIGSEGV, &host_segv_action, nullptr);
    }
};
#endif

// For as long as it lives: traps on, the reporter in place; then the host's state back.
class TrapScope {
public:
    TrapScope() : host_(saved_environment()) { enable_traps(host_); }
    ~TrapScope() { restore(host_); }
    TrapScope(const TrapScope&) = delete;
    TrapScope& operator=(const TrapScope&) = delete;

private:
    FaultReport report_;
    FloatEnvironment host_;
};

// A write into the few bytes between a block's end and its guard page leaves no fault to
// catch where it happens: it is found when the call returns, and stops the run as a fault
// would, without the line.
void check_block_gaps(const char* routine) {
    if (const char* block = zel_block_overrun()) {
        say("zelopen: ");
        say(routine);
        say(" wrote past the end of the host's data block ");
        say(block);
        say(" (within the 64 bytes after it, where no fault shows the line)\n");
        std::abort();
    }
}

}  // namespace

// Hidden in an ELF module; a Windows module exports only its export list anyway.
#if defined(_WIN32)
#define ZEL_WRAPPER
#else
#define ZEL_WRAPPER __attribute__((visibility("hidden")))
#endif

using Argument = void*;
extern "C" {
void __real_USER1(Argument, Argument, Argument, Argument, Argument, Argument, Argument, Argument, Argument,
                  Argument, Argument, Argument, Argument, Argument, Argument, Argument, Argument);
void __real_USERF(Argument, Argument, Argument, Argument, Argument, Argument, Argument, Argument, Argument,
                  Argument, Argument, Argument, Argument, Argument, Argument, Argument, Argument, Argument);

ZEL_WRAPPER void __wrap_USER1(Argument a1, Argument a2, Argument a3, Argument a4,
                                                        Argument a5, Argument a6, Argument a7, Argument a8,
                                                        Argument a9, Argument a10, Argument a11, Argument a12,
                                                        Argument a13, Argument a14, Argument a15, Argument a16,
                                                        Argument a17) {
    {
        const TrapScope scope;
        __real_USER1(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17);
    }
    check_block_gaps("USER1");
}

ZEL_WRAPPER void __wrap_USERF(Argument a1, Argument a2, Argument a3, Argument a4,
                                                        Argument a5, Argument a6, Argument a7, Argument a8,
                                                        Argument a9, Argument a10, Argument a11, Argument a12,
                                                        Argument a13, Argument a14, Argument a15, Argument a16,
                                                        Argument a17, Argument a18) {
    {
        const TrapScope scope;
        __real_USERF(a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14, a15, a16, a17, a18);
    }
    check_block_gaps("USERF");
}
}
