// A zelopen module that misbehaves as its orders say (hostile_orders.h): the whole-run
// fuzzer's stand-in for user code that writes what the host cannot take, ends the process,
// hangs, forks or changes the process's state under the host.
#include <cfenv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <pthread.h>
#include <unistd.h>
#include <xmmintrin.h>

#include "hostile_orders.h"
#include "zelopen.h"

namespace {

using Order = HostileOrder;

std::vector<Order> read_orders() {
    std::vector<Order> orders;
    const char* text = std::getenv("ZELOPEN_FUZZ_ORDERS");
    while (text != nullptr && *text != '\0') {
        Order order{};
        char action[32];
        int used = 0;
        if (std::sscanf(text, "%ld %d %31s %ld %la%n", &order.call, &order.routine, action, &order.node,
                        &order.value, &used) != 5)
            break;
        for (int a = 0; a < hostile_action_count; ++a)
            if (std::strcmp(action, hostile_action_names[a]) == 0) {
                order.action = static_cast<HostileAction>(a);
                orders.push_back(order);
            }
        text += used;
        while (*text == '\n') ++text;
    }
    return orders;
}

// Never destroyed: a thread of this module may call exit() while zelhost goes on calling
// it, and exit() destroys what was built after zelhost's handler was registered.
const std::vector<Order>& orders() {
    static const std::vector<Order>* read = new std::vector<Order>(read_orders());
    return *read;
}

// The arrays of the last USER1 call, for orders given to USERF.
zel_double* temperatures = nullptr;
zel_real* loads = nullptr;
long calls[3];

volatile int* volatile nowhere = nullptr;
volatile bool forever = true;
bool exit_at_unload = false;

struct ExitAtUnload {
    ~ExitAtUnload() {
        if (exit_at_unload) _exit(0);
    }
} unload;

int small_int(double value) { return value >= 0.0 && value < 256.0 ? static_cast<int>(value) : 0; }

void sleep_ms(double ms) {
    if (ms > 0.0 && ms < 60e3) usleep(static_cast<useconds_t>(ms * 1e3));
}

extern "C" void* exit_later(void* quick) {
    sleep_ms(20.0);
    if (quick != nullptr) _exit(0);
    std::exit(0);
}

// One such thread at most: exit() from two threads at once is undefined in itself.
void start_thread(bool quick) {
    static bool started = false;
    if (started) return;
    started = true;
    pthread_t thread;
    if (pthread_create(&thread, nullptr, exit_later, quick ? &thread : nullptr) == 0) pthread_detach(thread);
}

void obey(const Order& order) {
    const long node = order.node;
    switch (order.action) {
    case HostileAction::load:
        if (loads != nullptr) loads[node] = hostile_real(order.value);
        break;
    case HostileAction::temperature:
        if (temperatures != nullptr) temperatures[node] = order.value;
        break;
    case HostileAction::crash: *nowhere = 1; break;
    case HostileAction::abort: std::abort();
    case HostileAction::quick_exit: _exit(small_int(order.value));
    case HostileAction::exit: std::exit(small_int(order.value));
    case HostileAction::exit_in_thread: start_thread(false); break;
    case HostileAction::quick_exit_in_thread: start_thread(true); break;
    case HostileAction::exit_at_unload: exit_at_unload = true; break;
    case HostileAction::sleep: sleep_ms(order.value); break;
    case HostileAction::hang:
        while (forever) {
        }
        break;
    case HostileAction::fork: fork(); break;
    case HostileAction::chdir: {
        const char* folders[] = {hostile_decoy_folder, "/", "gone"};
        if (chdir(folders[small_int(order.value) % 3]) != 0) {
        }
        break;
    }
    case HostileAction::rounding: {
        const int modes[] = {FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO, FE_TONEAREST};
        std::fesetround(modes[small_int(order.value) % 4]);
        break;
    }
    case HostileAction::fp_traps: feenableexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW); break;
    case HostileAction::flush_subnormals: _mm_setcsr(_mm_getcsr() | 0x8040); break;
    }
}

void called(int routine) {
    const long call = calls[routine]++;
    for (const Order& order : orders())
        if (order.call == call && order.routine == routine) obey(order);
}

}  // namespace

extern "C" void USER1(void*, zel_double* t, void*, zel_real* q, void*, void*, zel_double*, void*, void*, zel_int*,
                      void*, void*, void*, void*, void*, void*, void*) {
    temperatures = t;
    loads = q;
    called(1);
}

extern "C" void USERF(void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*, void*,
                      void*, void*, void*, void*, void*) {
    called(2);
}
