#include "every_routine.h"

#include <array>
#include <cstdint>
#include <cstring>

#include "module.h"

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

template <std::size_t N>
std::array<std::int64_t, N> with_lengths(std::size_t explicit_arguments, std::initializer_list<std::int64_t> lengths) {
    std::array<std::int64_t, N> words = addresses<N>();
    std::size_t i = explicit_arguments;
    for (std::int64_t length : lengths) words[i++] = length;
    return words;
}

}  // namespace

void call_every_routine(const probe::Routines& routines, Output output) {
    std::memset(buffers, 0, sizeof buffers);
    const auto service = [&](int slot) { return routines.service[slot]; };

#define ZEL_CALL_PASS_THROUGH(NAME) call_words(service(zel::service_##NAME), addresses<3>());
#define ZEL_CALL_ADAPTS(NAME)
#define ZEL_SERVICE(slot, NAME, name, kind, forwarder, callable) ZEL_CALL_##callable(NAME)
#include "service_table.def"
#undef ZEL_SERVICE
#undef ZEL_CALL_PASS_THROUGH
#undef ZEL_CALL_ADAPTS

    call_words(service(zel::service_DESCRIP), with_lengths<17>(11, {40, 8, 8, 7, 7, 7}));
    call_words(service(zel::service_READPROP2), with_lengths<12>(8, {1, 1, 1, 1}));
    call_words(service(zel::service_GENERIC), with_lengths<12>(8, {80, 80, 7, 7}));
    call_words(service(zel::service_WREAD78_DLL), with_lengths<10>(9, {3}));
    call_words(service(zel::service_USER_TINTERPINIT), with_lengths<2>(1, {7}));

    char result[7];
    call_words(routines.service[zel::service_NAMEEXP], std::array<std::int64_t, 3>{word(result), 7, word(buffers[0])});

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
