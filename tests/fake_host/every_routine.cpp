#include "every_routine.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "module.h"
#include "service_signatures.h"

namespace fake_host {

namespace {

// Room for anything a routine or a host routine writes: GENERIC's 80-character texts, the
// packed names of LONGNAME, node lists of a small model.
std::int64_t buffers[20][64];

template <std::size_t N>
std::array<std::int64_t, N> addresses() {
    std::array<std::int64_t, N> words{};
    for (std::size_t i = 0; i < N; ++i) words[i] = word(buffers[i]);
    return words;
}

// A call that the routine's entry in the table accepts: every explicit argument the address
// of a buffer, every length the one the host is told (7 where the caller's reaches it).
std::array<std::int64_t, 20> table_words(const zel::signature::Service& service, char* result) {
    using zel::signature::Kind;
    std::array<std::int64_t, 20> words = addresses<20>();
    if (service.argument_count == 0) return words;
    std::size_t w = 0;
    for (int i = 0; i < service.argument_count; ++i) {
        if (service.arguments[i].result) {
            words[w++] = word(result);
            words[w++] = service.arguments[i].length;
        }
    }
    // The table lists the explicit arguments first, so the lengths follow them in its order.
    std::size_t buffer = 0, length_count = 0;
    std::int64_t lengths[20];
    for (int i = 0; i < service.argument_count; ++i) {
        const auto& a = service.arguments[i];
        const bool is_length = a.kind == Kind::length || a.kind == Kind::length32;
        if (is_length || (a.kind == Kind::character && !a.result)) lengths[length_count++] = a.length >= 0 ? a.length : 7;
        if (!is_length && !a.result) words[w++] = word(buffers[buffer++]);
    }
    for (std::size_t i = 0; i < length_count; ++i) words[w++] = lengths[i];
    return words;
}

}  // namespace

void call_every_routine(const probe::Routines& routines, Output output) {
    std::memset(buffers, 0, sizeof buffers);
    const auto service = [&](int slot) { return routines.service[slot]; };

    char result[7];
    for (int slot = 0; slot < zel::service_count; ++slot) {
        const auto& entry = zel::signature::services[slot];
        if (slot == zel::service_TUNITS || std::strcmp(entry.name, entry.user_name) != 0) continue;
        call_words(service(slot), table_words(entry, result));
    }

    char short_name[8] = {'S', 'H', 'O', 'R', 'T', ' ', ' ', ' '};
    char long_name[80];
    std::memset(long_name, 'L', sizeof long_name);
    std::int32_t long_length = 80, mode = 3;
    call_words(routines.longname, std::array<std::int64_t, 7>{word(short_name), word(long_name), word(buffers[0]),
                                                              word(&long_length), word(&mode), 8, 80});

    char text[12] = {'T', 'I', 'M', 'E', ' ', 'V', 'A', 'R', 'I', 'A', 'B', 'L'};
    float packed[3], screened[3];
    call_words(routines.charreal, std::array<std::int64_t, 6>{word(text), word(packed), word(screened),
                                                              word("CHARTOREAL"), 12, 10});
    call_words(routines.charreal, std::array<std::int64_t, 6>{word(text), word(packed), word(screened),
                                                              word("REALTOCHAR"), 12, 10});

    if (output == Output::written) {
        call_words(service(zel::service_TUNITS), addresses<6>());
        reinterpret_cast<void (*)()>(routines.dummy)();
    }
}

}  // namespace fake_host
